// The interface's shared texture, read back through a framebuffer: where sources go, the border
// of edge texels around them, and packing again when a frame's sources no longer fit.

#include "engine/ui/ui_renderer_atlas.h"
#include "engine/render/gl.h"
#include "engine/render/gl_context.h"
#include "engine/ui/image_library.h"
#include "engine/ui/ui_mesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine::ui {
namespace {

// Tests of the shared texture need a live GL context, which SetUp makes offscreen. Each test's
// atlas is a local of the test body, so it is gone before the fixture releases context_. Nothing
// here makes the context current, so the tests count on Create to leave it so.
class UIRendererAtlasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    render::GlContextSettings settings;
    settings.offscreen = true;
    // The surface can be tiny because Texel reads through a framebuffer of its own, not from this
    // one.
    settings.width = 16;
    settings.height = 16;
    settings.vsync = false;
    auto made = render::GlContext::Create(settings);
    ASSERT_TRUE(made) << made.Error();
    context_ = std::move(made.Value());
  }

  // A picture of width x height whose texel (x, y) is (x, y, seed, 255).
  static ImageData Picture(int width, int height, uint8_t seed) {
    // Each texel spells out its own position, so one read tells which texel landed there, and the
    // seed tells which picture it came from. Coordinates are cut to a byte, so sides must stay
    // within 256 to remain distinct.
    ImageData image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        image.pixels.insert(image.pixels.end(),
                            {static_cast<uint8_t>(x), static_cast<uint8_t>(y), seed, 255});
      }
    }
    return image;
  }

  static UIMesh MeshOf(const std::vector<const ImageData*>& images) {
    UIMesh mesh;
    for (const ImageData* image : images) {
      UIQuad quad;
      quad.shade = UIShade::Picture;
      // The image is named by kind and address, and the same pair is used to ask for its offset
      // later. The pictures must therefore outlive the mesh and stay where they are.
      quad.texture = {UITextureKind::Image, image};
      mesh.Add(quad);
    }
    return mesh;
  }

  // The RGBA texel of the atlas texture at x, y.
  std::array<int, 4> Texel(const UIRendererAtlas& atlas, int x, int y) {
    // A texture can't be read with glReadPixels directly, so it is attached to a temporary
    // framebuffer, read, and detached by deleting that framebuffer.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, atlas.Texture(), 0);
    uint8_t rgba[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    // Widened to int so that a failed comparison prints numbers; gtest shows bytes as characters.
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
  }

  std::unique_ptr<render::GlContext> context_;
  // An 8 x 8 shapes image with one byte per pixel, all of the same value, so any texel inside it
  // will do for a check.
  std::vector<uint8_t> shapes_ = std::vector<uint8_t>(8 * 8, 200);
};

