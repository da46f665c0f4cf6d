// The part of the shadow map that is read: its outline from the camera's volume and the lit
// surfaces' bounds, and, through Mesa, that drawing casters only there leaves every pixel as the
// whole map gives it, shadows from casters out of the camera's view included.

#include "engine/render/shadow_region.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <set>
#include <utility>

#include "engine/render/light.h"
#include "render_fixture.h"

namespace {

using engine::Color;
using engine::Mat4;
using engine::Vec2;
using engine::Vec3;
using engine::Vec4;
using engine::render::ShadowRegion;

// A camera 10 m up and 10 m back, looking at the origin, in the game's left-handed world.
Mat4 CameraViewProj() {
  const Mat4 view = glm::lookAtLH(Vec3(0.0f, 10.0f, -10.0f), Vec3(0.0f), Vec3(0.0f, 1.0f, 0.0f));
  return glm::perspectiveLH(glm::radians(45.0f), 0.5625f, 0.3f, 100.0f) * view;
}

// A light shining down and ahead, its map 40 m a side about the origin.
Mat4 LightViewProj() {
  const Vec3 direction = glm::normalize(Vec3(-0.35f, -1.0f, 0.55f));
  const Mat4 view = glm::lookAtLH(Vec3(0.0f), direction, Vec3(0.0f, 1.0f, 0.0f));
  return glm::orthoLH(-20.0f, 20.0f, -20.0f, 20.0f, -80.0f, 80.0f) * view;
}

bool InsideOutline(const ShadowRegion& region, const Vec2& p) {
  const auto& outline = region.Outline();
  for (size_t i = 0; i < outline.size(); ++i) {
    const Vec2 a = outline[i];
    const Vec2 b = outline[(i + 1) % outline.size()];
    if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) < -1e-6f) return false;
  }
  return true;
}

TEST(ShadowRegionTest, HoldsEveryPointTheCameraSeesWithinTheBoundsAndLittleElse) {
  const Mat4 camera = CameraViewProj();
  const Mat4 light = LightViewProj();
  const Vec3 low(-30.0f, -2.5f, -30.0f);
  const Vec3 high(30.0f, 1.0f, 60.0f);
  const ShadowRegion region = ShadowRegion::Find(camera, light, low, high, 1024, 3.0f);
  ASSERT_FALSE(region.Empty());
  EXPECT_FALSE(region.IsWhole());
  const Mat4 inverse = glm::inverse(camera);
  int seen = 0;
  // Points on the camera's rays at many distances, those within the bounds.
  for (int ix = 0; ix <= 20; ++ix) {
    for (int iy = 0; iy <= 20; ++iy) {
      const Vec4 nearPoint = inverse * Vec4(ix / 10.0f - 1.0f, iy / 10.0f - 1.0f, -1.0f, 1.0f);
      const Vec4 farPoint = inverse * Vec4(ix / 10.0f - 1.0f, iy / 10.0f - 1.0f, 1.0f, 1.0f);
      for (int iz = 0; iz <= 400; ++iz) {
        const Vec3 p = glm::mix(Vec3(nearPoint) / nearPoint.w, Vec3(farPoint) / farPoint.w,
                                static_cast<float>(iz) / 400.0f);
        if (glm::any(glm::lessThan(p, low)) || glm::any(glm::greaterThan(p, high))) continue;
        ++seen;
        const Vec4 clip = light * Vec4(p, 1.0f);
        SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.z);
        EXPECT_TRUE(InsideOutline(region, Vec2(clip)));
        EXPECT_TRUE(region.Meets(p, 0.0f));
        const auto& t = region.Texels();
        const Vec2 texel = (Vec2(clip) + 1.0f) * 0.5f * 1024.0f;
        EXPECT_GE(texel.x, t[0]);
        EXPECT_LE(texel.x, t[0] + t[2]);
        EXPECT_GE(texel.y, t[1]);
        EXPECT_LE(texel.y, t[1] + t[3]);
      }
    }
  }
  EXPECT_GT(seen, 1000);
  // Behind the camera, and far off to its side, is outside.
  EXPECT_FALSE(region.Meets(Vec3(0.0f, 0.0f, -25.0f), 0.5f));
  EXPECT_FALSE(region.Meets(Vec3(25.0f, 0.0f, 5.0f), 0.5f));
  // Far less than the map: a camera looking down at the road reads a part of it.
  const auto& t = region.Texels();
  EXPECT_LT(static_cast<double>(t[2]) * t[3], 0.8 * 1024.0 * 1024.0);
}

