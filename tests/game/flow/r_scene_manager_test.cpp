/*
 * Drives RSceneManager through start-up, next level, restart, fallback and replacement, and checks
 * which scenes end up loaded. MainScene turns a MainOptions into the JSON of a small main scene,
 * StartMain loads that text and steps until the level is in, and the tests then call the manager
 * and step frames by hand. Evidence comes from the fixture's trace and log, the overlay's custom
 * values and the Reload count of a probe monitor placed in the same scene. Counters have to be set
 * before StartMain, because the level is chosen while the main scene starts. Several checks sit
 * deliberately between a call and the next Step, to separate what happens inside the call from
 * what takes a frame.
 */
#include "flow_fixture.h"

#include "engine/base/random.h"
#include "engine/data/component_registry.h"
#include "game/flow/api/game_monitor_api.h"
#include "game/flow/level_system.h"
#include "game/flow/r_scene_manager.h"

#include <string>
#include <vector>

namespace flow_test {
namespace {

using game::RSceneManager;

/// Stands in for the game monitor: registers itself as the game's monitor and counts Reload calls.
class MonitorProbe : public engine::Component, public game::IGameMonitor {
 public:
  // Nothing is read from the scene text: the probe's JSON entry carries only its type.
  static void DeclareFields(engine::data::FieldBuilder<MonitorProbe>&) {}
  // Registering in Awake makes the probe the monitor that other code finds through Registered, so
  // a Reload made through the interface lands in the counter below.
  void Awake() override { game::Registered<game::IGameMonitor>::Set(this, *this); }
  bool IsGameEnded() const override { return false; }
  void SetIsGameEnded(bool) override {}
  bool IsOnPause() const override { return false; }
  void SetIsOnPause(bool) override {}
  bool IsGameWinned() const override { return false; }
  void Win() override {}
  void Fail() override {}
  void Pause() override {}
  void UnPause() override {}
  void Reload() override { ++reloads; }
  // Belongs to this instance, so it starts at 0 again whenever the main scene is loaded afresh.
  int reloads = 0;
};

// The defaults describe a plain start: no debug override, and a selector whose only entry is
// Level3, so a random pick from it has a known result.
struct MainOptions {
  bool debug = false;
  bool loadLevel = true;
  int debugLevel = 1;
  // The selector's "groups" list as JSON.
  std::string groups = R"([{"lowerRange": 9, "upperRange": 999, "randomSelection": true,
                            "levels": [{"level": "Level3", "probability": 1}]}])";
};

