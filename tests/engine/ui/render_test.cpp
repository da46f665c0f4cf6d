// The interface drawn for real through Mesa on SDL's offscreen driver, checked pixel by pixel.

#include "engine/base/log.h"
#include "engine/base/profile.h"
#include "engine/render/gl.h"
#include "engine/render/gl_context.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/overlay.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Color;
using engine::Vec2;
using ui_testing::UIScene;

struct Pixel {
  int r, g, b, a;
};

// A window-less GL context of the given size and an interface scene drawn into it.
class UIRender {
 public:
  UIRender(int width, int height) {
    engine::render::GlContextSettings settings;
    settings.offscreen = true;
    settings.width = width;
    settings.height = height;
    settings.vsync = false;
    settings.resizable = false;
    auto context = engine::render::GlContext::Create(settings);
    if (!context) {
      error = context.Error();
      return;
    }
    this->context = std::move(context.Value());
    this->width = this->context->DrawableWidth();
    this->height = this->context->DrawableHeight();
    scene = std::make_unique<UIScene>(this->width, this->height, true);
  }
  ~UIRender() {
    scene.reset();
    context.reset();
  }

  // Clears to the background, runs one frame (the interface draws itself) and reads the pixels.
  void Draw(const Color& background = {0.1f, 0.2f, 0.3f, 1.0f}) {
    glViewport(0, 0, width, height);
    glClearColor(background.r, background.g, background.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene->Frame();
    pixels = context->ReadPixelsRGBA();
  }

  // The pixel at x, y counted from the lower left.
  Pixel At(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
  }
  bool Near(int x, int y, const Color& c, int tolerance = 3) const {
    Pixel p = At(x, y);
    auto close = [&](int v, float f) {
      return std::abs(v - static_cast<int>(f * 255 + 0.5f)) <= tolerance;
    };
    return close(p.r, c.r) && close(p.g, c.g) && close(p.b, c.b);
  }
  std::string Describe(int x, int y) const {
    Pixel p = At(x, y);
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is rgb(" + std::to_string(p.r) +
           ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
  }
  // Pixels inside the rectangle [x0, x1) x [y0, y1) that differ from the background.
  int Ink(int x0, int y0, int x1, int y1, const Color& background) const {
    int count = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
        if (!Near(x, y, background, 8)) ++count;
      }
    }
    return count;
  }

  std::string error;
  std::unique_ptr<engine::render::GlContext> context;
  std::unique_ptr<UIScene> scene;
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
};

const Color kBackground{0.1f, 0.2f, 0.3f, 1.0f};
const Color kRed{0.9f, 0.1f, 0.1f, 1.0f};
const Color kWhite{1, 1, 1, 1};

