// The recorded replays of the first three levels, played by the game's own executable, headless,
// from the main scene: each winning replay must end in a win with its level report, each losing
// one in a loss, and the same replay must write the same trace every time.

#include "engine/platform/binary_dictionary.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::AssetsDir;
using testing_support::FindGame;
using testing_support::ReadFile;

namespace fs = std::filesystem;

std::string ReplayPath(const std::string& name) {
  return (fs::path(AssetsDir()).parent_path() / "tests" / "game" / "flow" / "replays" /
          (name + ".json"))
      .string();
}

// The first level number at which the selector of the game's main scene walks in order to
// scene, or 0 (assets/scenes/Main.json).
int FirstLevelOf(const std::string& scene) {
  const nlohmann::json main =
      nlohmann::json::parse(ReadFile(fs::path(AssetsDir()) / "scenes" / "Main.json"));
  std::vector<nlohmann::json> groups;
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& object) {
    for (const auto& component : object.value("components", nlohmann::json::array())) {
      if (component.value("type", "") == "LevelSystem") groups = component["groups"];
    }
    for (const auto& child : object.value("children", nlohmann::json::array())) walk(child);
  };
  for (const auto& object : main["objects"]) walk(object);
  for (int index = 9; index < 100000; ++index) {
    for (size_t g = 0; g < groups.size(); ++g) {
      const nlohmann::json& group = groups[g];
      if (index < group["lowerRange"].get<int>() || index > group["upperRange"].get<int>()) {
        continue;
      }
      if (group["randomSelection"].get<bool>()) break;
      const auto& levels = group["levels"];
      const size_t at = g == 0 ? static_cast<size_t>(index - 1) : index % levels.size();
      if (at < levels.size() && levels[at]["level"] == scene) return index + 1;
      break;
    }
  }
  return 0;
}

/// One headless run of the main scene and what it left behind.
struct GameRun {
  int exitCode = -1;
  std::string traceText;
  std::vector<nlohmann::json> events;
  std::string output;

  /// The events of one kind, in order.
  std::vector<nlohmann::json> OfKind(const std::string& kind) const {
    std::vector<nlohmann::json> out;
    for (const auto& event : events) {
      if (event.value("kind", "") == kind) out.push_back(event);
    }
    return out;
  }
  /// The analytics events of one name, in order.
  std::vector<nlohmann::json> Analytics(const std::string& name) const {
    std::vector<nlohmann::json> out;
    for (const auto& event : OfKind("analytics")) {
      if (event.value("name", "") == name) out.push_back(event);
    }
    return out;
  }
  /// The play states announced after the first "playing", in order.
  std::vector<std::string> EndStates() const {
    std::vector<std::string> out;
    for (const auto& event : OfKind("state")) {
      std::string state = event.value("state", "");
      if (state != "playing") out.push_back(state);
    }
    return out;
  }
};

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto game = FindGame();
    ASSERT_TRUE(game.has_value()) << "the game's executable 'cargoroad' was not found above "
                                     "the test's folder; build the target cargoroad first";
    _game = *game;
    _dir = _temp.Path();
  }

  /// Plays the main scene at level with the input file for seconds, in a fresh data folder.
  GameRun Play(int level, const std::string& input, double seconds, const std::string& tag) {
    GameRun run;
    const fs::path trace = _dir / (tag + ".jsonl");
    const fs::path data = _dir / (tag + "-data");
    const fs::path output = _dir / (tag + ".out");
    std::string command = "'" + _game.string() + "' --headless --scene Main --level " +
                          std::to_string(level) + " --seconds " + std::to_string(seconds) +
                          " --input '" + input + "' --trace '" + trace.string() + "' --data-dir '" +
                          data.string() + "' --assets '" + AssetsDir() + "' > '" + output.string() +
                          "' 2>&1";
    int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadFile(output);
    run.traceText = ReadFile(trace);
    std::istringstream lines(run.traceText);
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty()) run.events.push_back(nlohmann::json::parse(line));
    }
    return run;
  }

  fs::path _game;
  testing_support::TempDir _temp{"cargoroad-replay"};
  fs::path _dir;
};

