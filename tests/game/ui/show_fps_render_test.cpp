// The developer overlay drawn for real: an offscreen frame through Mesa shows the dark blue text
// in the top-left band, and nothing of it below.

#include "engine/core/input.h"
#include "engine/render/camera.h"
#include "engine/render/gl_context.h"
#include "engine/render/render_components.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_system.h"
#include "game/ui/show_fps.h"
#include "game_ui_fixture.h"
#include "support/engine_harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Pixels are packed with red in the top byte, then green, then blue; the lowest byte is ignored.
// The overlay's colour is (0, 0, 0.5), so blue is tested around 128: 0x000080FF passes, while the
// white background 0xFFFFFFFF fails on red. The tolerance of 40 absorbs rounding but drops the
// paler pixels at the edges of glyphs.
bool NearDarkBlue(uint32_t pixel) {
  const int r = static_cast<int>(pixel >> 24);
  const int g = static_cast<int>((pixel >> 16) & 255u);
  const int b = static_cast<int>((pixel >> 8) & 255u);
  return r < 40 && g < 40 && std::abs(b - 128) < 40;
}

TEST(ShowFPSRender, TheOverlayTextIsDrawnInTheTopLeftBand) {
  engine::render::RegisterRenderComponents();
  engine::render::GlContextSettings settings;
  settings.offscreen = true;
  settings.width = 360;
  settings.height = 640;
  settings.vsync = false;
  auto context = engine::render::GlContext::Create(settings);
  ASSERT_TRUE(context) << context.Error();
  // The drawable size can differ from the size asked for, so the screen, the band and the pixel
  // loops all use these two numbers.
  const int width = context.Value()->DrawableWidth();
  const int height = context.Value()->DrawableHeight();
  // The posted values are static and outlive an engine, so they are cleared both before and after
  // the run.
  game::ShowFPS::ClearCustomValues();
  {
    engine::EngineSettings engineSettings;
    engineSettings.screenWidth = width;
    engineSettings.screenHeight = height;
    testing_support::EngineHarness engine(engineSettings);
    engine::Screen::SetSize(width, height);
    auto render = engine::render::Install(engine.Get(), *context.Value());
    ASSERT_TRUE(render) << render.Error();
    render.Value()->SetPresent(false);
    engine::ui::UISettings ui;
    ui.assetsDir = ui_game_testing::AssetsDir();
    engine::ui::Install(engine.Get(), ui);

    engine::SceneObject* cameraObject = engine.CreateObject("Camera");
    auto* camera = cameraObject->AddComponent<engine::render::Camera>();
    camera->clearMode = engine::render::Camera::ClearMode::SolidColor;
    // On a plain white frame a dark blue pixel can come only from the overlay's text.
    camera->backgroundColor = {1, 1, 1, 1};
    cameraObject->AddComponent<engine::render::RenderSettings>()->fog = false;
    engine.CreateObject("Overlay")->AddComponent<game::ShowFPS>();
    // Values make the text longer than its band: the lines below overflow the rectangle.
    game::ShowFPS::AddOrReplaceValue("Scene", "Level1", 100.0f);

    engine.RunFor(0.5, 1.0 / 60.0);
    // This only asks for a capture; the next frame fills it, so a frame has to run before
    // LastCapture is read.
    render.Value()->CaptureNextFrame();
    engine.Frame(1.0 / 60.0);
    const auto& shot = render.Value()->LastCapture();
    ASSERT_EQ(shot.width, width);
    // Two percent of the height in integer arithmetic, as the overlay sizes its rectangle: 640
    // gives 1280 / 100 = 12 rows.
    const int band = (height * 2) / 100;
    int inBand = 0;
    int rightHalf = 0;
    int farBelow = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (!NearDarkBlue(shot.PixelAt(x, y))) continue;
        // Captured rows count from the bottom; the band is at the top.
        const int fromTop = height - 1 - y;
        if (fromTop < band) ++inBand;
        if (fromTop < band && x > width / 2) ++rightHalf;
        // Rows from one to four bands down are left uncounted, since the overflowing second line
        // may land there. With a band of 12 that is rows 12 to 48.
        if (fromTop > band * 4) ++farBelow;
      }
    }
    EXPECT_GT(inBand, 20) << "the frame-time line is drawn at the top";
    EXPECT_EQ(rightHalf, 0) << "the text starts at the left edge and is short";
    EXPECT_EQ(farBelow, 0);
  }
  game::ShowFPS::ClearCustomValues();
}

}  // namespace