TEST(UIRendering, APanelIsDrawnAtItsAnchoredPlaceOnEachScreen) {
  struct Case {
    int width, height;
  };
  for (const Case& c : {Case{270, 480}, Case{216, 468}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    UIRender view(c.width, c.height);
    ASSERT_TRUE(view.error.empty()) << view.error;
    // 400 x 200 reference units, pinned 100 from the left and 200 from the top.
    auto* rect = view.scene->AddRect("Panel", {0, 1}, {0, 1}, {0, 1}, {100, -200}, {400, 200});
    rect->GetSceneObject().AddComponent<engine::ui::Image>()->SetColor(kRed);
    view.Draw(kBackground);
    float s = static_cast<float>(view.width) / 1080.0f;
    int left = static_cast<int>(100 * s);
    int right = static_cast<int>((100 + 400) * s);
    int top = view.height - static_cast<int>(200 * s);
    int bottom = view.height - static_cast<int>((200 + 200) * s);
    int midX = (left + right) / 2;
    int midY = (top + bottom) / 2;
    EXPECT_TRUE(view.Near(midX, midY, kRed)) << view.Describe(midX, midY);
    EXPECT_TRUE(view.Near(left + 2, bottom + 2, kRed)) << view.Describe(left + 2, bottom + 2);
    EXPECT_TRUE(view.Near(right - 3, top - 3, kRed)) << view.Describe(right - 3, top - 3);
    EXPECT_TRUE(view.Near(left - 3, midY, kBackground)) << view.Describe(left - 3, midY);
    EXPECT_TRUE(view.Near(right + 2, midY, kBackground)) << view.Describe(right + 2, midY);
    EXPECT_TRUE(view.Near(midX, top + 2, kBackground)) << view.Describe(midX, top + 2);
    EXPECT_TRUE(view.Near(midX, bottom - 3, kBackground)) << view.Describe(midX, bottom - 3);
    EXPECT_EQ(view.scene->system->DrawCalls(), 1);
  }
}

TEST(UIRendering, RoundedCornersLeaveTheCornersEmpty) {
  UIRender view(270, 480);
  ASSERT_TRUE(view.error.empty()) << view.error;
  // Scale 0.25: a 400 x 400 panel is 100 x 100 pixels, radius 160 units is 40 pixels.
  auto* image = view.scene->AddImage("Card", {0, 0}, {400, 400}, kWhite);
  image->SetCornerRadius(160);
  view.Draw(kBackground);
  int left = 135 - 50;
  int bottom = 240 - 50;
  EXPECT_TRUE(view.Near(left + 1, bottom + 1, kBackground)) << view.Describe(left + 1, bottom + 1);
  EXPECT_TRUE(view.Near(left + 98, bottom + 98, kBackground))
      << view.Describe(left + 98, bottom + 98);
  EXPECT_TRUE(view.Near(left + 50, bottom + 2, kWhite)) << view.Describe(left + 50, bottom + 2);
  EXPECT_TRUE(view.Near(left + 2, bottom + 50, kWhite)) << view.Describe(left + 2, bottom + 50);
  EXPECT_TRUE(view.Near(left + 14, bottom + 14, kWhite)) << view.Describe(left + 14, bottom + 14);
}

TEST(UIRendering, ATextLabelPutsItsInkInsideItsRectangle) {
  UIRender view(540, 960);
  ASSERT_TRUE(view.error.empty()) << view.error;
  // Scale 0.5: a 600 x 200 unit box at the middle is x 120..420, y 430..530 in pixels.
  auto* rect =
      view.scene->AddRect("Title", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 200});
  auto* label = rect->GetSceneObject().AddComponent<engine::ui::TextLabel>();
  label->SetText("Level 12");
  label->SetFontSize(96);
  label->SetColor(kWhite);
  view.Draw(kBackground);
  int inside = view.Ink(120, 430, 420, 530, kBackground);
  int everywhere = view.Ink(0, 0, view.width, view.height, kBackground);
  EXPECT_GT(inside, 300) << "the letters are drawn";
  EXPECT_EQ(everywhere, inside) << "and nothing outside the box";
  // Centred: the ink sits around the middle, as much left of it as right of it.
  int leftInk = view.Ink(120, 430, 270, 530, kBackground);
  int rightInk = view.Ink(270, 430, 420, 530, kBackground);
  EXPECT_GT(leftInk, inside / 4);
  EXPECT_GT(rightInk, inside / 4);
  // Some pixels are fully covered: crisp letters, not a blur.
  bool solid = false;
  for (int y = 430; y < 530 && !solid; ++y) {
    for (int x = 120; x < 420 && !solid; ++x) solid = view.Near(x, y, kWhite, 2);
  }
  EXPECT_TRUE(solid);
}

TEST(UIRendering, AnOutlineRingsTheLetters) {
  UIRender view(540, 960);
  ASSERT_TRUE(view.error.empty()) << view.error;
  const Color grey{0.5f, 0.5f, 0.5f, 1};
  auto* rect =
      view.scene->AddRect("Title", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {800, 200});
  auto* label = rect->GetSceneObject().AddComponent<engine::ui::TextLabel>();
  label->SetText("Perfect!");
  label->SetFontSize(100);
  label->SetColor(kWhite);
  view.Draw(grey);
  auto count = [&](const Color& c) {
    int n = 0;
    for (int y = 430; y < 530; ++y) {
      for (int x = 70; x < 470; ++x) n += view.Near(x, y, c, 2) ? 1 : 0;
    }
    return n;
  };
  int whiteAlone = count(kWhite);
  EXPECT_EQ(count({0, 0, 0, 1}), 0);
  label->SetOutline(true);
  label->SetOutlineWidth(6);  // 3 pixels
  view.Draw(grey);
  int black = count({0, 0, 0, 1});
  EXPECT_GT(black, whiteAlone / 2) << "a ring of outline around every letter";
  // The letters themselves stay white on top of their outline.
  EXPECT_GT(count(kWhite), whiteAlone * 8 / 10);
  // And every black pixel lies next to the letters: none far from the text's box.
  EXPECT_EQ(view.Ink(0, 0, view.width, 420, grey) + view.Ink(0, 540, view.width, view.height, grey),
            0);
}