// The groups text is pasted in unescaped, so it must already be a valid JSON list. Both flow
// components sit on the object with id "flow", and the manager's selector reference points back to
// that same object's LevelSystem.
std::string MainScene(const MainOptions& o) {
  return std::string(R"({"objects": [
    {"name": "Monitor", "components": [{"type": "MonitorProbe"}]},
    {"name": "Flow", "id": "flow", "components": [
      {"type": "LevelSystem", "groups": )") +
         o.groups + R"(},
      {"type": "RSceneManager", "_DEBUG": )" +
         (o.debug ? "true" : "false") + R"(, "_LOAD_LEVEL": )" + (o.loadLevel ? "true" : "false") +
         R"(, "_debugLevel": )" + std::to_string(o.debugLevel) +
         R"(, "_randomLevelSelector": {"ref": "flow", "component": "LevelSystem"}}]}]})";
}

class RSceneManagerTest : public FlowFixture {
 protected:
  // The probe's type has to be registered before a main scene is loaded, since the scene text
  // names it. The level names added here are the ones tests can load; Level77 is left out, which
  // the fallback test relies on.
  void SetUp() override {
    FlowFixture::SetUp();
    engine::data::RegisterComponent<MonitorProbe>("MonitorProbe");
    for (int i = 1; i <= 9; ++i) scenes.AddLevel("Level" + std::to_string(i));
    scenes.AddLevel("Bonus");
  }

  // Loads the main scene alone and runs frames until its start-up load has completed.
  RSceneManager& StartMain(const MainOptions& options = {}) {
    // Written anew on each call, so a second StartMain in one test loads the main scene with its
    // own options. Step(2) is needed because the level scene is not complete after a single frame.
    scenes.texts["Main"] = MainScene(options);
    EXPECT_TRUE(engine::SceneManager::LoadScene("Main"));
    Step(2);
    RSceneManager* flow = RSceneManager::Instance();
    EXPECT_NE(flow, nullptr);
    return *flow;
  }

  // Looks the monitor up on each call, so it returns the one in the current main scene; a
  // reference kept across a reload of that scene would dangle.
  MonitorProbe& Probe() { return *engine->Find("Monitor")->GetComponent<MonitorProbe>(); }

  // Keeps the order of posting and any repeats, which lets a test compare the whole sequence.
  std::vector<std::string> OverlayNames() const {
    std::vector<std::string> names;
    for (const auto& event : trace.OfKind("overlay")) names.push_back(event["name"]);
    return names;
  }
  std::string OverlayValue(const std::string& name) const {
    std::string value = "<none>";
    for (const auto& event : trace.OfKind("overlay")) {
      if (event["name"] == name) value = event["value"];
    }
    return value;
  }
};

// The index is the level number less one. Levels 1, 2 and 9 give indices 0, 1 and 8 and load the
// scene of their own number; levels 10 and 57 give 9 and 56, which fall in the selector's range 9
// to 999 and so yield its only entry, Level3.
TEST_F(RSceneManagerTest, TheLevelNumberChoosesTheScene) {
  struct Case {
    int level;
    const char* scene;
    int index;
  };
  const Case cases[] = {
      {1, "Level1", 0}, {2, "Level2", 1}, {9, "Level9", 8}, {10, "Level3", 9}, {57, "Level3", 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    SetCounters(c.level, c.level);
    RSceneManager& flow = StartMain();
    EXPECT_EQ(LoadedSceneNames(), (std::vector<std::string>{"Main", c.scene}));
    EXPECT_EQ(flow.NextSceneName(), c.scene);
    EXPECT_EQ(flow.LoadedLevel(), c.scene);
    EXPECT_EQ(flow.LevelEnumIndex(), c.index);
    EXPECT_EQ(log.ErrorCount(), 0);
  }
}

TEST_F(RSceneManagerTest, AFreshStartPostsItsStepsBeforeTheStartCallReturns) {
  scenes.texts["Main"] = MainScene({});
  ASSERT_TRUE(engine::SceneManager::LoadScene("Main"));
  // One frame only: the messages are out by now, while the level scene is complete only after the
  // further Step at the end of the test.
  Step();
  // The routine's first step ran inside the start call, so its posts come first.
  EXPECT_EQ(OverlayNames(), (std::vector<std::string>{"First line cor", "If not reloading in cor",
                                                      "If define in enum, nextscenename: ",
                                                      "NextSceneName: ", "After start curutinu"}));
  EXPECT_EQ(OverlayValue("First line cor"), "");
  EXPECT_EQ(OverlayValue("If define in enum, nextscenename: "), "Level1");
  EXPECT_EQ(OverlayValue("NextSceneName: "), "Level1");
  EXPECT_EQ(OverlayValue("After start curutinu"), "");
  const auto posted = game::ShowFPS::CustomValues();
  // Stops the test if the entry is absent, because at() on the next line would throw.
  ASSERT_EQ(posted.count("NextSceneName: "), 1u);
  EXPECT_EQ(posted.at("NextSceneName: ").duration, 100.0f);
  const std::vector<std::string> lines = log.Texts(engine::Log::Level::Info);
  const std::vector<std::string> expected = {"1_________1", "next scene name: Level1",
                                             "2_________1"};
  std::vector<std::string> flowLines;
  for (const std::string& line : lines) {
    // rfind with position 0 is a starts-with test. It picks the flow's own lines out of the info
    // log, so messages from elsewhere don't disturb the comparison.
    if (line.rfind("1___", 0) == 0 || line.rfind("2___", 0) == 0 ||
        line.rfind("next scene name: ", 0) == 0) {
      flowLines.push_back(line);
    }
  }
  EXPECT_EQ(flowLines, expected);
  // The start-up path neither unloads nor resets the play state.
  EXPECT_EQ(Probe().reloads, 0);
  Step();
  EXPECT_EQ(LoadedSceneNames(), (std::vector<std::string>{"Main", "Level1"}));
}

TEST_F(RSceneManagerTest, TheSelectorsPathIsPostedWithItsOwnMessage) {
  SetCounters(10, 10);
  StartMain();
  EXPECT_EQ(OverlayValue("If not define in enum, nextscenename: "), "Level3");
  EXPECT_EQ(OverlayValue("If define in enum, nextscenename: "), "<none>");
}

TEST_F(RSceneManagerTest, TheNextLevelLoadsAndThePreviousUnloads) {
  SetCounters(4, 4);
  RSceneManager& flow = StartMain();
  engine::SceneObject* oldRoot = engine->Find("Level4Root");
  ASSERT_NE(oldRoot, nullptr);
  // What a win and the next-level button do.
  SetCounters(5, 5);
  flow.StartLoadAppropriateScene();
  // Checked before any Step: the new choice (level 5, index 4) and the unloading of Level4 both
  // take effect within the call.
  EXPECT_EQ(flow.LevelEnumIndex(), 4);
  EXPECT_EQ(flow.NextSceneName(), "Level5");
  EXPECT_EQ(flow.LoadedLevel(), "Level5");
  EXPECT_FALSE(engine::SceneManager::GetSceneByName("Level4").isLoaded);
  Step();
  EXPECT_EQ(LoadedSceneNames(), (std::vector<std::string>{"Main", "Level5"}));
  EXPECT_EQ(engine->Find("Level4Root"), nullptr);
  EXPECT_NE(engine->Find("Level5Root"), nullptr);
  // It waited one frame for the load and reset the play state once.
  EXPECT_EQ(Probe().reloads, 1);
  EXPECT_EQ(log.Count("2_________5"), 1);
}

TEST_F(RSceneManagerTest, ARestartAfterALossLoadsTheSameSceneAgain) {
  SetCounters(2, 2);
  RSceneManager& flow = StartMain();
  engine::SceneObject* before = engine->Find("Level2Root");
  ASSERT_NE(before, nullptr);
  // The reload destroys the old root: keep its handle and a weak reference, never the pointer.
  const auto beforeHandle = before->GetHandle();
  engine::Ref<engine::SceneObject> beforeRef(before);
  // Start-up has already posted "If not reloading in cor". Clearing the values first means a count
  // of 0 afterwards shows that the restart took the other branch.
  game::ShowFPS::ClearCustomValues();
  flow.ReloadGame();
  EXPECT_FALSE(engine::SceneManager::GetSceneByName("Level2").isLoaded);
  EXPECT_EQ(game::ShowFPS::CustomValues().count("If not reloading in cor"), 0u);
  EXPECT_EQ(game::ShowFPS::CustomValues().at("reloading, next scene name: ").value, "Level2");
  Step();
  EXPECT_EQ(LoadedSceneNames(), (std::vector<std::string>{"Main", "Level2"}));
  engine::SceneObject* after = engine->Find("Level2Root");
  ASSERT_NE(after, nullptr);
  // The name is the same, so only a different handle proves that the scene was really loaded again
  // rather than left in place.
  EXPECT_NE(after->GetHandle(), beforeHandle);
  EXPECT_FALSE(beforeRef);
  EXPECT_EQ(Probe().reloads, 1);
  EXPECT_EQ(flow.NextSceneName(), "Level2");
  // The restart is over: the next run chooses afresh.
  SetCounters(3, 3);
  flow.StartLoadAppropriateScene();
  Step();
  EXPECT_EQ(LoadedSceneNames(), (std::vector<std::string>{"Main", "Level3"}));
}

TEST_F(RSceneManagerTest, ARestartAtASelectorLevelKeepsTheNameAndTheWeights) {
  SetCounters(12, 12);
  MainOptions options;
  options.groups = R"([{"lowerRange": 9, "upperRange": 99, "randomSelection": true,
                        "levels": [{"level": "Level7", "probability": 1},
                                   {"level": "Level8", "probability": 1},
                                   {"level": "Bonus", "probability": 1}]}])";
  // With three equal weights the pick is random; the seed makes it repeatable. The test reads the
  // chosen name back instead of assuming which one it is.
  engine::Random::Seed(42);
  RSceneManager& flow = StartMain(options);
  const std::string chosen = flow.LoadedLevel();
  game::LevelSystem* selector = engine->Find("Flow")->GetComponent<game::LevelSystem>();
  std::vector<float> weights;
  // Taken after the first pick, so the later comparison shows whether the restart alone changed
  // the weights.
  for (const auto& item : *selector->groups[0].levels) weights.push_back(item.probability);
  // Drops the lines of the first pick, so the final count of "probabilitySumm = " covers just the
  // restart; 0 means no new draw was made.
  log.Clear();
  flow.ReloadGame();
  Step();
  EXPECT_EQ(flow.LoadedLevel(), chosen);
  EXPECT_EQ(LoadedSceneNames(), (std::vector<std::string>{"Main", chosen}));
  std::vector<float> after;
  for (const auto& item : *selector->groups[0].levels) after.push_back(item.probability);
  EXPECT_EQ(after, weights);
  EXPECT_EQ(log.Count("probabilitySumm = "), 0);
}

TEST_F(RSceneManagerTest, WithoutTheStartUpLoadTheFirstRunTakesTheStartUpPath) {
  MainOptions options;
  options.loadLevel = false;
  RSceneManager& flow = StartMain(options);
  EXPECT_EQ(LoadedSceneNames(), std::vector<std::string>{"Main"});
  EXPECT_TRUE(OverlayNames().empty());
  EXPECT_EQ(flow.LoadedLevel(), "");
  flow.StartLoadAppropriateScene();
  Step();
  EXPECT_EQ(LoadedSceneNames(), (std::vector<std::string>{"Main", "Level1"}));
  // With no earlier level to replace, the run takes the start-up path, which leaves the play state
  // alone.
  EXPECT_EQ(Probe().reloads, 0);
}

TEST_F(RSceneManagerTest, TheDebugSwitchSetsBothCountersOnEveryLoadOfTheMainScene) {
  MainOptions options;
  options.debug = true;
  // Level 12 is index 11, and 11 - 1 = 10 is the position of "Bonus". Its neighbours are Level1
  // and Level2, so a position off by one would load a different scene and fail.
  options.debugLevel = 12;
  // An ordered first group: level index 11 takes its entry at position 10.
  options.groups = R"([{"lowerRange": 9, "upperRange": 20, "randomSelection": false, "levels": [
      {"level": "Level1"}, {"level": "Level2"}, {"level": "Level3"}, {"level": "Level4"},
      {"level": "Level5"}, {"level": "Level6"}, {"level": "Level7"}, {"level": "Level8"},
      {"level": "Level9"}, {"level": "Level1"}, {"level": "Bonus"}, {"level": "Level2"}]}])";
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE("load " + std::to_string(load));
    // Puts other values back before each load, so the second pass proves that the debug level is
    // written again and not merely left over.
    SetCounters(3, 5);
    RSceneManager& flow = StartMain(options);
    EXPECT_EQ(game::PrefsWrapper::Level(), 12);
    EXPECT_EQ(game::PrefsWrapper::MaxLevelReached(), 12);
    EXPECT_EQ(flow.LevelEnumIndex(), 11);
    EXPECT_EQ(flow.LoadedLevel(), "Bonus");
    EXPECT_EQ(LoadedSceneNames(), (std::vector<std::string>{"Main", "Bonus"}));
  }
}

