/*
 * Checks how LevelSystem turns the stored level number into a level name. The first group whose
 * range holds the level index answers: an ordered group by position in its list, a random one by a
 * weighted draw that then changes the weights. When no level can be chosen, the selector returns
 * Level1 and logs one error. Order matters in these tests, because the selector's first frame sets
 * the weights to 1: a test calls Step before drawing to start from equal weights, or skips it to
 * draw with its own. The random draws are checked through the selector's log lines, and the last
 * test covers the number format those lines use.
 */
#include "flow_fixture.h"

#include "engine/base/random.h"
#include "game/flow/level_system.h"
#include "game/flow/plain_number.h"

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace flow_test {
namespace {

using game::LevelSystem;
using GroupItem = game::LevelSystem::GroupItem;
using LevelItem = game::LevelSystem::LevelItem;

// A new GroupItem already holds an empty list, so names go straight in through the pointer. Copies
// of the group share that list, as its levels member is a shared_ptr.
GroupItem MakeGroup(int lower, int upper, bool random, const std::vector<std::string>& names,
                    float weight = 1.0f) {
  GroupItem group;
  group.lowerRange = lower;
  group.upperRange = upper;
  group.randomSelection = random;
  for (const std::string& name : names) group.levels->push_back({name, weight});
  return group;
}

// The number in each name is its position in the list, so an expected "A8" reads as entry 8 of the
// A group.
std::vector<std::string> Names(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

// Returns a copy, so the result is a snapshot that later draws don't change.
std::vector<float> Weights(const GroupItem& group) {
  std::vector<float> weights;
  for (const LevelItem& item : *group.levels) weights.push_back(item.probability);
  return weights;
}

// The number after marker in line, as the log wrote it.
float NumberAfter(const std::string& line, const std::string& marker) {
  const size_t at = line.find(marker);
  EXPECT_NE(at, std::string::npos) << line;
  return std::strtof(line.c_str() + at + marker.size(), nullptr);
}

class LevelSystemTest : public FlowFixture {
 protected:
  // The groups are set before any Step, so the selector's first frame already finds them. The
  // engine's object holds the component; callers only borrow the reference.
  LevelSystem& MakeSelector(std::vector<GroupItem> groups) {
    engine::SceneObject* object = engine->CreateObject("Selector");
    LevelSystem* selector = object->AddComponent<LevelSystem>();
    selector->groups = std::move(groups);
    return *selector;
  }
  // The selection for level index, through the stored level number.
  std::string AtIndex(LevelSystem& selector, int index) {
    // The level index is one below the stored level number: index 9 is stored as level 10.
    SetCounters(index + 1, 1000);
    return selector.GetRandomLevel();
  }
};

TEST_F(LevelSystemTest, OrderedGroupsPickByPosition) {
  LevelSystem& selector = MakeSelector(
      {MakeGroup(9, 19, false, Names("A", 20)), MakeGroup(15, 30, false, Names("B", 4))});
  Step();
  struct Case {
    int index;
    const char* expected;
  };
  // The first group doesn't count from its lowerRange: index 9 is level 10, and 10 - 2 gives
  // position 8. The second counts from the index after the first group's upperRange, not from its
  // own 15: index 20 gives 0, and index 30 gives 10, which wraps over four names to 2.
  const Case cases[] = {
      {9, "A8"},  // the first group counts from the level number minus 2
      {12, "A11"},  //
      {16, "A15"},  // overlapping ranges: the earlier group wins
      {19, "A18"},  //
      {20, "B0"},  // a later group wraps around its list
      {23, "B3"},  //
      {24, "B0"},  //
      {30, "B2"},  //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level index " + std::to_string(c.index));
    EXPECT_EQ(AtIndex(selector, c.index), c.expected);
  }
  EXPECT_EQ(log.ErrorCount(), 0);
}

TEST_F(LevelSystemTest, IndicesNoGroupAnswersForFallBackToTheFirstLevelWithOneError) {
  LevelSystem& selector = MakeSelector({MakeGroup(9, 12, false, Names("A", 3)),
                                        MakeGroup(13, 14, true, {}), MakeGroup(15, 16, false, {})});
  Step();
  struct Case {
    int index;
    const char* mentions;
  };
  // The first ordered group doesn't wrap: position 8 in a list of three is an error. Groups are
  // numbered from 0 in the messages, so "group 1" is the second one.
  const Case cases[] = {
      {9, "position 8"},  // the first ordered group is too short
      {13, "group 1"},  // a random group without levels
      {15, "group 2"},  // an ordered group without levels
      {40, "level index"},  // beyond every range
      {3, "level index"},  // below every range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level index " + std::to_string(c.index));
    // Cleared for each case, so the count below belongs to this one lookup.
    log.Clear();
    EXPECT_EQ(AtIndex(selector, c.index), "Level1");
    // Must stop the test on failure, since the next line reads the first error.
    ASSERT_EQ(log.ErrorCount(), 1);
    const std::string error = log.Texts(engine::Log::Level::Error).at(0);
    EXPECT_NE(error.find(std::to_string(c.index)), std::string::npos) << error;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
}

TEST_F(LevelSystemTest, ADrawLogsItsSumAndEveryLevelUpToTheChosenOne) {
  LevelSystem& selector = MakeSelector({MakeGroup(9, 99, true, Names("R", 3), 5.0f)});
  Step();  // the first frame resets every weight to 1
  ASSERT_EQ(Weights(selector.groups[0]), (std::vector<float>{1.0f, 1.0f, 1.0f}));
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The draw before left one weight at 0 and the others at 1.0001, which would make the sum
    // 2.0002. A new group brings it back to 3.
    selector.groups[0] = MakeGroup(9, 99, true, Names("R", 3), 1.0f);
    engine::Random::Seed(seed);
    log.Clear();
    const std::string chosen = AtIndex(selector, 10);
    const std::vector<std::string> lines = log.Texts(engine::Log::Level::Info);
    ASSERT_GE(lines.size(), 2u);
    ASSERT_EQ(lines[0].rfind("probabilitySumm = 3 rnd = ", 0), 0u) << lines[0];
    // The expected level is worked out from the logged number, so the test doesn't depend on which
    // values the generator gives for a seed.
    const float r = NumberAfter(lines[0], " rnd = ");
    // The level whose stretch of [0, 3] holds r, the earlier one on a boundary.
    const int expected = r <= 1.0f ? 0 : r <= 2.0f ? 1 : 2;
    EXPECT_EQ(chosen, "R" + std::to_string(expected));
    // One line for the sum, then one for each level up to the chosen one. With r = 1.5 the second
    // level is chosen and three lines are logged.
    ASSERT_EQ(lines.size(), 1u + static_cast<size_t>(expected) + 1u);
    for (int i = 0; i <= expected; ++i) {
      EXPECT_EQ(lines[1 + i],
                "curProbAccum = " + game::PlainNumber(static_cast<float>(i)) +
                    " curProbAccum + i.p = " + game::PlainNumber(static_cast<float>(i + 1)));
    }
    // A draw sets the chosen weight to 0 and raises the others by 0.0001.
    std::vector<float> weights(3, 1.0001f);
    weights[static_cast<size_t>(expected)] = 0.0f;
    EXPECT_EQ(Weights(selector.groups[0]), weights);
  }
}

TEST_F(LevelSystemTest, ALevelJustDrawnDoesNotComeStraightBack) {
  LevelSystem& selector = MakeSelector({MakeGroup(9, 99, true, Names("R", 3))});
  Step();
  engine::Random::Seed(2024);
  std::string previous = AtIndex(selector, 9);
  std::set<std::string> seen{previous};
  // Drawing R0 and then R1 from equal weights leaves 0.0001, 0 and 1.0002. The level just drawn
  // has a stretch of no width, while the earlier one slowly regains its chance.
  for (int draw = 0; draw < 200; ++draw) {
    SCOPED_TRACE("draw " + std::to_string(draw));
    const std::string next = AtIndex(selector, 9);
    EXPECT_NE(next, previous);
    seen.insert(next);
    previous = next;
  }
  // A weight of 0 doesn't shut a level out for good: all three turn up.
  EXPECT_EQ(seen.size(), 3u);
  // The chosen level is always at 0, the others above it.
  int zeros = 0;
  for (float weight : Weights(selector.groups[0])) zeros += weight == 0.0f ? 1 : 0;
  EXPECT_EQ(zeros, 1);
}

TEST_F(LevelSystemTest, ASecondDrawAfterTheFirstLevelSeesTheRaisedWeights) {
  GroupItem group = MakeGroup(9, 99, true, Names("R", 3));
  (*group.levels)[0].probability = 0.0f;
  (*group.levels)[1].probability = 1.0001f;
  (*group.levels)[2].probability = 1.0001f;
  // Drawn before the selector's first frame: the weights above are used as they are.
  LevelSystem& selector = MakeSelector({group});
  engine::Random::Seed(77);
  log.Clear();
  const std::string chosen = AtIndex(selector, 9);
  const std::vector<std::string> lines = log.Texts(engine::Log::Level::Info);
  ASSERT_FALSE(lines.empty());
  // The sum is added in float here too, so that its text matches the logged one. The rfind from 0
  // tests for a prefix, as the random number follows.
  EXPECT_EQ(lines[0].rfind("probabilitySumm = " + game::PlainNumber(1.0001f + 1.0001f), 0), 0u)
      << lines[0];
  EXPECT_NE(chosen, "R0");
}

TEST_F(LevelSystemTest, ASingleLevelIsAlwaysReturnedAndKeepsWeightZero) {
  LevelSystem& selector = MakeSelector({MakeGroup(9, 99, true, {"Only"})});
  Step();
  engine::Random::Seed(5);
  for (int draw = 0; draw < 5; ++draw) {
    SCOPED_TRACE("draw " + std::to_string(draw));
    EXPECT_EQ(AtIndex(selector, 50), "Only");
    // From the second draw on the sum is 0, yet the level is still found, because a boundary
    // counts as inside its stretch.
    EXPECT_EQ(Weights(selector.groups[0]), std::vector<float>{0.0f});
  }
}

TEST_F(LevelSystemTest, AllWeightsZeroPicksTheFirstLevel) {
  // Before its first frame the selector draws with the weights it was given.
  LevelSystem& selector = MakeSelector({MakeGroup(9, 99, true, Names("Z", 3), 0.0f)});
  engine::Random::Seed(11);
  log.Clear();
  EXPECT_EQ(AtIndex(selector, 9), "Z0");
  const std::vector<std::string> lines = log.Texts(engine::Log::Level::Info);
  ASSERT_EQ(lines.size(), 2u);
  // With a sum of 0 the number drawn is 0 as well, and the first level's stretch from 0 to 0 holds
  // it. The walk ends there, hence two lines.
  EXPECT_EQ(lines[0], "probabilitySumm = 0 rnd = 0");
  EXPECT_EQ(lines[1], "curProbAccum = 0 curProbAccum + i.p = 0");
  EXPECT_EQ(Weights(selector.groups[0]), (std::vector<float>{0.0f, 0.0001f, 0.0001f}));
  // The first frame then resets them all, the one just drawn included.
  Step();
  EXPECT_EQ(Weights(selector.groups[0]), (std::vector<float>{1.0f, 1.0f, 1.0f}));
}

TEST_F(LevelSystemTest, WeightsBelowZeroChooseNothingAndFallBackWithOneError) {
  LevelSystem& selector = MakeSelector({MakeGroup(9, 99, true, Names("N", 2), -1.0f)});
  engine::Random::Seed(3);
  log.Clear();
  EXPECT_EQ(AtIndex(selector, 9), "Level1");
  EXPECT_EQ(log.ErrorCount(), 1);
  // The sum line shows that the draw did take place and that the fallback came after it, unlike a
  // group with an empty list.
  EXPECT_EQ(log.Count("probabilitySumm = -2 rnd = "), 1);
}

TEST_F(LevelSystemTest, GoingAwaySavesGroupsThatShareTheirLevelLists) {
  // The saved groups are static and outlive the selector, so they are cleared here and again at
  // the end to keep tests apart.
  game::LevelData::groupsSaved.clear();
  LevelSystem& selector = MakeSelector(
      {MakeGroup(9, 19, false, Names("A", 11)), MakeGroup(20, 29, true, Names("B", 2))});
  Step();
  // Taken before the selector goes away. Holding the pointer keeps the list alive, and selector
  // itself isn't used after Destroy.
  std::shared_ptr<std::vector<LevelItem>> shared = selector.groups[1].levels;
  engine::Destroy(&selector.GetSceneObject());
  Step();
  ASSERT_EQ(game::LevelData::groupsSaved.size(), 2u);
  EXPECT_EQ(game::LevelData::groupsSaved[0].lowerRange, 9);
  EXPECT_EQ(game::LevelData::groupsSaved[1].upperRange, 29);
  // Compares the pointers, not the contents: the saved group must hold the very same list, so a
  // weight changed through one shows in the other.
  EXPECT_EQ(game::LevelData::groupsSaved[1].levels, shared);
  (*shared)[0].probability = 0.25f;
  EXPECT_EQ((*game::LevelData::groupsSaved[1].levels)[0].probability, 0.25f);
  game::LevelData::groupsSaved.clear();
}

TEST_F(LevelSystemTest, ReadsItsGroupsFromTheSceneFile) {
  scenes.texts["Main"] = R"({"objects": [{"name": "Flow", "components": [
    {"type": "LevelSystem", "groups": [
      {"isFoldout": true, "lowerRange": 9, "upperRange": 19, "randomSelection": false,
       "levels": [{"level": "Level1", "probability": 0.5}, {"level": "Level2", "probability": 2}]},
      {"lowerRange": 20, "upperRange": 99, "randomSelection": true,
       "levels": [{"level": "Level3", "probability": 0}]}]}]}]})";
  ASSERT_TRUE(engine::SceneManager::LoadScene("Main"));
  Step();
  engine::SceneObject* flow = engine->Find("Flow");
  ASSERT_NE(flow, nullptr);
  LevelSystem* selector = flow->GetComponent<LevelSystem>();
  ASSERT_NE(selector, nullptr);
  ASSERT_EQ(selector->groups.size(), 2u);
  EXPECT_TRUE(selector->groups[0].isFoldout);
  // The second group leaves isFoldout out of the scene text, which reads as false.
  EXPECT_FALSE(selector->groups[1].isFoldout);
  EXPECT_EQ(selector->groups[0].upperRange, 19);
  EXPECT_TRUE(selector->groups[1].randomSelection);
  ASSERT_EQ(selector->groups[0].levels->size(), 2u);
  EXPECT_EQ((*selector->groups[0].levels)[1].level, "Level2");
  // Each group has a list of its own, and the first frame reset the weights.
  EXPECT_NE(selector->groups[0].levels, selector->groups[1].levels);
  // The file gave 0.5 and 2 here and 0 below, so equal weights of 1 show that the reset overrides
  // the scene's values.
  EXPECT_EQ(Weights(selector->groups[0]), (std::vector<float>{1.0f, 1.0f}));
  EXPECT_EQ(Weights(selector->groups[1]), std::vector<float>{1.0f});
}

// The text has no exponent even for 0.00002 or 1e10, negative zero loses its sign, and reading the
// text back gives an equal float.
TEST(PlainNumber, WritesTheShortestPlainDecimal) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.0f, "0"},         {-0.0f, "0"},           {1.0f, "1"},
      {3.0f, "3"},         {1.0001f, "1.0001"},    {2.0002f, "2.0002"},
      {0.0001f, "0.0001"}, {0.00002f, "0.00002"},  {-0.5f, "-0.5"},
      {12.25f, "12.25"},   {1e10f, "10000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(game::PlainNumber(c.value), c.text);
    EXPECT_EQ(std::strtof(game::PlainNumber(c.value).c_str(), nullptr), c.value);
  }
}

}  // namespace
}  // namespace flow_test