TEST(UIRendering, AlignmentMovesTheInkToTheCornerOfTheBox) {
  UIRender view(540, 960);
  ASSERT_TRUE(view.error.empty()) << view.error;
  auto* rect =
      view.scene->AddRect("Box", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {800, 400});
  auto* label = rect->GetSceneObject().AddComponent<engine::ui::TextLabel>();
  label->SetText("Hi");
  label->SetFontSize(60);
  label->SetAlignment(engine::ui::TextAnchor::UpperLeft);
  view.Draw(kBackground);
  // The box is x 70..470, y 380..580; its upper-left quarter holds all the ink.
  int all = view.Ink(0, 0, view.width, view.height, kBackground);
  EXPECT_GT(all, 50);
  EXPECT_EQ(view.Ink(70, 480, 270, 580, kBackground), all);
  label->SetAlignment(engine::ui::TextAnchor::LowerRight);
  view.Draw(kBackground);
  EXPECT_EQ(view.Ink(270, 380, 470, 480, kBackground), all);
}

TEST(UIRendering, TheOverlayIsDrawnOverTheCanvas) {
  UIRender view(540, 960);
  ASSERT_TRUE(view.error.empty()) << view.error;
  // A white canvas background over the whole screen, and an overlay line at the top left.
  view.scene->AddImage("Backdrop", {0, 0}, {1080, 1920}, kWhite);
  struct Writer : engine::Component {
    void OnGUI() override {
      engine::ui::OverlayStyle style;
      style.fontSize = 19;
      style.color = {0, 0, 0.5f, 1};
      engine::ui::Overlay::Label({0, 0, 540, 19}, "16.7 ms (60 fps)", style);
    }
  };
  view.scene->Engine().CreateObject("Writer")->AddComponent<Writer>();
  view.Draw(kBackground);
  int topStrip = view.Ink(0, view.height - 24, view.width, view.height, kWhite);
  int rest = view.Ink(0, 0, view.width, view.height - 24, kWhite);
  EXPECT_GT(topStrip, 100) << "the overlay text shows on the white canvas";
  EXPECT_EQ(rest, 0);
  // Dark blue ink: the overlay's colour.
  bool blue = false;
  for (int y = view.height - 24; y < view.height && !blue; ++y) {
    for (int x = 0; x < 200 && !blue; ++x) blue = view.Near(x, y, {0, 0, 0.5f, 1}, 6);
  }
  EXPECT_TRUE(blue);
  ASSERT_EQ(engine::ui::Overlay::LastFrame().size(), 1u);
  // The next frame without OnGUI calls draws no overlay.
  engine::Destroy(view.scene->Engine().Find("Writer"));
  view.Draw(kBackground);
  view.Draw(kBackground);
  EXPECT_EQ(view.Ink(0, 0, view.width, view.height, kWhite), 0);
}

TEST(UIRendering, APlayersBuildKeepsTheOverlaysLabelsButDrawsNone) {
  UIRender view(540, 960);
  ASSERT_TRUE(view.error.empty()) << view.error;
  view.scene->AddImage("Backdrop", {0, 0}, {1080, 1920}, kWhite);
  struct Writer : engine::Component {
    void OnGUI() override {
      engine::ui::OverlayStyle style;
      style.fontSize = 19;
      style.color = {0, 0, 0.5f, 1};
      engine::ui::Overlay::Label({0, 0, 540, 19}, "16.7 ms (60 fps)", style);
    }
  };
  view.scene->Engine().CreateObject("Writer")->AddComponent<Writer>();
  struct ProfileGuard {
    engine::Profile was = engine::CurrentProfile();
    ~ProfileGuard() { engine::SetProfile(was); }
  } guard;
  engine::SetProfile(engine::Profile::Player);
  view.Draw(kBackground);
  EXPECT_EQ(view.Ink(0, 0, view.width, view.height, kWhite), 0) << "no overlay ink";
  ASSERT_EQ(engine::ui::Overlay::LastFrame().size(), 1u) << "the label was still asked for";
  // Back in the developer profile the same label shows again.
  engine::SetProfile(engine::Profile::Developer);
  view.Draw(kBackground);
  EXPECT_GT(view.Ink(0, view.height - 24, view.width, view.height, kWhite), 100);
}