TEST_F(RSceneManagerTest, ASceneWithoutAFileFallsBackToTheFirstLevelWithOneError) {
  SetCounters(10, 10);
  MainOptions options;
  options.groups = R"([{"lowerRange": 9, "upperRange": 99, "randomSelection": true,
                        "levels": [{"level": "Level77", "probability": 1}]}])";
  RSceneManager& flow = StartMain(options);
  // Must hold before the next line indexes the first error text.
  ASSERT_EQ(log.ErrorCount(), 1);
  EXPECT_NE(log.Texts(engine::Log::Level::Error)[0].find("Level77"), std::string::npos);
  EXPECT_EQ(flow.NextSceneName(), "Level1");
  EXPECT_EQ(LoadedSceneNames(), (std::vector<std::string>{"Main", "Level1"}));
  // A later level that waits for the fallback is not kept waiting either.
  flow.StartLoadAppropriateScene();
  // The counters still say 10, so the selector gives Level77 again and a second error is logged.
  // Both runs still reach their "2_________10" line, which shows that neither got stuck waiting
  // for a scene.
  Step(2);
  EXPECT_EQ(LoadedSceneNames(), (std::vector<std::string>{"Main", "Level1"}));
  EXPECT_EQ(log.ErrorCount(), 2);
  EXPECT_EQ(log.Count("2_________10"), 2);
}

