/*
 * Checks the text path from font file to screen quads: UTF-8 decoding, glyph drawing, line layout,
 * size fitting and the meshes built from labels and overlay lines. Tests on the fixture ask its
 * font for an atlas at a pixel size, then read glyph pixels or build a layout against that atlas.
 * The mesh tests build a whole interface scene instead and check vertex positions on the CPU.
 * Atlases are handed out by reference and keep changing as glyphs are asked for, so the order of
 * calls inside a test matters.
 */
#include "engine/ui/font.h"
#include "engine/ui/glyph_atlas.h"
#include "engine/ui/overlay.h"
#include "engine/ui/text_label.h"
#include "engine/ui/text_layout.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using engine::Vec2;
using engine::ui::Font;
using engine::ui::FontLibrary;
using engine::ui::GlyphAtlas;
using engine::ui::Rect;
using engine::ui::TextAnchor;
using engine::ui::TextLayout;
using engine::ui::TextLayoutSettings;

// Gives each test its own library and face, because gtest builds a new fixture object per test.
// The checks on glyph counts rely on this: an atlas filled by one test is not seen by the next.
class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = FontLibrary::Create();
    // A failed assertion in SetUp makes gtest skip the test body, so tests may use `regular`
    // without a null check.
    ASSERT_TRUE(created) << created.Error();
    library = std::move(created.Value());
    auto font = library->Load("DejaVuSans", ui_testing::AssetsDir() + "/fonts/DejaVuSans.ttf");
    ASSERT_TRUE(font) << font.Error();
    regular = font.Value();
  }

  // Counts pixels above half coverage inside the glyph's rectangle. Pixels are one value each, row
  // after row: in an atlas 256 wide, x 3 and y 2 is index 515. Size and pixels are read from the
  // atlas on each call, so a count taken after the atlas grew uses the new row length. An empty
  // glyph gives 0.
  int InkOf(const GlyphAtlas& atlas, const GlyphAtlas::Glyph& glyph) {
    int ink = 0;
    for (int y = glyph.y; y < glyph.y + glyph.height; ++y) {
      for (int x = glyph.x; x < glyph.x + glyph.width; ++x) {
        ink += atlas.Pixels()[static_cast<size_t>(y * atlas.Width() + x)] > 128 ? 1 : 0;
      }
    }
    return ink;
  }

  // Load hands out a plain pointer that the fixture keeps but does not free; only the library is
  // owned here.
  std::unique_ptr<FontLibrary> library;
  Font* regular = nullptr;
};

// Malformed input costs one U+FFFD per byte, not one per sequence, and decoding goes on with the
// next byte.
TEST(Utf8, DecodesCharactersAndReplacesMalformedBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string expected;
  };
  // C3 A9 decodes as 3 * 64 + 41 = 0xE9. C0 AF would come out as a slash in two bytes and ED A0 80
  // as 0xD800, so both are refused byte by byte, giving two and three replacements. In "a\x80z"
  // the z ends the hex escape because it is not a hex digit; a letter from a to f there would be
  // swallowed by it.
  const Case cases[] = {
      {"ascii", "Level 3", U"Level 3"},
      {"two bytes", "caf\xC3\xA9", U"caf\u00E9"},
      {"three bytes", "\xE2\x86\x92", U"\u2192"},
      {"four bytes", "\xF0\x9F\x9A\x97", U"\U0001F697"},
      {"lone continuation byte", "a\x80z", U"a\uFFFDz"},
      {"cut short at the end", "ok\xE2\x86", U"ok\uFFFD\uFFFD"},
      {"overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"empty", "", U""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextLayout::DecodeUtf8(c.bytes), c.expected);
  }
}

TEST(FontFiles, AMissingOrBrokenFileIsAClearError) {
  auto created = FontLibrary::Create();
  ASSERT_TRUE(created) << created.Error();
  auto missing = created.Value()->Load("Nope", "no/such/folder/Nope.ttf");
  ASSERT_FALSE(missing);
  // The message has to carry the path, so that a failed load can be traced to its file.
  EXPECT_NE(missing.Error().find("no/such/folder/Nope.ttf"), std::string::npos) << missing.Error();
  // A text file in the fonts folder stands for content that can't be parsed as a face, as opposed
  // to a path that can't be opened.
  auto notAFont =
      created.Value()->Load("Licence", ui_testing::AssetsDir() + "/fonts/LICENSE-DejaVu");
  ASSERT_FALSE(notAFont);
  EXPECT_NE(notAFont.Error().find("LICENSE-DejaVu"), std::string::npos) << notAFont.Error();
  // A failed load must not leave an entry behind under its name.
  EXPECT_EQ(created.Value()->Find("Licence"), nullptr);
}