struct ReplayCase {
  std::string replay;
  int level;
  const char* endState;
  const char* result;
  /// The level scene that the level number loads; empty: "Level" and the number.
  std::string scene;
  /// The window in which the level ends, in seconds of play.
  double earliest = 12.0;
  double latest = 40.0;
};

// Test names and failure messages show the replay, not the bytes of the case.
void PrintTo(const ReplayCase& c, std::ostream* out) { *out << c.replay; }

std::string ReplayName(const ::testing::TestParamInfo<ReplayCase>& param) {
  return param.param.replay;
}

class LevelReplayTest : public ReplayTest, public ::testing::WithParamInterface<ReplayCase> {};

double TimeOf(const nlohmann::json& event) { return event.value("time", -1.0); }

// What the player saw, heard and felt of a recorded level: the HUD's progress bar, the machine's
// hum, the cues and impulses of the end, the win panel's counts and the diamonds' total.
void CheckFeedback(const GameRun& run, bool won, const fs::path& dataDir) {
  double endTime = -1.0;
  for (const auto& event : run.OfKind("state")) {
    if (event.value("state", "") == (won ? "won" : "lost")) endTime = TimeOf(event);
  }
  ASSERT_GT(endTime, 0.0);

  // The bar fills from the start in steps of a tenth and never goes back; a win fills it.
  const auto progress = run.OfKind("progress");
  ASSERT_FALSE(progress.empty()) << "the bar never moved";
  double last = 0.0;
  for (const auto& event : progress) {
    const double fill = event.value("fill", -1.0);
    EXPECT_GE(fill, last + 0.1 - 1e-3) << "a step of the bar at " << TimeOf(event);
    EXPECT_LE(fill, 1.0);
    last = fill;
  }
  if (won) {
    EXPECT_EQ(last, 1.0);
    EXPECT_LT(TimeOf(progress.back()), endTime);
  }

  // The hum starts once the machine drives, rises in pitch with its speed up to cruise, and stops
  // before the end: the machine slowed to rest at the finish, or its run was cut short.
  const auto hum = run.OfKind("hum");
  ASSERT_GE(hum.size(), 3u);
  EXPECT_TRUE(hum.front().value("playing", false));
  EXPECT_GT(TimeOf(hum.front()), 1.0) << "the machine waits at the start";
  double highest = 0.0;
  double firstPitch = hum.front().value("pitch", 0.0);
  for (const auto& event : hum) highest = std::max(highest, event.value("pitch", 0.0));
  EXPECT_GT(highest, firstPitch + 0.3);
  EXPECT_LE(highest, 1.2 + 1e-3);
  EXPECT_FALSE(hum.back().value("playing", true)) << "the hum goes on after the end";
  EXPECT_LE(TimeOf(hum.back()), endTime);

  // The streaks of speed show once the machine nears its cruise and are gone by the end.
  const auto lines = run.OfKind("speed_lines");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines.front().value("shown", false));
  EXPECT_GT(TimeOf(lines.front()), TimeOf(hum.front()));
  EXPECT_FALSE(lines.back().value("shown", true));
  EXPECT_LE(TimeOf(lines.back()), endTime);

  std::vector<std::string> clips;
  int pickups = 0;
  for (const auto& event : run.OfKind("sound")) {
    clips.push_back(event.value("clip", ""));
    if (clips.back() == "success") ++pickups;
  }
  auto count = [&](const std::string& clip) {
    return std::count(clips.begin(), clips.end(), clip);
  };
  int heavy = 0;
  for (const auto& event : run.OfKind("haptic")) {
    if (event.value("strength", "") == "heavy") ++heavy;
  }
  if (!won) {
    // A crash or a fall, heard and felt.
    EXPECT_EQ(count("jump") + count("fall"), 1) << "one crash or one fall";
    EXPECT_EQ(heavy, 1);
    EXPECT_EQ(count("tube"), 0);
    EXPECT_TRUE(run.OfKind("win_results").empty());
    return;
  }
  EXPECT_EQ(count("tube"), 1);
  EXPECT_EQ(count("win"), 1);
  EXPECT_EQ(heavy, 1) << "the win's impulse";

  // The win panel shows what the level brought: cargo delivered of cargo loaded and the diamonds
  // taken, which the data file's total now holds.
  const auto results = run.OfKind("win_results");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].value("diamonds", -1), pickups);
  std::smatch cargo;
  const std::string cargoText = results[0].value("cargo", "");
  ASSERT_TRUE(std::regex_match(cargoText, cargo, std::regex("([0-9]+) / ([0-9]+)"))) << cargoText;
  const int delivered = std::stoi(cargo[1].str());
  const int loaded = std::stoi(cargo[2].str());
  EXPECT_GT(loaded, 0);
  EXPECT_GT(delivered, 0);
  EXPECT_LE(delivered, loaded);
  const int stars = results[0].value("stars", 0);
  EXPECT_EQ(stars == 3, delivered == loaded) << cargoText;
  const auto dictionary = engine::BinaryDictionary::Load((dataDir / "data.dt").string());
  if (pickups == 0) {
    EXPECT_FALSE(fs::exists(dataDir / "data.dt"));
  } else {
    ASSERT_TRUE(dictionary) << dictionary.Error();
    EXPECT_EQ(dictionary.Value().GetInt("gold"), pickups);
  }
}

