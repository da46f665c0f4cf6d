/*
 * Checks the monitor's play state (won, lost, paused, playing) and what follows from it: the
 * result panels, the stored level counters, the level_finish report and the change of level
 * scenes. A typical test stores the counters, loads the main scene from JSON text, drives the
 * monitor through calls, keys or panel buttons, and reads the result back from trace events,
 * preferences and the log. State, panels and readable counters change at once, but the report goes
 * out a frame later, so tests step the engine before they look for it. Trace captures keep growing
 * within a test, even when the main scene is loaded again.
 */
#include "flow_fixture.h"

#include "engine/base/profile.h"
#include "engine/core/input.h"
#include "engine/core/time.h"
#include "engine/ui/ui_system.h"
#include "game/flow/game_monitor.h"
#include "game/flow/r_scene_manager.h"
#include "game/ui/fail_menu.h"
#include "game/ui/game_ui_components.h"
#include "game/ui/win_menu.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace flow_test {
namespace {

using game::GameMonitor;

// The main scene with the real monitor, scene flow and menu controller with its two result
// panels; the panels have no rectangle, so they open and close without sliding.
const char* kMainScene = R"({"objects": [
  {"name": "Monitor", "components": [{"type": "GameMonitor", "DEBUG_MODE": true,
    "_sceneManager": {"ref": "flow", "component": "RSceneManager"},
    "_ui": {"ref": "ui", "component": "UIcontroller"},
    "_uiEffects": {"ref": "effects", "component": "UIeffects"}}]},
  {"name": "Flow", "id": "flow", "components": [
    {"type": "LevelSystem", "groups": [{"lowerRange": 9, "upperRange": 999,
      "randomSelection": true, "levels": [{"level": "Level3", "probability": 1}]}]},
    {"type": "RSceneManager", "_randomLevelSelector": {"ref": "flow", "component": "LevelSystem"}}]},
  {"name": "UI", "id": "ui", "components": [{"type": "UIcontroller"}], "children": [
    {"name": "Win", "components": [{"type": "WinMenu", "_levelText": {"ref": "text", "component": "TextLabel"}}],
     "children": [{"name": "LevelText", "id": "text", "components": [{"type": "TextLabel"}]}]},
    {"name": "Fail", "components": [{"type": "FailMenu"}]}]},
  {"name": "Effects", "id": "effects", "components": [{"type": "UIeffects"}]}
]})";

class GameMonitorTest : public FlowFixture {
 protected:
  // The base SetUp comes first because it creates the engine that the UI is installed into. The
  // component types have to be registered before a test loads the main scene, whose text names
  // them.
  void SetUp() override {
    FlowFixture::SetUp();
    engine::ui::Install(engine->Get());
    engine::ui::RegisterUIComponents();
    game::RegisterGameUIComponents();
    // Level1 to Level9 exist as scenes. A counter of 10 falls into the selector's range of 9 to
    // 999, whose single entry leads to Level3.
    for (int i = 1; i <= 9; ++i) scenes.AddLevel("Level" + std::to_string(i));
    scenes.texts["Main"] = kMainScene;
  }

  // Returns the state events since the start of the test, not since the last load; a caller that
  // loads the main scene several times has to skip the earlier ones.
  std::vector<std::string> States() const {
    std::vector<std::string> states;
    for (const auto& event : trace.OfKind("state")) states.push_back(event["state"]);
    return states;
  }
  // Counts openings and leaves out other panel actions, so a panel that was opened and then
  // replaced still counts as 1.
  int PanelOpens(const std::string& panel) const {
    int opens = 0;
    for (const auto& event : trace.OfKind("panel")) {
      if (event["panel"] == panel && event["action"] == "open") ++opens;
    }
    return opens;
  }
  std::vector<std::string> FinishResults() const {
    std::vector<std::string> results;
    for (const auto& event : AnalyticsEvents("level_finish")) {
      results.push_back(event["params"]["result"]);
    }
    return results;
  }
  // Feeds the key's down and up events together; they have no effect until the next frame, so a
  // Step has to follow.
  static void Press(engine::Key key) {
    engine::Input::Feed({engine::InputEvent::Type::KeyDown, engine::Vec2(0.0f), key});
    engine::Input::Feed({engine::InputEvent::Type::KeyUp, engine::Vec2(0.0f), key});
  }
};