TEST_F(TextTest, TheAtlasDrawsEachCharacterOnFirstUseOnly) {
  GlyphAtlas& atlas = regular->AtlasFor(24);
  // A new atlas holds only its shapes: a start draws the glyphs its texts use, no more.
  EXPECT_EQ(atlas.GlyphCount(), 0u);
  // Get runs before InkOf's body, so the glyph is already drawn when its pixels are counted.
  EXPECT_GT(InkOf(atlas, atlas.Get(U'A')), 20);
  // A space has no pixels but still moves the pen, and it counts as a glyph: A and the space make
  // two.
  EXPECT_EQ(atlas.Get(U' ').width, 0);
  EXPECT_GT(atlas.Get(U' ').advance, 3.0f);
  EXPECT_EQ(atlas.GlyphCount(), 2u);
  // The revision tells whether the image changed: it must rise when a glyph is drawn and stay put
  // when a known one is asked for.
  uint64_t revision = atlas.Revision();
  const GlyphAtlas::Glyph& eAcute = atlas.Get(U'\u00E9');
  EXPECT_EQ(atlas.GlyphCount(), 3u);
  EXPECT_GT(atlas.Revision(), revision);
  EXPECT_GT(InkOf(atlas, eAcute), 10);
  // Asking again draws nothing new, and an earlier glyph keeps its ink where it was.
  revision = atlas.Revision();
  atlas.Get(U'\u00E9');
  EXPECT_EQ(atlas.Revision(), revision);
  EXPECT_EQ(atlas.GlyphCount(), 3u);
  EXPECT_GT(InkOf(atlas, atlas.Get(U'A')), 20);
  // The same face at another size is another atlas.
  EXPECT_NE(&regular->AtlasFor(25), &atlas);
  // Making the atlas for 25 must not move the one for 24, since `atlas` is a reference held across
  // that call.
  EXPECT_EQ(&regular->AtlasFor(24), &atlas);
}

TEST_F(TextTest, GrowingTheAtlasKeepsTheGlyphsDrawnBefore) {
  // Large glyphs fill the image after few characters, which brings the growth on quickly.
  GlyphAtlas& atlas = regular->AtlasFor(120);
  const GlyphAtlas::Glyph& a = atlas.Get(U'A');
  int inkBefore = InkOf(atlas, a);
  int width = atlas.Width();
  int height = atlas.Height();
  // Latin letters with accents and Greek, until the image has to grow.
  for (char32_t c = 0xC0; c < 0x3C9 && atlas.Width() == width && atlas.Height() == height; ++c) {
    // Code points the face lacks are passed over, so only real glyphs use up room.
    if (regular->HasGlyph(c)) atlas.Get(c);
  }
  // The loop also ends when it runs out of characters; this shows that it stopped because the
  // image grew.
  EXPECT_GT(atlas.Width() * atlas.Height(), width * height);
  EXPECT_EQ(InkOf(atlas, atlas.Get(U'A')), inkBefore);
  // Glyphs never overlap.
  std::vector<const GlyphAtlas::Glyph*> glyphs;
  // These pointers are kept while later glyphs are added, so the atlas must not move its Glyph
  // records, even when it grows.
  for (char32_t c = 33; c < 127; ++c) glyphs.push_back(&atlas.Get(c));
  for (size_t i = 0; i < glyphs.size(); ++i) {
    for (size_t k = i + 1; k < glyphs.size(); ++k) {
      const auto& p = *glyphs[i];
      const auto& q = *glyphs[k];
      // Two rectangles are apart when one ends before the other starts on either axis. Touching
      // edges pass: x 0 with width 10 next to x 10 is fine.
      bool apart = p.x + p.width <= q.x || q.x + q.width <= p.x || p.y + p.height <= q.y ||
                   q.y + q.height <= p.y;
      EXPECT_TRUE(apart) << "glyphs " << i << " and " << k;
    }
  }
}

