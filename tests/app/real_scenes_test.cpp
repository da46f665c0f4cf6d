// The game's own scene files as a player meets them, with every component and service of the
// executable: the start menu's two level labels, the sound and haptics switches of the start menu
// and the pause panel, the pause on focus loss, and the sound cues.

#include "app/engine_setup.h"
#include "engine/audio/audio_system.h"
#include "engine/core/input.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/data/project.h"
#include "engine/data/scene_files.h"
#include "engine/math/math.h"
#include "engine/platform/haptics.h"
#include "engine/platform/preferences.h"
#include "engine/ui/text_label.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "game/driving/car_root_rotator.h"
#include "game/flow/api/level_tally.h"
#include "game/flow/api/prefs_wrapper.h"
#include "game/flow/api/sound_cues.h"
#include "game/flow/game_monitor.h"
#include "game/flow/local_storage.h"
#include "game/flow/r_scene_manager.h"
#include "game/ui/pause_menu.h"
#include "real_game_fixture.h"
#include "support/engine_harness.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::AssetsDir;
namespace fs = std::filesystem;

class RealScenesTest : public app_test::RealGameFixture {
 protected:
  void SetUp() override {
    RealGameFixture::SetUp();
    Start();
    sink = engine::Trace::AddSink([this](const std::string&, const engine::Trace::Fields& event) {
      if (event.value("kind", "") == "sound") sounds.push_back(event.value("clip", ""));
    });
  }
  void TearDown() override {
    engine::Trace::RemoveSink(sink);
    Stop();
    engine::Haptics::SetEnabled(true);
  }

  std::string TextOf(const std::string& path) const {
    engine::SceneObject* object = At(path);
    auto* label = object ? object->GetComponent<engine::ui::TextLabel>() : nullptr;
    return label ? label->Text() : "<no label at " + path + ">";
  }
  // Presses and releases the pointer on the middle of an object's rectangle, then runs frames.
  void Tap(const std::string& path) {
    engine::SceneObject* object = At(path);
    ASSERT_NE(object, nullptr) << path;
    auto* rect = object->GetComponent<engine::ui::UIRect>();
    ASSERT_NE(rect, nullptr) << path;
    engine::ui::SyncLayout(*object);
    const engine::ui::Rect screen = rect->ScreenRect();
    for (auto type : {engine::InputEvent::Type::PointerDown, engine::InputEvent::Type::PointerUp}) {
      engine::InputEvent event;
      event.type = type;
      event.position = {screen.x + screen.width * 0.5f, screen.y + screen.height * 0.5f};
      engine::Input::Feed(event);
      engine->Frame(1.0 / 60.0);
    }
  }
  bool Muted() const {
    engine::AudioSystem* audio = engine::AudioSystem::Current();
    return audio != nullptr && audio->IsMuted();
  }

  std::vector<std::string> sounds;
  int sink = 0;
  engine::Quat before{1.0f, 0.0f, 0.0f, 0.0f};
};

TEST_F(RealScenesTest, TheStartMenuShowsTheLevelOnceAndBothWritersKeepItRight) {
  struct Case {
    const char* name;
    std::vector<const char*> buttons;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"minus twice", {"Down", "Down"}, "2"},
      {"plus at the ceiling", {"Up"}, "4"},
      {"minus then plus", {"Down", "Up"}, "4"},
      {"reset", {"Reset"}, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game::PrefsWrapper::SetMaxLevelReached(4);
    game::PrefsWrapper::SetLevel(4);
    Load("StartMenuScene");
    for (const char* button : c.buttons) Tap(std::string("Canvas/Menu/") + button);
    EXPECT_EQ(TextOf("Canvas/Menu/ButtonsLevel"), c.shown);
    // StartMenuUI and StartMenuButtons both write into the one label between - and +.
    EXPECT_EQ(At("Canvas/Menu/UiLevel"), nullptr);
    int shown = 0;
    for (engine::Transform* child : At("Canvas/Menu")->GetTransform().Children()) {
      auto* label = child->GetSceneObject().GetComponent<engine::ui::TextLabel>();
      if (label != nullptr && label->Text().find(c.shown) != std::string::npos) ++shown;
    }
    EXPECT_EQ(shown, 1);
  }
}