TEST_F(GameMonitorTest, CallsMoveThePlayStateAsTheTableSays) {
  // The three flags are the final values after the last call, while states, panel counts and
  // reports cover just what this row's calls added.
  struct Case {
    std::vector<std::string> calls;
    bool ended;
    bool winned;
    bool paused;
    std::vector<std::string> states;
    int winPanels;
    int failPanels;
    std::vector<std::string> reports;
  };
  const std::vector<Case> cases = {
      {{"Win"}, true, true, false, {"won"}, 1, 0, {"win"}},
      {{"Fail"}, true, false, false, {"lost"}, 0, 1, {"lose"}},
      // A loss after a win changes nothing.
      {{"Win", "Fail"}, true, true, false, {"won"}, 1, 0, {"win"}},
      // A win after a loss replaces the fail panel and sends a second report.
      {{"Fail", "Win"}, true, true, false, {"lost", "won"}, 1, 1, {"lose", "win"}},
      {{"Fail", "Fail"}, true, false, false, {"lost"}, 0, 1, {"lose"}},
      // Win looks at no flag.
      {{"Win", "Win"}, true, true, false, {"won", "won"}, 2, 0, {"win", "win"}},
      {{"Win", "Reload"}, false, false, false, {"won", "playing"}, 1, 0, {"win"}},
      {{"Fail", "Reload", "Fail"},
       true,
       false,
       false,
       {"lost", "playing", "lost"},
       0,
       2,
       {"lose", "lose"}},
      {{"Pause"}, false, false, true, {"paused"}, 0, 0, {}},
      {{"Pause", "UnPause"}, false, false, false, {"paused", "playing"}, 0, 0, {}},
      {{"Fail", "Pause", "UnPause"},
       true,
       false,
       false,
       {"lost", "paused", "lost"},
       0,
       1,
       {"lose"}},
      {{"Pause", "Reload"}, false, false, false, {"paused", "playing"}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& call : c.calls) label += call + " ";
    SCOPED_TRACE(label);
    // An earlier row's win has raised the counters, so each row starts again from level 1.
    SetCounters(1, 1);
    GameMonitor& monitor = StartMain();
    // Taken after the load and before the calls, so that events of earlier rows can be subtracted.
    // With 3 states recorded so far and 2 new ones, the slice below starts at index 3.
    const size_t statesBefore = States().size();
    const int winBefore = PanelOpens("WinMenu");
    const int failBefore = PanelOpens("FailMenu");
    const size_t reportsBefore = FinishResults().size();
    // Every call in the same frame.
    for (const std::string& call : c.calls) {
      // A name that matches none of these calls nothing and raises no error, so a new kind of call
      // needs its own line here.
      if (call == "Win") monitor.Win();
      if (call == "Fail") monitor.Fail();
      if (call == "Pause") monitor.Pause();
      if (call == "UnPause") monitor.UnPause();
      if (call == "Reload") monitor.Reload();
    }
    EXPECT_EQ(monitor.IsGameEnded(), c.ended);
    EXPECT_EQ(monitor.IsGameWinned(), c.winned);
    EXPECT_EQ(monitor.IsOnPause(), c.paused);
    const std::vector<std::string> states = States();
    EXPECT_EQ(
        std::vector<std::string>(states.begin() + static_cast<long>(statesBefore), states.end()),
        c.states);
    EXPECT_EQ(PanelOpens("WinMenu") - winBefore, c.winPanels);
    EXPECT_EQ(PanelOpens("FailMenu") - failBefore, c.failPanels);
    // The reports are sent by a routine in a later frame, so they are read after these steps and
    // not together with the flags above.
    Step(2);
    const std::vector<std::string> reports = FinishResults();
    EXPECT_EQ(
        std::vector<std::string>(reports.begin() + static_cast<long>(reportsBefore), reports.end()),
        c.reports);
    // Rows such as Pause followed by Reload end with time scale 0; it is put back here so that the
    // next row does not begin with it.
    engine::Time::SetTimeScale(1.0f);
  }
}

