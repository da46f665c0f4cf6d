#include "flow_fixture.h"

#include "engine/base/random.h"
#include "game/flow/level_system.h"
#include "support/test_files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace flow_test {
namespace {

using testing_support::AssetsDir;

// The level selector of the game's own main scene, read by the real scene-file loader: every level
// index from 9 up must name a level scene that exists.
class MainSceneLevelsTest : public FlowFixture {
 protected:
  // The LevelSystem entry of assets/scenes/Main.json, or null.
  static nlohmann::json SelectorEntry() {
    std::ifstream in(AssetsDir() + "/scenes/Main.json");
    if (!in) return nullptr;
    const nlohmann::json main = nlohmann::json::parse(in, nullptr, false);
    nlohmann::json found;
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& object) {
      for (const auto& component : object.value("components", nlohmann::json::array())) {
        if (component.value("type", "") == "LevelSystem") found = component;
      }
      for (const auto& child : object.value("children", nlohmann::json::array())) walk(child);
    };
    if (main.is_object()) {
      for (const auto& object : main.value("objects", nlohmann::json::array())) walk(object);
    }
    return found;
  }
};

TEST_F(MainSceneLevelsTest, EveryLevelIndexFromNineUpNamesAnExistingScene) {
  const nlohmann::json entry = SelectorEntry();
  ASSERT_TRUE(entry.is_object()) << "no LevelSystem in " << AssetsDir() << "/scenes/Main.json";
  scenes.texts["Selector"] =
      nlohmann::json{{"objects", {{{"name", "Selector"}, {"components", {entry}}}}}}.dump();
  ASSERT_TRUE(engine::SceneManager::LoadScene("Selector"));
  Step();
  game::LevelSystem* selector = engine->Find("Selector")->GetComponent<game::LevelSystem>();
  ASSERT_NE(selector, nullptr);
  engine::Random::Seed(8);
  // The level number is the index plus one, so INT_MAX - 1 is the largest index that does not
  // overflow.
  const int indices[] = {9, 10, 11, 15, 20, 50, 99, 100, 1000, 123456, INT_MAX - 1};
  for (int index : indices) {
    SCOPED_TRACE("level index " + std::to_string(index));
    // A group with random selection can return a different name on each draw.
    for (int draw = 0; draw < 3; ++draw) {
      SetCounters(index + 1, INT_MAX);
      const std::string scene = selector->GetRandomLevel();
      EXPECT_TRUE(std::filesystem::exists(AssetsDir() + "/scenes/" + scene + ".json")) << scene;
    }
  }
  EXPECT_EQ(log.ErrorCount(), 0);
}

// From level 10 to level 30 a player meets at least ten different layouts, and the groups both
// walk in order and draw by weight.
TEST_F(MainSceneLevelsTest, LevelsTenToThirtyBringTenLayoutsOrMore) {
  const nlohmann::json entry = SelectorEntry();
  ASSERT_TRUE(entry.is_object());
  bool ordered = false;
  bool weighted = false;
  for (const auto& group : entry["groups"]) {
    (group.value("randomSelection", false) ? weighted : ordered) = true;
  }
  EXPECT_TRUE(ordered);
  EXPECT_TRUE(weighted);
  scenes.texts["Selector"] =
      nlohmann::json{{"objects", {{{"name", "Selector"}, {"components", {entry}}}}}}.dump();
  ASSERT_TRUE(engine::SceneManager::LoadScene("Selector"));
  Step();
  game::LevelSystem* selector = engine->Find("Selector")->GetComponent<game::LevelSystem>();
  ASSERT_NE(selector, nullptr);
  engine::Random::Seed(3);
  std::set<std::string> layouts;
  for (int level = 10; level <= 30; ++level) {
    SetCounters(level, level);
    layouts.insert(selector->GetRandomLevel());
  }
  EXPECT_GE(layouts.size(), 10u);
}