TEST(ShadowRegionTest, TheMarginWidensTheOutlineByItsTexels) {
  const Mat4 camera = CameraViewProj();
  const Mat4 light = LightViewProj();
  const Vec3 low(-30.0f, -2.5f, -30.0f);
  const Vec3 high(30.0f, 1.0f, 60.0f);
  const ShadowRegion tight = ShadowRegion::Find(camera, light, low, high, 1024, 0.0f);
  const ShadowRegion wide = ShadowRegion::Find(camera, light, low, high, 1024, 8.0f);
  ASSERT_FALSE(tight.Empty());
  ASSERT_FALSE(wide.Empty());
  const float step = 8.0f * 2.0f / 1024.0f;
  for (const Vec2& corner : tight.Outline()) {
    for (const Vec2& d :
         {Vec2(step, 0.0f), Vec2(-step, 0.0f), Vec2(0.0f, step), Vec2(0.0f, -step)}) {
      const Vec2 p = glm::clamp(corner + d * 0.99f, Vec2(-1.0f), Vec2(1.0f));
      EXPECT_TRUE(InsideOutline(wide, p)) << p.x << " " << p.y;
    }
  }
}

TEST(ShadowRegionTest, IsEmptyWhenTheCameraSeesNoneOfTheBounds) {
  const struct {
    const char* name;
    Vec3 low;
    Vec3 high;
  } cases[] = {
      {"behind the camera", {-5.0f, -1.0f, -40.0f}, {5.0f, 1.0f, -30.0f}},
      {"far off to the side", {200.0f, -1.0f, 0.0f}, {210.0f, 1.0f, 10.0f}},
      {"no bounds at all", {1.0f, 1.0f, 1.0f}, {-1.0f, -1.0f, -1.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ShadowRegion region =
        ShadowRegion::Find(CameraViewProj(), LightViewProj(), c.low, c.high, 1024, 3.0f);
    EXPECT_TRUE(region.Empty());
    EXPECT_FALSE(region.Meets(Vec3(0.0f), 100.0f));
    EXPECT_TRUE(region.Bands(4).empty());
  }
}

TEST(ShadowRegionTest, BandsHoldEveryTexelOfTheOutlineOnceAndFewOthers) {
  for (int count : {1, 3, 4, 8}) {
    SCOPED_TRACE(count);
    const ShadowRegion region =
        ShadowRegion::Find(CameraViewProj(), LightViewProj(), Vec3(-30.0f, -2.5f, -30.0f),
                           Vec3(30.0f, 1.0f, 60.0f), 256, 3.0f);
    const auto bands = region.Bands(count);
    ASSERT_FALSE(bands.empty());
    EXPECT_LE(static_cast<int>(bands.size()), count);
    std::set<std::pair<int, int>> covered;
    long area = 0;
    for (const auto& band : bands) {
      area += static_cast<long>(band.texels[2]) * band.texels[3];
      for (int x = band.texels[0]; x < band.texels[0] + band.texels[2]; ++x) {
        for (int y = band.texels[1]; y < band.texels[1] + band.texels[3]; ++y) {
          EXPECT_TRUE(covered.insert({x, y}).second) << "texel " << x << " " << y << " twice";
        }
      }
      // The clip rectangle is the same one as the texels.
      EXPECT_FLOAT_EQ(band.low.x, band.texels[0] * 2.0f / 256.0f - 1.0f);
      EXPECT_FLOAT_EQ(band.high.y, (band.texels[1] + band.texels[3]) * 2.0f / 256.0f - 1.0f);
    }
    long inside = 0;
    for (int x = 0; x < 256; ++x) {
      for (int y = 0; y < 256; ++y) {
        const Vec2 centre((x + 0.5f) / 128.0f - 1.0f, (y + 0.5f) / 128.0f - 1.0f);
        if (!InsideOutline(region, centre)) continue;
        ++inside;
        EXPECT_TRUE(covered.count({x, y}) == 1) << "texel " << x << " " << y << " left out";
      }
    }
    const auto& t = region.Texels();
    EXPECT_LE(area, static_cast<long>(t[2]) * t[3]);
    if (count >= 4) {
      EXPECT_LT(area, static_cast<long>(t[2]) * t[3] * 9 / 10);
    }
    EXPECT_GT(inside, 0);
  }
}

// Through Mesa: a lit ground under a camera looking down, lit by a sun whose shadow map holds
// casters the camera does not see.
class ShadowRegionRender : public render_test::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    auto* sun = engine_->CreateObject("Sun");
    sun->GetTransform().SetRotation(engine::math::Euler(50.0f, -30.0f, 0.0f));
    light_ = sun->AddComponent<engine::render::Light>();
    light_->shadowStrength = 0.8f;
    ground_ = MakeMesh("Ground", Kind::Plane, Vec3(0.0f), Color{0.5f, 0.5f, 0.5f, 1.0f}, true);
    ground_->mesh.size = Vec3(200.0f, 1.0f, 200.0f);
    ground_->castShadows = false;
  }

  using Kind = engine::render::Primitive::Kind;

  // The picture with casters cut to the read part of the map, and with the whole map.
  std::pair<engine::render::Screenshot, engine::render::Screenshot> BothWays() {
    render_->SetShadowRegionCut(true);
    engine::render::Screenshot cut = RenderFrame();
    render_->SetShadowRegionCut(false);
    engine::render::Screenshot whole = RenderFrame();
    render_->SetShadowRegionCut(true);
    return {cut, whole};
  }

  static int Differing(const engine::render::Screenshot& a, const engine::render::Screenshot& b) {
    int count = 0;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) count += a.PixelAt(x, y) != b.PixelAt(x, y) ? 1 : 0;
    }
    return count;
  }

  engine::render::Light* light_ = nullptr;
  engine::render::MeshRenderer* ground_ = nullptr;
};