TEST_F(GameMonitorTest, AWinMovesTheLevelOnAndKeepsTheHighestLevelReached) {
  // storedLevel and storedMax are the raw preference values, readLevel is what the wrapper
  // returns. For level 9 with a ceiling of 5, the level played is 5, so the win stores 6 and 6.
  struct Case {
    int level;
    int maxLevel;
    int storedLevel;
    int storedMax;
    int readLevel;
  };
  const Case cases[] = {
      {1, 1, 2, 2, 2},  // a fresh player
      {3, 3, 4, 4, 4},  //
      // An old level won again: the ceiling is the highest level reached and stays.
      {2, 5, 3, 5, 3},
      {4, 5, 5, 5, 5},
      // A stored level above the ceiling is played (and won) as the ceiling: 5, so 6 comes next.
      {9, 5, 6, 6, 6},
      // Counters of 0: level 1 is played, so level 2 is reached.
      {0, 0, 2, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " of " + std::to_string(c.maxLevel));
    SetCounters(c.level, c.maxLevel);
    StartMain().Win();
    engine::Preferences& prefs = engine::Preferences::Shared();
    // The fallback of -100 is no possible result here, so a key that was not written shows up as a
    // failure.
    EXPECT_EQ(prefs.GetInt("Level", -100), c.storedLevel);
    EXPECT_EQ(prefs.GetInt("MaxLevelReached", -100), c.storedMax);
    EXPECT_EQ(game::PrefsWrapper::Level(), c.readLevel);
  }
}

TEST_F(GameMonitorTest, WinningOldLevelsAgainUnlocksNoLevelNeverReached) {
  // Stepped back from 3 to 1 in the start menu, then won 1 to 9 in a row: 10 is the highest
  // level reached, and the menu's increase stops there.
  SetCounters(1, 3);
  // The ceiling stays at 3 for the first two wins and then follows the level: winning 2 gives
  // level 3 and ceiling 3, winning 3 gives 4 and 4, winning 9 gives 10 and 10.
  for (int won = 1; won <= 9; ++won) {
    SCOPED_TRACE("win of level " + std::to_string(won));
    GameMonitor& monitor = StartMain();
    ASSERT_EQ(game::PrefsWrapper::Level(), won);
    monitor.Win();
    EXPECT_EQ(game::PrefsWrapper::Level(), won + 1);
    EXPECT_EQ(game::PrefsWrapper::MaxLevelReached(), std::max(3, won + 1));
  }
  // Asks for 15, but the level reads back as 10, the highest level reached.
  game::PrefsWrapper::SetLevel(game::PrefsWrapper::Level() + 5);
  EXPECT_EQ(game::PrefsWrapper::Level(), 10);
}

// What another run would read from the preferences file now, once the writer is done.
std::pair<int, int> StoredCounters() {
  engine::Preferences& shared = engine::Preferences::Shared();
  EXPECT_TRUE(shared.Flush());
  // A second Preferences object on the same file sees just what has reached the disk, not the
  // shared object's values in memory. Flush reports success even while a win's counters are being
  // held back.
  engine::Preferences file(shared.FilePath());
  return {file.GetInt("Level", -1), file.GetInt("MaxLevelReached", -1)};
}

TEST_F(GameMonitorTest, AWinsCountersReachTheDiskTogetherAndOnlyAfterItsReport) {
  SetCounters(3, 3);
  GameMonitor& monitor = StartMain();
  monitor.Win();
  // Read at once, held back from the disk until the report is queued.
  EXPECT_EQ(game::PrefsWrapper::Level(), 4);
  // Memory already says 4 while the file still holds 3 and 3. The frame below queues the report
  // and ends the hold, and then both counters appear in the file together.
  EXPECT_EQ(StoredCounters(), std::make_pair(3, 3));
  Step();
  ASSERT_EQ(AnalyticsEvents("level_finish").size(), 1u);
  EXPECT_EQ(StoredCounters(), std::make_pair(4, 4));
}