TEST_F(TextTest, AlignmentPlacesTheInkInTheBox) {
  GlyphAtlas& atlas = regular->AtlasFor(32);
  const Vec2 box(400, 200);
  struct Case {
    TextAnchor anchor;
    float horizontal;  // 0 left, 0.5 centre, 1 right
    float vertical;  // 1 top, 0.5 middle, 0 bottom
  };
  const Case cases[] = {
      {TextAnchor::UpperLeft, 0, 1},          {TextAnchor::UpperCenter, 0.5f, 1},
      {TextAnchor::UpperRight, 1, 1},         {TextAnchor::MiddleLeft, 0, 0.5f},
      {TextAnchor::MiddleCenter, 0.5f, 0.5f}, {TextAnchor::MiddleRight, 1, 0.5f},
      {TextAnchor::LowerLeft, 0, 0},          {TextAnchor::LowerCenter, 0.5f, 0},
      {TextAnchor::LowerRight, 1, 0},
  };
  for (const Case& c : cases) {
    // The enum value serves as the index into its list of names, so a failure names the anchor.
    SCOPED_TRACE(
        std::string(engine::data::EnumNames<TextAnchor>::Names()[static_cast<size_t>(c.anchor)]));
    TextLayout layout = TextLayout::Build(atlas, "Cargo", box, {c.anchor, true, 1.0f});
    Rect ink = layout.InkBounds();
    EXPECT_EQ(layout.LineCount(), 1);
    EXPECT_GT(ink.width, 50.0f);
    EXPECT_GE(ink.x, -1.0f);
    EXPECT_LE(ink.Max().x, box.x + 1.0f);
    EXPECT_GE(ink.y, -8.0f);  // the face's descent may dip below at the bottom
    EXPECT_LE(ink.Max().y, box.y);
    // Left and right free space split by the anchor's column (within the glyphs' side bearings).
    float freeLeft = ink.x;
    float freeRight = box.x - ink.Max().x;
    // The share of free room on the left gives the column whatever the text's width: 100 pixels of
    // ink in 400 leave 300, and 150 of them on the left make 0.5.
    EXPECT_NEAR(freeLeft / (freeLeft + freeRight), c.horizontal, 0.03f);
    float freeBelow = ink.y;
    float freeAbove = box.y - ink.Max().y;
    // Y counts up from the bottom, so an upper anchor gives 1. Ink 24 high leaves 176 of 200, and
    // 0.08 of that allows about 14 pixels.
    EXPECT_NEAR(freeBelow / (freeBelow + freeAbove), c.vertical, 0.08f);
  }
}

TEST_F(TextTest, LinesBreakAtNewlinesAndBetweenWordsWhenWrapping) {
  GlyphAtlas& atlas = regular->AtlasFor(20);
  const std::string text = "the quick brown fox jumps over the lazy dog";
  // Default settings wrap, as the narrow box below shows; 2000 is wide enough for the full text
  // and gives its unbroken width.
  TextLayout one = TextLayout::Build(atlas, text, {2000, 100}, {});
  EXPECT_EQ(one.LineCount(), 1);
  TextLayout narrow = TextLayout::Build(atlas, text, {120, 100}, {});
  EXPECT_GE(narrow.LineCount(), 3);
  EXPECT_LE(narrow.Width(), 120.0f);
  TextLayout unwrapped =
      TextLayout::Build(atlas, text, {120, 100}, {TextAnchor::UpperLeft, false, 1});
  EXPECT_EQ(unwrapped.LineCount(), 1);
  EXPECT_FLOAT_EQ(unwrapped.Width(), one.Width());
  TextLayout lines =
      TextLayout::Build(atlas, "16.7 ms (60 fps)\nNextSceneName: Level3\n", {2000, 100}, {});
  EXPECT_EQ(lines.LineCount(), 3) << "a trailing newline makes an empty last line";
  // Line spacing stretches the block.
  TextLayout spaced =
      TextLayout::Build(atlas, "a\nb\nc", {200, 100}, {TextAnchor::UpperLeft, true, 2.0f});
  TextLayout normal =
      TextLayout::Build(atlas, "a\nb\nc", {200, 100}, {TextAnchor::UpperLeft, true, 1.0f});
  // Three lines have two gaps, and going from spacing 1 to 2 adds one line height to each. The
  // last line gets no extra room below it.
  EXPECT_NEAR(spaced.Height() - normal.Height(), 2 * atlas.Metrics().lineHeight, 0.01f);
  // A word wider than the box keeps a line of its own rather than vanishing.
  TextLayout word = TextLayout::Build(atlas, "a extraordinarily b", {40, 100}, {});
  EXPECT_EQ(word.LineCount(), 3);
}