TEST_F(UIRendererAtlasTest, ASourceLiesAtItsOffsetInsideABorderOfItsEdgeTexels) {
  UIRendererAtlas atlas(128);
  const ImageData a = Picture(10, 6, 1);
  const ImageData b = Picture(7, 9, 2);
  atlas.Prepare(MeshOf({&a, &b}), shapes_.data(), 8);
  Vec2 at;
  Vec2 bt;
  // Fatal on failure, because the texel positions below are computed from these offsets.
  ASSERT_TRUE(atlas.Offset({UITextureKind::Image, &a}, at));
  ASSERT_TRUE(atlas.Offset({UITextureKind::Image, &b}, bt));
  EXPECT_NE(at, bt);
  const int bx = static_cast<int>(bt.x);
  const int by = static_cast<int>(bt.y);
  struct Case {
    const char* name;
    int x, y;
    std::array<int, 4> expected;
  };
  // Picture b is 7 x 9, so its last texel is (6, 8). Positions outside clamp to the nearest edge:
  // bx + 8 and by + 10 lie two past the end and still read (6, 8). The border must thus be at
  // least two texels wide, and the seed 2 shows that it is b's and not a neighbour's.
  const Case cases[] = {
      {"inside", bx + 3, by + 4, {3, 4, 2, 255}},
      {"last texel", bx + 6, by + 8, {6, 8, 2, 255}},
      {"left of the first", bx - 1, by, {0, 0, 2, 255}},
      {"below the first, two out", bx, by - 2, {0, 0, 2, 255}},
      {"past the far corner", bx + 8, by + 10, {6, 8, 2, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texel(atlas, c.x, c.y), c.expected);
  }
  // A texture the frame does not read has no place.
  const ImageData* none = nullptr;
  EXPECT_FALSE(atlas.Offset({UITextureKind::Image, none}, at));
}

TEST_F(UIRendererAtlasTest, ShapesAndCoverageFillEveryChannel) {
  UIRendererAtlas atlas(64);
  UIMesh mesh;
  UIQuad plain;
  // A quad left at its defaults names no image, and the shapes still get a place, found under a
  // null source.
  mesh.Add(plain);
  atlas.Prepare(mesh, shapes_.data(), 8);
  Vec2 offset;
  ASSERT_TRUE(atlas.Offset({UITextureKind::Shapes, nullptr}, offset));
  // The single coverage byte 200 is repeated in all four channels, alpha included.
  EXPECT_EQ(Texel(atlas, static_cast<int>(offset.x) + 2, static_cast<int>(offset.y) + 2),
            (std::array<int, 4>{200, 200, 200, 200}));
}

TEST_F(UIRendererAtlasTest, AFullTextureIsPackedAgainWithWhatTheFrameReads) {
  UIRendererAtlas atlas(64);
  // With two border texels on each side, a takes 44 x 44 of the 64 and leaves strips 20 wide.
  // Picture c then needs 44 x 24, which fits neither beside nor above it.
  const ImageData a = Picture(40, 40, 1);
  const ImageData b = Picture(16, 16, 2);
  const ImageData c = Picture(40, 20, 3);
  atlas.Prepare(MeshOf({&a, &b}), shapes_.data(), 8);
  Vec2 offset;
  ASSERT_TRUE(atlas.Offset({UITextureKind::Image, &a}, offset));
  ASSERT_TRUE(atlas.Offset({UITextureKind::Image, &b}, offset));
  // c fits beside nothing that is left; a frame without a starts again from the corner.
  atlas.Prepare(MeshOf({&b, &c}), shapes_.data(), 8);
  // Offsets from the first frame no longer hold once the texture is packed again, so both are
  // asked for anew.
  Vec2 bt;
  Vec2 ct;
  ASSERT_TRUE(atlas.Offset({UITextureKind::Image, &b}, bt));
  ASSERT_TRUE(atlas.Offset({UITextureKind::Image, &c}, ct));
  EXPECT_FALSE(atlas.Offset({UITextureKind::Image, &a}, offset)) << "a was dropped";
  EXPECT_EQ(Texel(atlas, static_cast<int>(ct.x) + 5, static_cast<int>(ct.y) + 7),
            (std::array<int, 4>{5, 7, 3, 255}));
  // The right texel at the new offset shows that b's pixels moved along with its place, although b
  // itself did not change between the frames.
  EXPECT_EQ(Texel(atlas, static_cast<int>(bt.x) + 5, static_cast<int>(bt.y) + 7),
            (std::array<int, 4>{5, 7, 2, 255}))
      << "b was uploaded again at its new place";
}

TEST_F(UIRendererAtlasTest, ASourceLargerThanTheTextureIsLeftToItsOwn) {
  UIRendererAtlas atlas(32);
  // One side over the limit is enough: 40 is wider than the texture's 32, while the height of 8
  // would fit.
  const ImageData big = Picture(40, 8, 1);
  const ImageData small = Picture(8, 8, 2);
  atlas.Prepare(MeshOf({&big, &small}), shapes_.data(), 8);
  Vec2 offset;
  EXPECT_FALSE(atlas.Offset({UITextureKind::Image, &big}, offset));
  // The oversized picture must not keep the others in the same frame from getting a place.
  EXPECT_TRUE(atlas.Offset({UITextureKind::Image, &small}, offset));
}

}  // namespace
}  // namespace engine::ui