// The scenes a player meets from level 10 to level 200, on the paths a player can take: winning
// level after level with one selector, and pressing R, which loads the main scene again and so
// starts a new selector whose weights are reset, before some of the levels. A TRY AGAIN loads the
// same scene again and draws nothing.
class MainSceneLevelsPathTest : public MainSceneLevelsTest {
 protected:
  void SetUp() override {
    MainSceneLevelsTest::SetUp();
    const nlohmann::json entry = SelectorEntry();
    ASSERT_TRUE(entry.is_object());
    groups = entry["groups"];
    scenes.texts["Selector"] =
        nlohmann::json{{"objects", {{{"name", "Selector"}, {"components", {entry}}}}}}.dump();
  }
  // A new selector, as a main scene loaded again makes one: a load alone replaces the old one.
  game::LevelSystem* NewSelector() {
    EXPECT_TRUE(engine::SceneManager::LoadScene("Selector"));
    Step();
    return engine->Find("Selector")->GetComponent<game::LevelSystem>();
  }
  // The scenes of levels first to last; restartEvery > 0 presses R before every such level.
  std::vector<std::string> Play(int first, int last, int restartEvery) {
    std::vector<std::string> met;
    game::LevelSystem* selector = NewSelector();
    for (int level = first; level <= last; ++level) {
      if (restartEvery > 0 && level % restartEvery == 0) selector = NewSelector();
      SetCounters(level, level);
      met.push_back(selector->GetRandomLevel());
    }
    return met;
  }
  nlohmann::json groups;
};

TEST_F(MainSceneLevelsPathTest, FortyLayoutsBeforeAnyRepeatsAndNoneTwiceWithinEightLevels) {
  for (uint32_t seed : {1u, 3u, 8u, 2024u}) {
    for (int restartEvery : {0, 1, 3, 7}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", R before every level divisible by " +
                   std::to_string(restartEvery));
      engine::Random::Seed(seed);
      const std::vector<std::string> met = Play(10, 200, restartEvery);
      std::set<std::string> layouts(met.begin(), met.begin() + 91);  // levels 10 to 100
      EXPECT_GE(layouts.size(), 40u);
      size_t firstRepeat = 0;
      std::set<std::string> seen;
      while (firstRepeat < met.size() && seen.insert(met[firstRepeat]).second) ++firstRepeat;
      EXPECT_GE(firstRepeat, 40u) << "a layout came back at level " << 10 + firstRepeat;
      for (size_t i = 0; i < met.size(); ++i) {
        for (size_t j = i + 1; j < met.size() && j < i + 8; ++j) {
          EXPECT_NE(met[i], met[j]) << met[i] << " at levels " << 10 + i << " and " << 10 + j;
        }
      }
    }
  }
  EXPECT_EQ(log.ErrorCount(), 0);
}

TEST_F(MainSceneLevelsPathTest, NoGroupRepeatsTheScenesOfTheGroupBeforeIt) {
  // The groups in the order of their ranges; each one's scenes apart from the one before it.
  std::vector<nlohmann::json> byRange(groups.begin(), groups.end());
  std::sort(byRange.begin(), byRange.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
    return a["lowerRange"].get<int>() < b["lowerRange"].get<int>();
  });
  ASSERT_GE(byRange.size(), 5u);
  EXPECT_EQ(byRange.front()["lowerRange"].get<int>(), 9);
  EXPECT_EQ(byRange.back()["upperRange"].get<int>(), INT_MAX);
  for (size_t i = 1; i < byRange.size(); ++i) {
    SCOPED_TRACE("the group from index " + byRange[i]["lowerRange"].dump());
    EXPECT_EQ(byRange[i]["lowerRange"].get<int>(), byRange[i - 1]["upperRange"].get<int>() + 1)
        << "the ranges leave no index out";
    std::set<std::string> before;
    for (const auto& item : byRange[i - 1]["levels"]) before.insert(item["level"]);
    for (const auto& item : byRange[i]["levels"]) {
      EXPECT_EQ(before.count(item["level"].get<std::string>()), 0u) << item["level"];
    }
  }
  bool ordered = false;
  bool weighted = false;
  for (const auto& group : groups) {
    (group.value("randomSelection", false) ? weighted : ordered) = true;
  }
  EXPECT_TRUE(ordered);
  EXPECT_TRUE(weighted) << "past the checked levels the scenes still come by weight";
}

}  // namespace
}  // namespace flow_test