TEST_F(RSceneManagerTest, UnloadingANameThatIsNotLoadedDoesNothing) {
  RSceneManager& flow = StartMain();
  // Two different misses: Level5 is a known scene that isn't loaded, NoSuchScene was never added.
  flow.UnLoad("Level5");
  flow.UnLoad("NoSuchScene");
  Step();
  EXPECT_EQ(LoadedSceneNames(), (std::vector<std::string>{"Main", "Level1"}));
  EXPECT_EQ(log.ErrorCount(), 0);
  flow.UnLoad("Level1");
  EXPECT_EQ(LoadedSceneNames(), std::vector<std::string>{"Main"});
}

TEST_F(RSceneManagerTest, ASecondSceneFlowRemovesItselfAndTheFirstStaysRegistered) {
  RSceneManager& first = StartMain();
  MainOptions options;
  options.loadLevel = false;
  scenes.texts["Extra"] = MainScene(options);
  // Additive keeps the first main scene alive, so two flows meet. The extra one has its start-up
  // load turned off, and the two frames give it time to remove itself before the roots are
  // counted.
  ASSERT_TRUE(engine::SceneManager::LoadScene("Extra", engine::LoadSceneMode::Additive));
  Step(2);
  EXPECT_EQ(RSceneManager::Instance(), &first);
  int flows = 0;
  for (engine::Scene* scene : engine::SceneManager::LoadedScenes()) {
    if (scene->FindRoot("Flow") != nullptr) ++flows;
  }
  EXPECT_EQ(flows, 1);
}

