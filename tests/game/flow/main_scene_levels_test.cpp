#include "flow_fixture.h"

#include "engine/core/random.h"
#include "game/flow/level_system.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

namespace flow_test {
namespace {

// The level selector of the game's own main scene, read by the real scene-file loader: every level
// index from 9 up must name a level scene that exists.
class MainSceneLevelsTest : public FlowFixture {
 protected:
  static std::string AssetsDir() {
    const char* assets = std::getenv("CARGOROAD_ASSETS");
    return assets != nullptr ? assets : "assets";
  }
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
  const int indices[] = {9, 10, 11, 15, 20, 50, 99, 100, 1000, 123456, INT_MAX - 1};
  for (int index : indices) {
    SCOPED_TRACE("level index " + std::to_string(index));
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

}  // namespace
}  // namespace flow_test
