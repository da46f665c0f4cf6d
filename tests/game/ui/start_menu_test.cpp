/*
 * Drives the start menu's level buttons and compares three things: the level in the store, the
 * level read back through PrefsWrapper and the text on the label. A button writes its step to the
 * store unchecked against the ceiling, and the label then shows what is read back, kept between 1
 * and the highest level reached. The store and the label may therefore differ by design. Scenes
 * are loaded after the preferences are set, because the labels take their text when the menu
 * starts.
 */
#include "game/ui/start_menu_buttons.h"
#include "game/ui/start_menu_ui.h"
#include "game_ui_fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using ui_game_testing::GameUITest;

const char* const kMenu = "Canvas/Menu";

class StartMenuTest : public GameUITest {
 protected:
  game::StartMenuButtons& Buttons() const { return *Get<game::StartMenuButtons>(kMenu); }
  std::string Label() const { return TextOf("Canvas/Menu/ButtonsLevel"); }
  // Reads the raw preference past PrefsWrapper, so a value outside the allowed range is seen as
  // stored. The default of -99 is no level, which makes a key that was never written stand out.
  int Stored() const { return engine::Preferences::Shared().GetInt("Level", -99); }
};

TEST_F(StartMenuTest, AFreshInstallShowsLevel1) {
  Load("StartMenuScene");
  EXPECT_EQ(Label(), "1");
  EXPECT_EQ(TextOf("Canvas/Menu/UiLevel"), "1");
}

TEST_F(StartMenuTest, LevelButtonsShowTheLevelReadBackNotTheOneWritten) {
  struct Case {
    const char* name;
    int max;
    int level;
    const char* button;
    int stored;
    const char* shown;
  };
  // With a ceiling of 7, Up at 7 stores 8 but shows 7; Down at 1 stores 0 but shows 1. The ceiling
  // itself must come through each button unchanged, Reset included.
  const std::vector<Case> cases = {
      {"increase below the ceiling", 7, 5, "Up", 6, "6"},
      {"increase at the ceiling", 7, 7, "Up", 8, "7"},
      // The step saturates: one more than the largest level would wrap to a negative level.
      {"increase at the largest level", std::numeric_limits<int>::max(),
       std::numeric_limits<int>::max(), "Up", std::numeric_limits<int>::max(), "2147483647"},
      {"decrease above 1", 7, 4, "Down", 3, "3"},
      {"decrease at 1", 5, 1, "Down", 0, "1"},
      {"reset", 6, 4, "Reset", 1, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game::PrefsWrapper::SetMaxLevelReached(c.max);
    game::PrefsWrapper::SetLevel(c.level);
    Load("StartMenuScene");
    EXPECT_EQ(Label(), std::to_string(c.level));
    EXPECT_EQ(TextOf("Canvas/Menu/UiLevel"), std::to_string(c.level));
    Tap(std::string(kMenu) + "/" + c.button);
    EXPECT_EQ(Stored(), c.stored);
    EXPECT_EQ(Label(), c.shown);
    EXPECT_EQ(game::PrefsWrapper::MaxLevelReached(), c.max);
  }
}

TEST_F(StartMenuTest, AfterResetTheLevelClimbsBackToTheCeilingAndStops) {
  game::PrefsWrapper::SetMaxLevelReached(4);
  game::PrefsWrapper::SetLevel(3);
  Load("StartMenuScene");
  Buttons().ResetProgress();
  EXPECT_EQ(Label(), "1");
  std::vector<std::string> shown;
  // Starting from 1 with a ceiling of 4, three steps give 2, 3 and 4. The last two still write a
  // larger number, which reads back as 4.
  for (int i = 0; i < 5; ++i) {
    Buttons().IncreaseLevel();
    shown.push_back(Label());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"2", "3", "4", "4", "4"}));
  EXPECT_EQ(game::PrefsWrapper::MaxLevelReached(), 4);
}

TEST_F(StartMenuTest, PlayLoadsTheMainSceneAtTheLevelTheLabelShows) {
  game::PrefsWrapper::SetMaxLevelReached(5);
  game::PrefsWrapper::SetLevel(2);
  Load("StartMenuScene");
  Tap("Canvas/Menu/Up");
  Tap("Canvas/Menu/Up");
  // The label is kept now because the start menu is unloaded by the time the HUD's text is
  // compared with it.
  const std::string shown = Label();
  EXPECT_EQ(shown, "4");
  Tap("Canvas/Menu/Play");
  // The new scene becomes the active one during the frame after the tap.
  Frame();
  ASSERT_NE(engine::SceneManager::ActiveScene(), nullptr);
  EXPECT_EQ(engine::SceneManager::ActiveScene()->Name(), "Main");
  EXPECT_FALSE(engine::SceneManager::GetSceneByName("StartMenuScene").isLoaded);
  EXPECT_EQ(TextOf("Canvas/UI/HUD/Level"), shown);
}

TEST_F(StartMenuTest, WithoutALabelTheStartIsQuietAndTheButtonsReportIt) {
  WriteScene("Bare", R"({"objects": [{"name": "Menu", "components": [
    {"type": "StartMenuButtons"}, {"type": "StartMenuUI"}]}]})");
  // The capture has to start before the load to catch what the components log when they start.
  engine::LogCapture log;
  Load("Bare");
  auto* buttons = engine->Find("Menu")->GetComponent<game::StartMenuButtons>();
  // Only the label-less StartMenuUI complains at start.
  EXPECT_EQ(log.ErrorCount(), 1);
  buttons->IncreaseLevel();
  EXPECT_EQ(log.ErrorCount(), 2);
  // The store still took the step: 1 read back, plus one.
  EXPECT_EQ(Stored(), 2);
}

}  // namespace