TEST_F(TextTest, RasterSizesAreExactWhenSmallAndStepped) {
  struct Case {
    float pixels;
    int size;
  };
  // Small sizes round to the nearest pixel with a floor of 1. Larger ones snap, 49 to 48 and 51 to
  // 52, so nearby sizes share an atlas, and 256 is the cap.
  const Case cases[] = {{0.2f, 1}, {12.4f, 12}, {12.6f, 13}, {48, 48},
                        {49, 48},  {51, 52},    {97, 96},    {2000, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pixels));
    EXPECT_EQ(engine::ui::TextLabel::RasterSize(c.pixels), c.size);
  }
}

TEST(TextMesh, ALabelRastersAtItsSizeOnScreenAndSnapsToPixels) {
  // Headless: the quads are built on the CPU, so sizes and places can be checked without GL.
  ui_testing::UIScene scene(540, 960);  // scale 0.5
  auto* rect = scene.AddRect("Label", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 200});
  auto* label = rect->GetSceneObject().AddComponent<engine::ui::TextLabel>();
  label->SetText("Go");
  label->SetFontSize(60);
  engine::ui::UIMesh mesh;
  scene.system->BuildCanvasMesh(mesh);
  // One quad per letter, and a single batch because both letters come from the same atlas.
  ASSERT_EQ(mesh.QuadCount(), 2u);
  ASSERT_EQ(mesh.Batches().size(), 1u);
  const auto* atlas = static_cast<const GlyphAtlas*>(mesh.Batches()[0].texture.source);
  // Font size 60 at scale 0.5 is 30 pixels on screen.
  EXPECT_EQ(atlas->PixelSize(), 30);
  for (const auto& vertex : mesh.Vertices()) {
    EXPECT_EQ(vertex.position.x, std::round(vertex.position.x));
    EXPECT_EQ(vertex.position.y, std::round(vertex.position.y));
    // The 600 unit label is 300 pixels wide and centred in 540, so it runs from 120 to 420.
    EXPECT_GE(vertex.position.x, 120.0f);
    EXPECT_LE(vertex.position.x, 420.0f);
  }
  // An outline adds one grown copy of each letter, under the letters.
  label->SetOutline(true);
  label->SetOutlineWidth(4);  // 2 pixels at this scale
  scene.system->BuildCanvasMesh(mesh);
  // Two outline copies and two letters. The mesh is reused, so this also shows that a build
  // replaces the old quads; appending would give six.
  ASSERT_EQ(mesh.QuadCount(), 4u);
  // A quad is six vertices, and its first two differ in x by the quad's width. Quad 0 is the
  // outline copy of the letter in quad 2.
  auto width = [&](size_t quad) {
    return mesh.Vertices()[quad * 6 + 1].position.x - mesh.Vertices()[quad * 6].position.x;
  };
  EXPECT_NEAR(width(0), width(2) + 4.0f, 1.0f) << "the outline is 2 pixels wider on each side";
  // A punch of the scale rasterises bigger glyphs rather than stretching small ones.
  rect->GetTransform().SetLocalScale({1.6f, 1.6f, 1});
  label->SetOutline(false);
  scene.system->BuildCanvasMesh(mesh);
  atlas = static_cast<const GlyphAtlas*>(mesh.Batches()[0].texture.source);
  // 60 * 0.5 * 1.6 = 48. The atlas pointer is read again from the new mesh, since another size is
  // another atlas.
  EXPECT_EQ(atlas->PixelSize(), 48);
}