TEST_F(RSceneManagerTest, AFreshMainSceneTakesOverFromTheReplacedOne) {
  StartMain();
  // This load replaces the first main scene and its level, so the earlier manager is gone and its
  // reference is not kept.
  RSceneManager& second = StartMain();
  EXPECT_EQ(RSceneManager::Instance(), &second);
  EXPECT_EQ(LoadedSceneNames(), (std::vector<std::string>{"Main", "Level1"}));
}

TEST_F(RSceneManagerTest, TheLevelStartReportGoesOutOneFrameLater) {
  struct Case {
    int level;
    std::string groups;
    const char* number;
    const char* name;
    bool random;
  };
  const std::string bonus = R"([{"lowerRange": 9, "upperRange": 99, "randomSelection": true,
                                 "levels": [{"level": "Bonus", "probability": 1}]}])";
  // The number is the digits in the scene's name, not the player's level: level 10 playing Level3
  // reports "3", and Bonus has no digits and reports an empty string. The player's level goes out
  // separately as level_count, and random is true where the selector picked the scene.
  const Case cases[] = {
      {1, MainOptions().groups, "1", "Level1", false},
      {10, MainOptions().groups, "3", "Level3", true},
      {11, bonus, "", "Bonus", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    SetCounters(c.level, c.level);
    MainOptions options;
    options.groups = c.groups;
    scenes.texts["Main"] = MainScene(options);
    // The trace keeps the events of earlier cases, so each case counts from here.
    const size_t before = AnalyticsEvents("level_start").size();
    ASSERT_TRUE(engine::SceneManager::LoadScene("Main"));
    Step();
    EXPECT_EQ(AnalyticsEvents("level_start").size(), before);
    Step();
    const auto events = AnalyticsEvents("level_start");
    ASSERT_EQ(events.size(), before + 1);
    const engine::Trace::Fields expected = {
        {"level_number", c.number},
        {"level_name", c.name},
        {"level_count", c.level},
        {"level_diff", "Game Does not have difficulty"},
        {"level_loop", "Game Does not looped"},
        {"level_random", c.random},
        {"level_type", "normal"},
        {"game_mode", "Game Does not have modes"},
    };
    // Ordered JSON compares keys in order too.
    EXPECT_EQ(events.back()["params"], expected);
  }
}

TEST_F(RSceneManagerTest, ARestartSendsANewLevelStartForTheSameLevel) {
  SetCounters(3, 3);
  RSceneManager& flow = StartMain();
  flow.ReloadGame();
  // The second frame is for the report, which follows the load by one frame. The two events are
  // then one from start-up and one from the restart.
  Step(2);
  const auto events = AnalyticsEvents("level_start");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["params"]["level_name"], "Level3");
  EXPECT_EQ(events[1]["params"]["level_name"], "Level3");
  EXPECT_EQ(events[1]["params"]["level_count"], 3);
}

}  // namespace
}  // namespace flow_test