TEST_P(LevelReplayTest, EndsTheLevelAsRecorded) {
  ReplayCase c = GetParam();
  SCOPED_TRACE(c.replay);
  // A stage is played at the first level number whose group walks to it in order.
  if (c.level == 0) {
    c.level = FirstLevelOf(c.scene);
    ASSERT_GT(c.level, 0) << "no level of the selector walks to " << c.scene;
  }
  GameRun run = Play(c.level, ReplayPath(c.replay), c.latest + 5.0, c.replay);
  ASSERT_FALSE(run.events.empty()) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;

  // The level scene that was asked for is the one that loaded.
  const std::string levelName = !c.scene.empty() ? c.scene : "Level" + std::to_string(c.level);
  bool levelLoaded = false;
  for (const auto& event : run.OfKind("scene_loaded")) {
    levelLoaded |= event.value("name", "") == levelName;
  }
  EXPECT_TRUE(levelLoaded) << run.output;

  // One end of the level, the recorded one, with its report.
  EXPECT_EQ(run.EndStates(), std::vector<std::string>{c.endState}) << run.output;
  auto finishes = run.Analytics("level_finish");
  ASSERT_EQ(finishes.size(), 1u) << run.output;
  EXPECT_EQ(finishes[0]["params"]["result"], c.result);
  EXPECT_EQ(finishes[0]["params"]["level_name"], levelName);
  // The report's level number is the first run of digits in the scene's name.
  std::smatch digits;
  ASSERT_TRUE(std::regex_search(levelName, digits, std::regex("[0-9]+")));
  EXPECT_EQ(finishes[0]["params"]["level_number"], digits.str());
  auto starts = run.Analytics("level_start");
  ASSERT_FALSE(starts.empty());
  EXPECT_EQ(starts[0]["params"]["level_name"], levelName);

  // The level ends within its window of play time.
  double endTime = -1.0;
  for (const auto& event : run.OfKind("state")) {
    if (event.value("state", "") == c.endState) endTime = event.value("time", -1.0);
  }
  EXPECT_GT(endTime, c.earliest);
  EXPECT_LT(endTime, c.latest);

  // The matching panel opened; a win raised both counters, a loss left them alone.
  const std::string panel = std::string(c.endState) == "won" ? "WinMenu" : "FailMenu";
  bool opened = false;
  int lastLevel = -1;
  int lastMax = -1;
  for (const auto& event : run.events) {
    const std::string kind = event.value("kind", "");
    if (kind == "panel" && event.value("panel", "") == panel &&
        event.value("action", "") == "open") {
      opened = true;
    }
    if (kind == "prefs" && event.value("key", "") == "Level") lastLevel = event.value("value", -1);
    if (kind == "prefs" && event.value("key", "") == "MaxLevelReached") {
      lastMax = event.value("value", -1);
    }
  }
  EXPECT_TRUE(opened);
  const int expected = std::string(c.endState) == "won" ? c.level + 1 : c.level;
  EXPECT_EQ(lastLevel, expected);
  EXPECT_EQ(lastMax, expected);

  CheckFeedback(run, std::string(c.endState) == "won", _dir / (c.replay + "-data"));
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelReplayTest,
                         ::testing::Values(ReplayCase{"level1_win", 1, "won", "win"},
                                           ReplayCase{"level1_lose", 1, "lost", "lose"},
                                           ReplayCase{"level2_win", 2, "won", "win"},
                                           ReplayCase{"level2_lose", 2, "lost", "lose"},
                                           ReplayCase{"level3_win", 3, "won", "win"},
                                           ReplayCase{"level3_lose", 3, "lost", "lose"}),
                         ReplayName);