TEST_F(RealScenesTest, TheSwitchesAreKeptAcrossRunsAndApplied) {
  Load("StartMenuScene");
  EXPECT_EQ(TextOf("Canvas/Menu/Sound/Label"), "SOUND: ON");
  EXPECT_EQ(TextOf("Canvas/Menu/Haptics/Label"), "HAPTICS: ON");
  EXPECT_FALSE(Muted());
  Tap("Canvas/Menu/Sound");
  Tap("Canvas/Menu/Haptics");
  EXPECT_EQ(TextOf("Canvas/Menu/Sound/Label"), "SOUND: OFF");
  EXPECT_EQ(TextOf("Canvas/Menu/Haptics/Label"), "HAPTICS: OFF");
  EXPECT_TRUE(Muted());
  EXPECT_FALSE(engine::Haptics::IsEnabled());
  EXPECT_EQ(engine::Haptics::Light(), 0);

  // The next run reads them back before any scene, and the pause panel shows and flips them.
  Stop();
  engine::Haptics::SetEnabled(true);
  Start();
  EXPECT_TRUE(Muted());
  EXPECT_FALSE(engine::Haptics::IsEnabled());
  game::PrefsWrapper::SetMaxLevelReached(1);
  game::PrefsWrapper::SetLevel(1);
  Load("Main");
  const std::string panel = "Canvas/UI/PauseMenu";
  EXPECT_EQ(TextOf(panel + "/Sound/Label"), "SOUND: OFF");
  app::PauseForFocusLoss();
  engine->RunFor(0.5, 1.0 / 60.0);
  Tap(panel + "/Sound");
  EXPECT_EQ(TextOf(panel + "/Sound/Label"), "SOUND: ON");
  EXPECT_FALSE(Muted());
  EXPECT_EQ(engine::Preferences::Shared().GetInt("Sound", -1), 1);
  EXPECT_EQ(engine::Preferences::Shared().GetInt("Haptics", -1), 0);
}

TEST_F(RealScenesTest, LosingFocusWhilePlayingOpensThePausePanelUntilResumed) {
  game::PrefsWrapper::SetMaxLevelReached(1);
  game::PrefsWrapper::SetLevel(1);
  Load("Main");
  game::GameMonitor* monitor = game::GameMonitor::Instance();
  ASSERT_NE(monitor, nullptr);
  auto* pause = At("Canvas/UI/PauseMenu")->GetComponent<game::PauseMenu>();
  ASSERT_NE(pause, nullptr);
  ASSERT_FALSE(pause->IsOpened());

  app::PauseForFocusLoss();
  engine->RunFor(2.0, 1.0 / 60.0);
  EXPECT_TRUE(pause->IsOpened());
  EXPECT_TRUE(monitor->IsOnPause());
  EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
  // A second loss while paused changes nothing; the player's resume ends the pause.
  app::PauseForFocusLoss();
  EXPECT_TRUE(pause->IsOpened());
  Tap("Canvas/UI/PauseMenu/Resume");
  EXPECT_FALSE(pause->IsOpened());
  EXPECT_FALSE(monitor->IsOnPause());
  EXPECT_EQ(engine::Time::TimeScale(), 1.0f);

  // Once the level is over, the result panel stays and no pause panel comes over it.
  monitor->Fail();
  app::PauseForFocusLoss();
  EXPECT_FALSE(pause->IsOpened());
  EXPECT_FALSE(monitor->IsOnPause());
}

TEST_F(RealScenesTest, TheCuesPlayTheSoundPlayersNamedSounds) {
  game::PrefsWrapper::SetMaxLevelReached(1);
  game::PrefsWrapper::SetLevel(1);
  Load("Main");
  ASSERT_EQ(sounds, std::vector<std::string>{"theme"});
  struct Case {
    game::SoundCues::Cue cue;
    const char* clip;
  };
  for (const Case& c :
       {Case{game::SoundCues::Cue::Crash, "jump"}, Case{game::SoundCues::Cue::Loss, "fail"},
        Case{game::SoundCues::Cue::Win, "win"}, Case{game::SoundCues::Cue::Pickup, "success"},
        Case{game::SoundCues::Cue::Spill, "spill"}, Case{game::SoundCues::Cue::Tube, "tube"},
        Case{game::SoundCues::Cue::Button, "click"}, Case{game::SoundCues::Cue::Fall, "fall"}}) {
    SCOPED_TRACE(c.clip);
    sounds.clear();
    game::SoundCues::Play(c.cue);
    EXPECT_EQ(sounds, std::vector<std::string>{c.clip});
  }
  // The monitor's own win and loss sound their cues.
  sounds.clear();
  game::GameMonitor::Instance()->Fail();
  EXPECT_EQ(sounds, std::vector<std::string>{"fail"});
}