TEST_F(GameMonitorTest, AWinWhoseReportNeverRunsStillSavesItsCounters) {
  SetCounters(5, 5);
  StartMain().Win();
  // The main scene goes before the report's frame: the routine ends with it.
  scenes.AddLevel("Elsewhere");
  ASSERT_TRUE(engine::SceneManager::LoadScene("Elsewhere"));
  Step(2);
  EXPECT_EQ(AnalyticsEvents("level_finish").size(), 0u);
  // The hold has to end with the routine even when the report was not sent; otherwise the file
  // would still say 5 and 5.
  EXPECT_EQ(StoredCounters(), std::make_pair(6, 6));
}

TEST_F(GameMonitorTest, TheFirstFrameSetsTimeScaleOneAndLogsTheLevel) {
  SetCounters(3, 7);
  engine->Frame(1.0 / 60.0);
  // Leaves the scale at 0 on purpose, so that the 1 checked below must come from the monitor's
  // start.
  engine::Time::SetTimeScale(0.0f);
  StartMain();
  EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
  EXPECT_EQ(log.Count("CURRENT LEVEL: 3"), 1);
}

TEST_F(GameMonitorTest, SpaceResetsTheLevelAndWWins) {
  SetCounters(7, 7);
  GameMonitor& monitor = StartMain();
  // The shortcuts work here because the scene sets DEBUG_MODE and the Developer profile is active.
  // Space puts the level back to 1 without touching the ceiling or ending the game.
  Press(engine::Key::Space);
  Step();
  EXPECT_EQ(game::PrefsWrapper::Level(), 1);
  EXPECT_EQ(game::PrefsWrapper::MaxLevelReached(), 7);
  EXPECT_EQ(log.Count("Level prefs reloaded, now current level is: 1"), 1);
  EXPECT_FALSE(monitor.IsGameEnded());
  Press(engine::Key::W);
  Step();
  EXPECT_TRUE(monitor.IsGameWinned());
  EXPECT_EQ(game::PrefsWrapper::Level(), 2);
  // Level 1 won again: 7 stays the highest level reached.
  EXPECT_EQ(game::PrefsWrapper::MaxLevelReached(), 7);
  EXPECT_EQ(PanelOpens("WinMenu"), 1);
}

TEST_F(GameMonitorTest, APlayersSpaceAndWDoNothing) {
  SetCounters(7, 7);
  GameMonitor& monitor = StartMain();
  // The profile changes after the monitor has started, so the keys must be judged by the profile
  // in force when they are pressed. DEBUG_MODE is still true in this scene and is not enough by
  // itself.
  engine::SetProfile(engine::Profile::Player);
  Press(engine::Key::Space);
  Step();
  Press(engine::Key::W);
  Step();
  // The profile is global, so it is put back before the checks.
  engine::SetProfile(engine::Profile::Developer);
  EXPECT_EQ(game::PrefsWrapper::Level(), 7);
  EXPECT_EQ(game::PrefsWrapper::MaxLevelReached(), 7);
  EXPECT_FALSE(monitor.IsGameEnded());
  EXPECT_EQ(PanelOpens("WinMenu"), 0);
  EXPECT_EQ(log.Count("Level prefs reloaded"), 0);
}

TEST_F(GameMonitorTest, AWinAtTheTopOfTheRangeKeepsTheCountersThere) {
  // Adding 1 to the largest int would overflow, which is undefined for signed numbers, so the win
  // has to leave both counters as they are.
  const int top = std::numeric_limits<int>::max();
  SetCounters(top, top);
  StartMain().Win();
  engine::Preferences& prefs = engine::Preferences::Shared();
  EXPECT_EQ(prefs.GetInt("Level", -100), top);
  EXPECT_EQ(prefs.GetInt("MaxLevelReached", -100), top);
  EXPECT_EQ(game::PrefsWrapper::Level(), top);
  // One below the top still counts up to it.
  SetCounters(top - 1, top - 1);
  StartMain().Win();
  EXPECT_EQ(prefs.GetInt("Level", -100), top);
  EXPECT_EQ(prefs.GetInt("MaxLevelReached", -100), top);
}