TEST(UIRendering, APressedButtonIsDrawnDarkerAndSmaller) {
  UIRender view(270, 480);
  ASSERT_TRUE(view.error.empty()) << view.error;
  view.scene->AddButton("Play", {0, 0}, {400, 200}, nullptr);
  view.Draw(kBackground);
  EXPECT_TRUE(view.Near(135, 240, kWhite)) << view.Describe(135, 240);
  // 400 x 200 units at scale 0.25: x 85..185 in pixels.
  EXPECT_TRUE(view.Near(85, 240, kWhite)) << view.Describe(85, 240);
  view.scene->Down({135, 240});
  view.Draw(kBackground);
  EXPECT_TRUE(view.Near(135, 240, {0.78f, 0.78f, 0.78f, 1})) << view.Describe(135, 240);
  // Pressed, it is drawn 4% smaller about its middle: x 87..183.
  EXPECT_TRUE(view.Near(85, 240, kBackground)) << view.Describe(85, 240);
  EXPECT_TRUE(view.Near(88, 240, {0.78f, 0.78f, 0.78f, 1})) << view.Describe(88, 240);
  view.scene->Up({135, 240});
  view.Draw(kBackground);
  EXPECT_TRUE(view.Near(135, 240, kWhite)) << view.Describe(135, 240);
  EXPECT_TRUE(view.Near(85, 240, kWhite)) << view.Describe(85, 240);
}

TEST(UIRendering, ChildrenDrawOverTheirParents) {
  UIRender view(270, 480);
  ASSERT_TRUE(view.error.empty()) << view.error;
  auto* parent = view.scene->AddImage("Panel", {0, 0}, {800, 800}, kWhite);
  view.scene->AddImage("Badge", {0, 0}, {200, 200}, kRed, &parent->GetSceneObject());
  view.Draw(kBackground);
  EXPECT_TRUE(view.Near(135, 240, kRed)) << view.Describe(135, 240);
  EXPECT_TRUE(view.Near(135 + 60, 240, kWhite)) << view.Describe(135 + 60, 240);
}

TEST(UIRendering, PlainPanelsAndTextOfOneSizeTakeOneDrawCall) {
  UIRender view(540, 960);
  ASSERT_TRUE(view.error.empty()) << view.error;
  // Panel, label, panel, label: plain fills read no texture, so all four share the atlas's
  // draw call.
  for (int i = 0; i < 2; ++i) {
    float y = i == 0 ? 300.0f : -300.0f;
    auto* panel = view.scene->AddImage("Panel" + std::to_string(i), {0, y}, {800, 300}, kRed);
    panel->SetCornerRadius(40);
    auto* rect = view.scene->AddRect("Label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0},
                                     &panel->GetSceneObject());
    auto* label = rect->GetSceneObject().AddComponent<engine::ui::TextLabel>();
    label->SetText("Score");
    label->SetFontSize(80);
  }
  view.Draw(kBackground);
  EXPECT_EQ(view.scene->system->DrawCalls(), 1);
  // Both panels keep their colour and their rounded corners; the second one's corner is empty.
  int lower = 480 - 150;  // the second panel's middle, in pixels
  EXPECT_TRUE(view.Near(90, lower, kRed)) << view.Describe(90, lower);
  EXPECT_TRUE(view.Near(71, lower - 74, kBackground)) << view.Describe(71, lower - 74);
  EXPECT_TRUE(view.Near(90, 480 + 150, kRed)) << view.Describe(90, 480 + 150);
  EXPECT_GT(view.Ink(150, lower - 40, 390, lower + 40, kRed), 200) << "the second label shows";
}