TEST(OverlayMesh, RectanglesCountFromTheTopOfTheScreen) {
  ui_testing::UIScene scene(1080, 2340);
  // The developer overlay's line: the top strip, 46 pixels high on this screen.
  struct Case {
    engine::ui::Rect rect;
    TextAnchor alignment;
    float left, right, bottom, top;  // where the ink must lie, in pixels from the lower left
  };
  // The third rectangle starts 2240 from the top and is 100 high, so on a 2340 screen it covers 0
  // to 100 from the bottom. The first two allow ink down to 60 below the top edge although the
  // strip is 46 high.
  const Case cases[] = {
      {{0, 0, 1080, 46}, TextAnchor::UpperLeft, 0, 540, 2340 - 60, 2340},
      {{0, 0, 1080, 46}, TextAnchor::UpperRight, 540, 1080, 2340 - 60, 2340},
      {{100, 2240, 400, 100}, TextAnchor::LowerLeft, 100, 500, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.alignment));
    engine::ui::OverlayStyle style;
    style.fontSize = 46;
    style.alignment = c.alignment;
    engine::ui::UIMesh mesh;
    scene.system->BuildOverlayMesh({{c.rect, "16.7 ms (60 fps)", style}}, mesh);
    // The line has 13 visible characters. Without this check an empty mesh would pass the vertex
    // loop unseen.
    ASSERT_GT(mesh.QuadCount(), 10u);
    for (const auto& vertex : mesh.Vertices()) {
      EXPECT_GE(vertex.position.x, c.left);
      EXPECT_LE(vertex.position.x, c.right);
      EXPECT_GE(vertex.position.y, c.bottom);
      EXPECT_LE(vertex.position.y, c.top);
    }
  }
}

}  // namespace

TEST_F(TextTest, ShrinkToFitKeepsTheLettersInsideTheirBox) {
  struct Case {
    const char* text;
    Vec2 box;
    bool wrap;
  };
  const Case cases[] = {{"2147483646", {300, 120}, false},
                        {"HAPTICS: OFF", {390, 120}, false},
                        {"HAPTICS: OFF", {390, 120}, true},
                        {"LEVEL 2147483647", {520, 120}, false},
                        {"1", {300, 120}, false}};
  for (float scale : {0.333f, 1.0f, 1.422f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " at scale " + std::to_string(scale) +
                   (c.wrap ? " wrapped" : ""));
      const TextLayoutSettings settings{TextAnchor::MiddleCenter, c.wrap, 1.0f};
      const float size =
          engine::ui::FitFontSize(*regular, c.text, 96.0f, 20.0f, settings, scale, c.box);
      EXPECT_LE(size, 96.0f);
      EXPECT_GE(size, 20.0f);
      // Laid out as it is drawn: at the raster size of that size on screen.
      const int raster = engine::ui::TextLabel::RasterSize(size * scale);
      // Converts the box from interface units to raster pixels. Size 96 at scale 0.333 is 31.97
      // pixels and rasters at 32, so one pixel is 3 units and a 300 x 120 box becomes 100 x 40.
      // Dividing by the scale instead would miss the rounding of the raster size.
      const float localPerPixel = size / static_cast<float>(raster);
      const Vec2 box = c.box / localPerPixel;
      const TextLayout layout = TextLayout::Build(regular->AtlasFor(raster), c.text, box, settings);
      const Rect ink = layout.InkBounds();
      EXPECT_GE(ink.x, 0.0f);
      EXPECT_GE(ink.y, 0.0f);
      EXPECT_LE(ink.x + ink.width, box.x);
      EXPECT_LE(ink.y + ink.height, box.y);
      // Not shrunk for nothing: the letters fill most of the room in one direction, or the
      // text kept its size.
      if (size < 96.0f) {
        // One direction is enough, because the tighter side decides the size: in a box 300 pixels
        // wide, ink wider than 255 passes whatever its height.
        EXPECT_TRUE(ink.width > 0.85f * box.x || ink.height > 0.85f * box.y)
            << ink.width << " x " << ink.height << " in " << box.x << " x " << box.y;
      }
    }
  }
  // "1" fits at its own size; ten digits in 300 units at 96 do not.
  const TextLayoutSettings one{TextAnchor::MiddleCenter, false, 1.0f};
  EXPECT_EQ(engine::ui::FitFontSize(*regular, "1", 96.0f, 20.0f, one, 1.0f, {300, 120}), 96.0f);
  EXPECT_LT(engine::ui::FitFontSize(*regular, "2147483646", 96.0f, 20.0f, one, 1.0f, {300, 120}),
            96.0f);
  // The floor holds even when nothing fits.
  EXPECT_EQ(engine::ui::FitFontSize(*regular, "A much longer text than the box", 96.0f, 40.0f, one,
                                    1.0f, {100, 120}),
            40.0f);
}