TEST_F(GameMonitorTest, PlayTimeLeavesOutThePause) {
  GameMonitor& monitor = StartMain();
  // Reload sets the play time to 0, so the frames used for loading do not count towards the 20 s.
  monitor.Reload();
  engine->RunFor(10.0);
  monitor.Pause();
  EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
  engine->RunFor(5.0);
  monitor.UnPause();
  EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
  engine->RunFor(10.0);
  EXPECT_NEAR(monitor.SpentTime(), 20.0f, 2.0f / 60.0f);
  // The time keeps running after the end and the report reads it a frame later.
  monitor.Fail();
  Step();
  const auto events = AnalyticsEvents("level_finish");
  ASSERT_EQ(events.size(), 1u);
  // Both sides are read after the same frame, so the report's whole seconds must equal the
  // truncated play time: a little over 20 becomes 20.
  EXPECT_EQ(events[0]["params"]["time"], static_cast<int>(monitor.SpentTime()));
  EXPECT_EQ(events[0]["params"]["time"], 20);
}

TEST_F(GameMonitorTest, AReloadWhilePausedKeepsTheTimeScaleAtZero) {
  GameMonitor& monitor = StartMain();
  monitor.Pause();
  // Reload clears the pause flag and the play time but leaves the time scale alone. The clock
  // therefore stands at 0 through the next second, and UnPause still restores the scale although
  // the flag is already false.
  monitor.Reload();
  EXPECT_FALSE(monitor.IsOnPause());
  EXPECT_EQ(monitor.SpentTime(), 0.0f);
  EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
  engine->RunFor(1.0);
  EXPECT_EQ(monitor.SpentTime(), 0.0f);
  monitor.UnPause();
  EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
}

TEST_F(GameMonitorTest, TheLevelEndReportCarriesItsParametersInOrder) {
  SetCounters(4, 4);
  GameMonitor& monitor = StartMain();
  monitor.Reload();
  engine->RunFor(7.9);
  monitor.Win();
  EXPECT_TRUE(AnalyticsEvents("level_finish").empty());
  Step();
  const auto events = AnalyticsEvents("level_finish");
  ASSERT_EQ(events.size(), 1u);
  // These two bounds make the check of the time meaningful: between 7.5 and 8, truncating gives 7
  // where rounding would give 8.
  ASSERT_GT(monitor.SpentTime(), 7.5f);
  ASSERT_LT(monitor.SpentTime(), 8.0f);
  // The value types count as well: level_number is text, while level_count and time are numbers.
  const engine::Trace::Fields expected = {
      {"level_number", "4"},
      {"level_name", "Level4"},
      {"level_count", 5},  // read after the win raised it
      {"level_diff", "Game Does not have difficulty"},
      {"level_loop", "Game Does not looped"},
      {"level_random", false},
      {"level_type", "normal"},
      {"game_mode", "Game Does not have modes"},
      {"result", "win"},
      {"time", 7},  // truncated, not rounded
      {"progress", "No need controll of level progress in this game"},
      {"continue", "there is no ads"},
  };
  EXPECT_EQ(events[0]["params"], expected);
}

TEST_F(GameMonitorTest, ALossAtASelectorLevelReportsItAsRandom) {
  SetCounters(10, 10);
  GameMonitor& monitor = StartMain();
  monitor.Fail();
  Step();
  const auto events = AnalyticsEvents("level_finish");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["params"]["level_name"], "Level3");
  // Name and number describe the scene that the selector chose, while level_count keeps the
  // player's own counter. It stays at 10 because a loss does not raise it.
  EXPECT_EQ(events[0]["params"]["level_number"], "3");
  EXPECT_EQ(events[0]["params"]["level_count"], 10);
  EXPECT_EQ(events[0]["params"]["level_random"], true);
  EXPECT_EQ(events[0]["params"]["result"], "lose");
}

