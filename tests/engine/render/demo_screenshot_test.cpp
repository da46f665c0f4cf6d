#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/demo_components.h"
#include "app/headless_runner.h"
#include "app/window_runner.h"
#include "engine/render/gl.h"
#include "engine/render/render_system.h"
#include "support/engine_harness.h"
#include "support/test_files.h"

namespace {

// One colour sample copied out of the decoded image, so it stays valid after the image is freed.
struct Pixel {
  int r, g, b;
};

// The demo scene, run headless with the offscreen renderer attached, as `--headless
// --screenshot` does.
TEST(DemoScreenshot, AHeadlessRunWritesAPictureOfTheDemoSceneWithoutADisplay) {
  // No display is needed or used: the offscreen driver renders through EGL.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  app::RegisterDemoComponents();
  const char* assets = std::getenv("CARGOROAD_ASSETS");
  ASSERT_NE(assets, nullptr);
  // A folder of its own: the run locks its data folder, so runs beside it must not share one.
  testing_support::TempDir temp("cargoroad-demo-shot");
  const std::filesystem::path& dir = temp.Path();
  std::string path = (dir / "demo.png").string();

  app::RunOptions options;
  options.scene = "Demo";
  options.assetsDir = assets;
  options.dataDir = dir.string();
  options.seconds = 1.05;
  options.screenWidth = 270;
  options.screenHeight = 480;
  options.attachRenderer = [&](engine::Engine& engine) {
    return app::AttachOffscreenRenderer(engine, 270, 480, path, 1.0);
  };
  ASSERT_EQ(app::RunHeadless(options), 0);
  ASSERT_TRUE(std::filesystem::exists(path));

  int width = 0, height = 0, channels = 0;
  unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 3);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(width, 270);
  EXPECT_EQ(height, 480);
  // PNG rows run from the top.
  auto at = [&](int x, int yFromTop) {
    const unsigned char* p = data + (static_cast<size_t>(yFromTop) * width + x) * 3;
    return Pixel{p[0], p[1], p[2]};
  };
  Pixel sky = at(width / 2, 4);
  Pixel road = at(width / 2 + 40, height - 10);  // beside the car, on the asphalt
  Pixel grass = at(6, height / 2 + 40);
  stbi_image_free(data);
  EXPECT_GT(sky.b, sky.r) << "sky at the top";
  EXPECT_GT(sky.b, 180);
  EXPECT_NEAR(road.r, road.g, 20) << "grey road under the car";
  EXPECT_GT(road.b, road.r);
  EXPECT_LT(road.r, 140);
  EXPECT_GT(grass.g, grass.r + 40) << "green ground at the side";
  EXPECT_GT(grass.g, grass.b + 40);
}

TEST(DemoScreenshot, TheWindowRunnerRunsTheDemoAndClosesOnceItHasItsPicture) {
  // SDL's offscreen driver stands in for the display; the runner's own code path is unchanged.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  app::RegisterDemoComponents();
  const char* assets = std::getenv("CARGOROAD_ASSETS");
  ASSERT_NE(assets, nullptr);
  testing_support::TempDir temp("cargoroad-window-demo");
  const std::string folder = temp.Path().string() + "/";
  std::string path = folder + "window_demo.png";
  app::WindowOptions options;
  options.run.scene = "Demo";
  options.run.assetsDir = assets;
  options.run.dataDir = temp.Path().string();
  options.width = 180;
  options.height = 320;
  options.screenshot = path;
  options.screenshotAt = 0.2;
  // A scripted press and the trace work in the window too.
  std::string input = folder + "window_input.json";
  std::string tracePath = folder + "window_trace.jsonl";
  {
    std::ofstream script(input);
    script << R"([{"t": 0.05, "type": "pointer_down", "x": 90, "y": 100},
                  {"t": 0.1, "type": "pointer_up", "x": 90, "y": 100}])";
  }
  options.run.inputFile = input;
  options.run.traceFile = tracePath;
  // A system added by the hook draws after the scene: it sees the renderer's frame begun.
  struct AfterScene : engine::EngineSystem {
    int* calls;
    int* afterRenderer;
    void Render() override {
      ++*calls;
      auto* render = engine::FindSystem<engine::render::RenderSystem>();
      GLint program = -1;
      glGetIntegerv(GL_CURRENT_PROGRAM, &program);
      // The renderer left its plain state: no program bound and the depth test off.
      if (render != nullptr && program == 0 && !glIsEnabled(GL_DEPTH_TEST)) ++*afterRenderer;
    }
  };
  int calls = 0;
  int afterRenderer = 0;
  int hooks = 0;
  options.installServices = [&](engine::Engine& engine) {
    ++hooks;
    auto system = std::make_unique<AfterScene>();
    system->calls = &calls;
    system->afterRenderer = &afterRenderer;
    testing_support::AddSystem(engine, std::move(system));
  };
  EXPECT_EQ(app::RunWindowed(options), 0);
  EXPECT_EQ(hooks, 1);
  EXPECT_GT(calls, 0);
  EXPECT_EQ(afterRenderer, calls);
  unsetenv("SDL_VIDEODRIVER");
  std::ifstream trace(tracePath);
  std::string text((std::istreambuf_iterator<char>(trace)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("pointer down at 90 100"), std::string::npos) << text;
  EXPECT_NE(text.find("\"kind\":\"screenshot\""), std::string::npos) << text;
  int width = 0, height = 0, channels = 0;
  ASSERT_TRUE(stbi_info(path.c_str(), &width, &height, &channels)) << path;
  EXPECT_EQ(width, 180);
  EXPECT_EQ(height, 320);
}

TEST(DemoScreenshot, ARendererThatCannotWriteItsPictureFailsTheRun) {
  app::RegisterDemoComponents();
  const char* assets = std::getenv("CARGOROAD_ASSETS");
  ASSERT_NE(assets, nullptr);
  app::RunOptions options;
  options.scene = "Demo";
  options.assetsDir = assets;
  testing_support::TempDir temp("cargoroad-demo-unwritable");
  options.dataDir = temp.Path().string();
  options.seconds = 0.1;
  std::string path = (temp.Path() / "missing_folder" / "demo.png").string();
  options.attachRenderer = [&](engine::Engine& engine) {
    return app::AttachOffscreenRenderer(engine, 64, 64, path, 0.0);
  };
  EXPECT_EQ(app::RunHeadless(options), 1);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(DemoScreenshot, AHookThatCannotStartEndsTheRunBeforeTheScene) {
  app::RegisterDemoComponents();
  const char* assets = std::getenv("CARGOROAD_ASSETS");
  ASSERT_NE(assets, nullptr);
  app::RunOptions options;
  options.scene = "Demo";
  options.assetsDir = assets;
  testing_support::TempDir temp("cargoroad-demo-hook");
  options.dataDir = temp.Path().string();
  options.seconds = 0.1;
  options.attachRenderer = [](engine::Engine&) { return std::shared_ptr<void>(); };
  EXPECT_EQ(app::RunHeadless(options), 1);
}

}  // namespace