TEST_F(RealScenesTest, EveryButtonOfTheMainSceneAndTheStartMenuClicksAudibly) {
  game::PrefsWrapper::SetMaxLevelReached(1);
  game::PrefsWrapper::SetLevel(1);
  Load("Main");
  sounds.clear();
  Tap("Canvas/UI/HUD/Pause");
  EXPECT_EQ(sounds, std::vector<std::string>{"click"});
  // The panel slides in (on unscaled time: the game is paused), then its button is pressed.
  engine->RunFor(0.5, 1.0 / 60.0);
  sounds.clear();
  Tap("Canvas/UI/PauseMenu/Resume");
  EXPECT_EQ(sounds, std::vector<std::string>{"click"});
  // The sound player outlives the main scene: the start menu's buttons click through it too.
  Tap("Canvas/UI/HUD/Pause");
  engine->RunFor(0.5, 1.0 / 60.0);
  Tap("Canvas/UI/PauseMenu/MainMenu");
  engine->RunFor(0.5, 1.0 / 60.0);
  ASSERT_NE(At("Canvas/Menu/Up"), nullptr);
  sounds.clear();
  Tap("Canvas/Menu/Up");
  EXPECT_EQ(sounds, std::vector<std::string>{"click"});
}

TEST_F(RealScenesTest, TheStartMenuShowsTheDiamondsGatheredOverTheWins) {
  // The data file of this test's own folder, not what an earlier test left in memory.
  game::LocalStorage::ResetForNewRun();
  game::PrefsWrapper::SetMaxLevelReached(1);
  game::PrefsWrapper::SetLevel(1);
  Load("StartMenuScene");
  EXPECT_EQ(TextOf("Canvas/Menu/Gold/Label"), "DIAMONDS 0") << "a fresh install";
  // Two won levels with 3 and 4 diamonds, as the level's tally hands them to the win.
  for (int diamonds : {3, 4}) {
    Load("Main");
    game::GameMonitor* monitor = game::GameMonitor::Instance();
    ASSERT_NE(monitor, nullptr);
    for (int i = 0; i < diamonds; ++i) game::LevelTally::AddDiamond();
    monitor->Win();
    EXPECT_EQ(TextOf("Canvas/UI/WinMenu/Diamonds"), std::to_string(diamonds) + " DIAMONDS");
  }
  Load("StartMenuScene");
  EXPECT_EQ(TextOf("Canvas/Menu/Gold/Label"), "DIAMONDS 7");
  // And the next run of the game reads it from the data file.
  Stop();
  game::LocalStorage::ResetForNewRun();
  Start();
  Load("StartMenuScene");
  EXPECT_EQ(TextOf("Canvas/Menu/Gold/Label"), "DIAMONDS 7");
}

// The car's visual root turns from its start pose to the car's heading: at a level's start, and
// after a restart, it is already there, so the cab does not spin into place.
TEST_F(RealScenesTest, TheCabStandsStillWhenALevelStartsAndRestarts) {
  game::PrefsWrapper::SetMaxLevelReached(1);
  game::PrefsWrapper::SetLevel(1);
  auto largestTurn = [this](const char* when) {
    SCOPED_TRACE(when);
    float largest = 0.0f;
    game::CarRootRotator* root = nullptr;
    for (int frame = 0; frame < 40; ++frame) {
      engine->Frame(1.0 / 60.0);
      auto* found = engine->FindObjectOfType<game::CarRootRotator>();
      if (found == nullptr) continue;
      if (found == root) {
        largest = std::max(largest, engine::math::Angle(before, found->GetTransform().Rotation()));
      }
      root = found;
      before = root->GetTransform().Rotation();
    }
    EXPECT_NE(root, nullptr);
    return largest;
  };
  ASSERT_TRUE(engine::SceneManager::LoadScene("Main", engine::LoadSceneMode::Single));
  EXPECT_LT(largestTurn("first start"), 1.0f);
  game::RSceneManager* flow = game::RSceneManager::Instance();
  ASSERT_NE(flow, nullptr);
  flow->ReloadGame();
  EXPECT_LT(largestTurn("restart"), 1.0f);
}

}  // namespace