TEST_F(GameMonitorTest, ASecondMonitorRemovesItselfAndAFreshMainTakesOver) {
  GameMonitor& first = StartMain();
  scenes.texts["Extra"] = R"({"objects": [{"name": "Monitor2", "components": [
    {"type": "GameMonitor"}]}]})";
  // Additive loading keeps the main scene and its monitor, so two monitors meet; the later one has
  // to go, together with its object.
  ASSERT_TRUE(engine::SceneManager::LoadScene("Extra", engine::LoadSceneMode::Additive));
  Step(2);
  EXPECT_EQ(GameMonitor::Instance(), &first);
  EXPECT_EQ(engine->Find("Monitor2"), nullptr);
  first.Fail();
  // A new main scene starts with a fresh monitor in the default state.
  GameMonitor& second = StartMain();
  EXPECT_FALSE(second.IsGameEnded());
  EXPECT_EQ(game::IGameMonitor::Instance(), &second);
}

TEST_F(GameMonitorTest, TheResultPanelsLeadToTheNextLevelAndBackToTheSame) {
  SetCounters(2, 2);
  GameMonitor& monitor = StartMain();
  game::RSceneManager& flow = *game::RSceneManager::Instance();
  ASSERT_EQ(LoadedSceneNames(), (std::vector<std::string>{"Main", "Level2"}));

  // Won: the win panel's button resets the play state and loads the next level.
  monitor.Win();
  engine->Find("Win")->GetComponent<game::WinMenu>()->NextLevel();
  // NextLevel resets the play state at once, before the new level is loaded in the frames below.
  EXPECT_FALSE(monitor.IsGameEnded());
  Step(2);
  EXPECT_EQ(LoadedSceneNames(), (std::vector<std::string>{"Main", "Level3"}));
  // The index counts from 0, so Level3 has index 2.
  EXPECT_EQ(flow.LevelEnumIndex(), 2);

  // Lost: the fail panel's button reloads the same level and resets the play state meanwhile.
  engine->RunFor(3.0);
  monitor.Fail();
  engine->Find("Fail")->GetComponent<game::FailMenu>()->Restart();
  // Unlike NextLevel, Restart leaves the state as lost for now; the loading routine resets it
  // during the next frames.
  EXPECT_TRUE(monitor.IsGameEnded());
  Step(2);
  EXPECT_EQ(LoadedSceneNames(), (std::vector<std::string>{"Main", "Level3"}));
  EXPECT_FALSE(monitor.IsGameEnded());
  EXPECT_LT(monitor.SpentTime(), 0.1f);
  // The next-level button resets once, the loading routine once more while it waits a frame.
  EXPECT_EQ(States(), (std::vector<std::string>{"won", "playing", "playing", "lost", "playing"}));
  const auto starts = AnalyticsEvents("level_start");
  // The three starts are Level2 from the first load, Level3 after the win, and Level3 again after
  // the restart.
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[1]["params"]["level_name"], "Level3");
  EXPECT_EQ(starts[2]["params"]["level_name"], "Level3");
  EXPECT_EQ(FinishResults(), (std::vector<std::string>{"win", "lose"}));
}

TEST_F(GameMonitorTest, WithoutItsReferencesTheMonitorLogsAndGoesOn) {
  scenes.texts["Bare"] = R"({"objects": [{"name": "Monitor", "components": [
    {"type": "GameMonitor"}]}]})";
  ASSERT_TRUE(engine::SceneManager::LoadScene("Bare"));
  Step();
  GameMonitor* monitor = GameMonitor::Instance();
  ASSERT_NE(monitor, nullptr);
  monitor->Win();
  EXPECT_TRUE(monitor->IsGameWinned());
  // The colon keeps this search from also matching the message about _uiEffects.
  EXPECT_EQ(log.Count("has no _ui:"), 1);
  EXPECT_EQ(log.Count("has no _uiEffects"), 1);
  // The scene manager is needed when the report is put together, a frame after the win, so its
  // message appears after this step and no report is sent.
  Step();
  EXPECT_EQ(log.Count("has no _sceneManager"), 1);
  EXPECT_TRUE(AnalyticsEvents("level_finish").empty());
}

}  // namespace
}  // namespace flow_test