// Levels 4 to 9 and the selector's stages that have replays: a player who wins takes 20 to 45
// seconds. A stage's level number is looked up when its test runs (level 0 here).
std::vector<ReplayCase> LaterLevels() {
  std::vector<ReplayCase> cases;
  auto add = [&](const std::string& base, int level, const std::string& scene) {
    cases.push_back({base + "_win", level, "won", "win", scene, 20.0, 45.0});
    cases.push_back({base + "_lose", level, "lost", "lose", scene, 3.0, 45.0});
  };
  for (int level = 4; level <= 9; ++level) add("level" + std::to_string(level), level, "");
  for (int stage = 1; stage <= 12; ++stage) {
    char base[16];
    std::snprintf(base, sizeof base, "stage%02d", stage);
    std::string scene = base;
    scene[0] = 'S';
    add(base, 0, scene);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(LaterLevels, LevelReplayTest, ::testing::ValuesIn(LaterLevels()),
                         ReplayName);

TEST_F(ReplayTest, TheSameReplayWritesTheSameTrace) {
  GameRun first = Play(1, ReplayPath("level1_win"), 36.0, "first");
  GameRun second = Play(1, ReplayPath("level1_win"), 36.0, "second");
  ASSERT_FALSE(first.traceText.empty()) << first.output;
  EXPECT_EQ(first.exitCode, second.exitCode);
  EXPECT_EQ(first.traceText, second.traceText);
  // The run is worth comparing: it got as far as the win.
  EXPECT_EQ(first.EndStates(), std::vector<std::string>{"won"});
}

// Scene loads and unloads, and the interface clicks, in trace order.
std::vector<std::string> Journey(const GameRun& run) {
  std::vector<std::string> out;
  for (const auto& event : run.events) {
    const std::string kind = event.value("kind", "");
    if (kind == "scene_loaded") out.push_back("load " + event.value("name", ""));
    if (kind == "scene_unloaded") out.push_back("unload " + event.value("name", ""));
    if (kind == "ui_click") out.push_back("click " + event.value("object", ""));
    if (kind == "state" && event.value("state", "") != "playing") {
      out.push_back(event.value("state", ""));
    }
  }
  return out;
}

TEST_F(ReplayTest, AFailedLevelRestartsFromItsFailPanel) {
  GameRun run = Play(2, ReplayPath("level2_restart"), 20.0, "restart");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::string> expected = {"load Main",     "load Level2",
                                             "lost",          "click Canvas/UI/FailMenu/Restart",
                                             "unload Level2", "load Level2"};
  EXPECT_EQ(Journey(run), expected);
  // The restart plays the level again: the fail panel closed, the state is playing.
  ASSERT_FALSE(run.OfKind("state").empty());
  EXPECT_EQ(run.OfKind("state").back()["state"], "playing");
  EXPECT_EQ(run.Analytics("level_start").size(), 2u);
}

TEST_F(ReplayTest, WinNextLevelPauseMainMenuAndPlayAgain) {
  GameRun run = Play(1, ReplayPath("tour"), 50.0, "tour");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::string> expected = {"load Main",
                                             "load Level1",
                                             "won",
                                             "click Canvas/UI/WinMenu/NextLevel",
                                             "unload Level1",
                                             "load Level2",
                                             "click Canvas/UI/HUD/Pause",
                                             "paused",
                                             "click Canvas/UI/PauseMenu/Resume",
                                             "click Canvas/UI/HUD/Pause",
                                             "paused",
                                             "click Canvas/UI/PauseMenu/MainMenu",
                                             "unload Main",
                                             "unload Level2",
                                             "load StartMenuScene",
                                             "click Canvas/Menu/Play",
                                             "unload StartMenuScene",
                                             "load Main",
                                             "load Level2"};
  EXPECT_EQ(Journey(run), expected);
  // The win's level survives the trip through the start menu.
  int lastLevel = -1;
  for (const auto& event : run.OfKind("prefs")) {
    if (event.value("key", "") == "Level") lastLevel = event.value("value", -1);
  }
  EXPECT_EQ(lastLevel, 2);
}

// The HUD's developer buttons step the stored level: each tap stores one more or one less and
// plays the main scene again at it. Headless runs are in the developer profile, where they show.
TEST_F(ReplayTest, TheHudsDeveloperButtonsStepTheStoredLevel) {
  // The buttons sit below the top bar's corners: (+-430, 660) from the centre of the 1080x1920
  // canvas, so (970, 1620) and (110, 1620) on the default screen, y from the bottom as input files
  // have it.
  const fs::path input = _dir / "steps.json";
  std::ofstream(input) << R"([
    {"t": 2.0, "type": "pointer_down", "x": 110, "y": 1620},
    {"t": 2.1, "type": "pointer_up", "x": 110, "y": 1620},
    {"t": 4.0, "type": "pointer_down", "x": 970, "y": 1620},
    {"t": 4.1, "type": "pointer_up", "x": 970, "y": 1620},
    {"t": 6.0, "type": "pointer_down", "x": 970, "y": 1620},
    {"t": 6.1, "type": "pointer_up", "x": 970, "y": 1620}])";
  GameRun run = Play(3, input.string(), 8.0, "steps");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::vector<std::string> clicks;
  std::vector<int> levels;
  for (const auto& event : run.events) {
    const std::string kind = event.value("kind", "");
    if (kind == "ui_click") clicks.push_back(event.value("object", ""));
    if (kind == "prefs" && event.value("key", "") == "Level") {
      levels.push_back(event.value("value", -1));
    }
  }
  EXPECT_EQ(clicks,
            (std::vector<std::string>{"Canvas/UI/HUD/PreviousLevel", "Canvas/UI/HUD/NextLevel",
                                      "Canvas/UI/HUD/NextLevel"}));
  // --level writes 3 to both counters first; then 2, 3 and 4 (one above the highest level
  // reached, which the next read clamps, as the counters always do).
  EXPECT_EQ(levels, (std::vector<int>{3, 2, 3, 4}));
}

TEST_F(ReplayTest, AMissingInputFileStopsTheRunAndNamesTheFile) {
  const std::string missing = (_dir / "no-such-replay.json").string();
  GameRun run = Play(1, missing, 2.0, "missing");
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.output.find("no-such-replay.json"), std::string::npos) << run.output;
  EXPECT_TRUE(run.OfKind("scene_loaded").empty());
}

}  // namespace
