// The interface's confetti of a won level, rendered through Mesa as the headless screenshot does:
// its paper lies over the win panel and the dimmed background in its own, undimmed colours.

#include "app/engine_setup.h"
#include "app/headless_runner.h"
#include "app/window_runner.h"
#include "game/ui/panel_confetti.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 540;
constexpr int kHeight = 960;

// Pixels of the rectangle (from the top left) whose colour is one of the confetti's own, within
// a small tolerance for the edges' blending.
int ConfettiPixels(const fs::path& png, int left, int top, int right, int bottom) {
  int width = 0;
  int height = 0;
  int channels = 0;
  unsigned char* data = stbi_load(png.string().c_str(), &width, &height, &channels, 3);
  if (data == nullptr) return -1;
  int count = 0;
  for (int y = top; y < bottom && y < height; ++y) {
    for (int x = left; x < right && x < width; ++x) {
      const unsigned char* p = data + (static_cast<size_t>(y) * width + x) * 3;
      for (const engine::Color& color : game::PanelConfetti::Palette()) {
        if (std::abs(p[0] - static_cast<int>(std::lround(color.r * 255))) <= 6 &&
            std::abs(p[1] - static_cast<int>(std::lround(color.g * 255))) <= 6 &&
            std::abs(p[2] - static_cast<int>(std::lround(color.b * 255))) <= 6) {
          ++count;
          break;
        }
      }
    }
  }
  stbi_image_free(data);
  return count;
}

class PanelConfettiRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    app::RegisterAllComponents();
    // A folder of its own: the runs lock their data folders, so runs beside it must not share.
    temp = std::make_unique<testing_support::TempDir>("cargoroad-panel-confetti");
    dir = temp->Path();
  }
  void TearDown() override { temp.reset(); }

  // Level 1 from the main scene, pictured at seconds; with win, the developer's W key wins it at
  // 2 s (headless runs are the developer's).
  fs::path Picture(const std::string& name, bool win, double seconds) {
    const fs::path input = dir / (name + ".json");
    std::ofstream(input) << (win ? R"([{"t": 2.0, "type": "key_down", "key": "W"},
                                       {"t": 2.05, "type": "key_up", "key": "W"}])"
                                 : "[]");
    const fs::path png = dir / (name + ".png");
    app::RunOptions options;
    options.scene = "Main";
    options.level = 1;
    options.assetsDir = testing_support::AssetsDir();
    options.dataDir = (dir / (name + "-data")).string();
    options.inputFile = input.string();
    options.seconds = seconds + 0.05;
    options.screenWidth = kWidth;
    options.screenHeight = kHeight;
    const std::string path = png.string();
    options.attachRenderer = [path, seconds](engine::Engine& engine) {
      return app::AttachOffscreenRenderer(engine, kWidth, kHeight, path, seconds);
    };
    EXPECT_EQ(app::RunHeadless(options), 0);
    EXPECT_TRUE(fs::exists(png));
    return png;
  }

  std::unique_ptr<testing_support::TempDir> temp;
  fs::path dir;
};

TEST_F(PanelConfettiRenderTest, TheConfettiIsDrawnOverTheWinPanelAndItsDim) {
  // The win panel covers 880x1000 of the 1080x1920 canvas at its centre: here 440x500.
  const int left = (kWidth - 440) / 2;
  const int top = (kHeight - 500) / 2;
  const fs::path won = Picture("won", true, 2.8);
  const int overPanel = ConfettiPixels(won, left, top, left + 440, top + 500);
  const int overAll = ConfettiPixels(won, 0, 0, kWidth, kHeight);
  EXPECT_GT(overPanel, 150) << "pieces in their own colours on the panel";
  EXPECT_GT(overAll, overPanel + 150) << "and over the dim around it";

  // Without a win the level itself shows none of these colours: the count above is the paper.
  const fs::path playing = Picture("playing", false, 2.8);
  EXPECT_LT(ConfettiPixels(playing, 0, 0, kWidth, kHeight), 40);

  // Once the burst is over, the paper is gone.
  const fs::path later = Picture("later", true, 5.2);
  EXPECT_LT(ConfettiPixels(later, 0, 0, kWidth, kHeight), 40);
}

}  // namespace