TEST(UIRendering, ACanvasGroupFadesEverythingBelowIt) {
  UIRender view(270, 480);
  ASSERT_TRUE(view.error.empty()) << view.error;
  auto* panel = view.scene->AddImage("Panel", {0, 0}, {800, 800}, kWhite);
  auto* group = panel->GetSceneObject().AddComponent<engine::ui::CanvasGroup>();
  view.scene->AddImage("Badge", {0, 0}, {200, 200}, kRed, &panel->GetSceneObject());
  group->SetAlpha(0.5f);
  view.Draw({0, 0, 0, 1});
  // White at half over black is mid grey; the red badge at half over that mixes the two.
  EXPECT_TRUE(view.Near(135 + 60, 240, {0.5f, 0.5f, 0.5f, 1}, 4)) << view.Describe(195, 240);
  EXPECT_TRUE(view.Near(135, 240, {0.7f, 0.3f, 0.3f, 1}, 4)) << view.Describe(135, 240);
  group->SetAlpha(0.0f);
  view.Draw({0, 0, 0, 1});
  EXPECT_EQ(view.Ink(0, 0, view.width, view.height, {0, 0, 0, 1}), 0);
}

// Writes an uncompressed 32-bit TGA (bottom row first), a format the decoder reads.
void WriteTga(const std::string& path, int width, int height,
              const std::vector<std::array<uint8_t, 4>>& rgbaBottomUp) {
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;  // uncompressed true colour
  bytes[12] = static_cast<uint8_t>(width);
  bytes[13] = static_cast<uint8_t>(width >> 8);
  bytes[14] = static_cast<uint8_t>(height);
  bytes[15] = static_cast<uint8_t>(height >> 8);
  bytes[16] = 32;
  bytes[17] = 8;  // eight alpha bits, rows from the bottom
  for (const auto& p : rgbaBottomUp) {
    bytes.insert(bytes.end(), {p[2], p[1], p[0], p[3]});
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

TEST(UIRendering, AnImageShowsItsPictureTintedByItsColour) {
  std::string folder =
      (std::filesystem::temp_directory_path() / ("cargoroad-ui-" + std::to_string(getpid())))
          .string();
  std::filesystem::create_directories(folder + "/pictures");
  // Two columns: green on the left, blue on the right.
  WriteTga(folder + "/pictures/split.tga", 2, 1, {{0, 255, 0, 255}, {0, 0, 255, 255}});
  {
    UIRender view(270, 480);
    ASSERT_TRUE(view.error.empty()) << view.error;
    // The pictures come from the scratch folder; the fonts are not needed here.
    view.scene.reset();
    view.scene = std::make_unique<UIScene>(view.width, view.height, true, folder);
    auto* image = view.scene->AddImage("Picture", {0, 0}, {800, 400}, kWhite);
    image->SetTexture("pictures/split.tga");
    auto* broken = view.scene->AddImage("Broken", {0, 600}, {400, 200}, kRed);
    broken->SetTexture("pictures/missing.png");
    engine::LogCapture log;
    view.Draw(kBackground);
    EXPECT_TRUE(view.Near(135 - 60, 240, {0, 1, 0, 1}, 4)) << view.Describe(75, 240);
    EXPECT_TRUE(view.Near(135 + 60, 240, {0, 0, 1, 1}, 4)) << view.Describe(195, 240);
    // A picture that cannot be read: one error line naming it, the colour drawn plainly.
    EXPECT_TRUE(view.Near(135, 240 + 150, kRed)) << view.Describe(135, 390);
    view.Draw(kBackground);
    EXPECT_EQ(log.Count("pictures/missing.png"), 1);
    EXPECT_EQ(log.Count("Canvas/Broken"), 1);
    image->SetColor({1, 0, 0, 1});
    view.Draw(kBackground);
    EXPECT_TRUE(view.Near(135 - 60, 240, {0, 0, 0, 1}, 4)) << view.Describe(75, 240);
    // Keeping the picture's ratio (2 : 1) in a square leaves bands above and below.
    image->SetColor(kWhite);
    image->SetPreserveAspect(true);
    image->GetComponent<engine::ui::UIRect>()->SetSizeDelta({400, 400});
    view.Draw(kBackground);
    // 400 units at 0.25 is 100 pixels: the picture is 100 x 50, y 215..265.
    EXPECT_TRUE(view.Near(135 - 30, 240 + 20, {0, 1, 0, 1}, 4)) << view.Describe(105, 260);
    EXPECT_TRUE(view.Near(135 - 30, 240 + 30, kBackground)) << view.Describe(105, 270);
    EXPECT_TRUE(view.Near(135 + 30, 240 - 30, kBackground)) << view.Describe(165, 210);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