TEST_F(ShadowRegionRender, ACasterOutOfViewStillShadesTheGroundInView) {
  // Straight down from 8 m: the camera sees about 4 m about the origin. The box hangs 12 m back
  // along the light from the origin, above and beside the view, so only its shadow shows.
  engine::render::Camera* camera = MakeCamera(Vec3(0.0f, 8.0f, 0.0f), Vec3(0.0f));
  camera->fieldOfView = 60.0f;
  const Vec3 toLight = -light_->GetTransform().Forward();
  auto* box = MakeMesh("Caster", Kind::Box, toLight * 12.0f, Color{1.0f, 0.0f, 0.0f, 1.0f}, true);
  box->mesh.size = Vec3(2.0f);
  const auto [cut, whole] = BothWays();
  EXPECT_EQ(Differing(cut, whole), 0);
  RenderFrame();
  EXPECT_TRUE(render_->LastFrameStats().shadowPass);
  render_test::Rgba shaded(PixelOf(*camera, Vec3(0.0f)));
  // Beside the shadow, across its long axis.
  render_test::Rgba lit(PixelOf(*camera, Vec3(2.0f, 0.0f, 1.2f)));
  EXPECT_LT(shaded.g + 20, lit.g) << "shadow " << shaded.g << ", lit " << lit.g;
  // The box itself is out of view: no red pixel anywhere.
  for (int y = 0; y < cut.height; ++y) {
    for (int x = 0; x < cut.width; ++x) {
      render_test::Rgba p(cut.PixelAt(x, y));
      ASSERT_FALSE(p.r > p.g + 40) << "the caster shows at " << x << " " << y;
    }
  }
}

TEST_F(ShadowRegionRender, EveryPixelIsAsTheWholeMapGivesIt) {
  // Casters all over, in view and out of it, and cameras looking down and toward the horizon.
  for (int i = 0; i < 60; ++i) {
    const float x = static_cast<float>(i % 10) * 4.0f - 18.0f;
    const float z = static_cast<float>(i / 10) * 6.0f - 12.0f;
    auto* box =
        MakeMesh("Box" + std::to_string(i), i % 2 == 0 ? Kind::Box : Kind::Sphere,
                 Vec3(x, 1.0f + static_cast<float>(i % 3), z), Color{0.3f, 0.6f, 0.9f, 1.0f}, true);
    box->mesh.size = Vec3(1.0f, 2.0f, 1.0f);
  }
  const struct {
    const char* name;
    Vec3 position;
    Vec3 target;
  } views[] = {
      {"down and ahead, as the game looks", {0.0f, 19.0f, -15.0f}, {0.0f, 0.0f, 5.0f}},
      {"low, toward the horizon", {2.0f, 3.0f, -20.0f}, {0.0f, 2.0f, 30.0f}},
      {"straight down", {5.0f, 12.0f, 0.0f}, {5.0f, 0.0f, 0.01f}},
  };
  engine::render::Camera* camera = MakeCamera(views[0].position, views[0].target);
  for (const auto& v : views) {
    SCOPED_TRACE(v.name);
    camera->GetTransform().SetPosition(v.position);
    camera->GetTransform().SetRotation(
        engine::math::LookRotation(v.target - v.position, engine::math::Up));
    const auto [cut, whole] = BothWays();
    EXPECT_GT(render_->LastFrameStats().meshInstances, 1);
    EXPECT_EQ(Differing(cut, whole), 0);
  }
}

}  // namespace
