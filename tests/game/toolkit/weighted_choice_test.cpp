/*
 * Tests a weighted draw from a list of weight and value pairs, and the cutting of an integer into
 * pieces whose sizes come from such a list. Ordinary weights are judged by frequency over many
 * draws, edge cases by exact results. Cutting must add up to the number, and it throws
 * std::invalid_argument for a list that is empty or holds a size of 0 or less. The generator is
 * shared, so the frequency tests seed it first.
 */
#include "game/toolkit/weighted_choice.h"
#include "engine/base/random.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using game::ChancedPair;
using game::Utils::DivideIntNumberToPieces;
using game::Utils::GetRandomObject;

TEST(WeightedChoice, PairKeepsWeightAndValue) {
  const ChancedPair<std::string> pair(2.5f, "B");
  EXPECT_FLOAT_EQ(pair.Weight(), 2.5f);
  EXPECT_EQ(pair.Value(), "B");
}

// Weights are relative and need not add up to 1: with a total of 4, A has 1/4 and B 3/4. The
// tolerance of 0.015 is about seven standard deviations.
TEST(WeightedChoice, DrawsInProportionToWeight) {
  engine::Random::Seed(7);
  const std::vector<ChancedPair<char>> pairs = {{1.0f, 'A'}, {3.0f, 'B'}};
  std::map<char, int> counts;
  const int draws = 40000;
  for (int i = 0; i < draws; ++i) ++counts[GetRandomObject(pairs)];
  EXPECT_EQ(counts['A'] + counts['B'], draws);
  // A quarter and three quarters, within a few standard deviations (about 0.2 % here).
  EXPECT_NEAR(counts['A'] / static_cast<double>(draws), 0.25, 0.015);
  EXPECT_NEAR(counts['B'] / static_cast<double>(draws), 0.75, 0.015);
}

// A weight of 0 does not rule a pair out when it is the only one.
TEST(WeightedChoice, SinglePairIsAlwaysDrawnWhateverItsWeight) {
  for (float weight : {0.0f, 0.5f, 1.0f, 100.0f}) {
    SCOPED_TRACE("weight " + std::to_string(weight));
    const std::vector<ChancedPair<int>> pairs = {{weight, 42}};
    for (int i = 0; i < 50; ++i) EXPECT_EQ(GetRandomObject(pairs), 42);
  }
}

// With a total weight of 0 there is no proportion to follow, so the result is fixed and needs no
// seed.
TEST(WeightedChoice, AllZeroWeightsGiveTheFirstPair) {
  const std::vector<ChancedPair<int>> pairs = {{0.0f, 1}, {0.0f, 2}, {0.0f, 3}};
  for (int i = 0; i < 50; ++i) EXPECT_EQ(GetRandomObject(pairs), 1);
}

TEST(WeightedChoice, ZeroWeightPairBetweenOthersIsNeverDrawnInPractice) {
  engine::Random::Seed(3);
  const std::vector<ChancedPair<int>> pairs = {{1.0f, 1}, {0.0f, 2}, {1.0f, 3}};
  std::map<int, int> counts;
  for (int i = 0; i < 5000; ++i) ++counts[GetRandomObject(pairs)];
  // The lookup inserts 0 for a key that was never counted, so a value that was not drawn compares
  // equal to 0.
  EXPECT_EQ(counts[2], 0);
  EXPECT_GT(counts[1], 0);
  EXPECT_GT(counts[3], 0);
}

// An empty list is no error: the value type's default comes back, so a caller cannot tell this 0
// from a drawn 0.
TEST(WeightedChoice, EmptyListGivesTheDefaultValue) {
  EXPECT_EQ(GetRandomObject(std::vector<ChancedPair<int>>{}), 0);
  EXPECT_EQ(GetRandomObject(std::vector<ChancedPair<std::string>>{}), "");
  EXPECT_EQ(GetRandomObject(std::vector<ChancedPair<const char*>>{}), nullptr);
}

TEST(WeightedChoice, DividesIntoPiecesThatAddUp) {
  struct Case {
    int number;
    std::vector<ChancedPair<int32_t>> chances;
    std::vector<int32_t> expected;
  };
  // With one size on offer every draw is the same, so the pieces are exact. The last is cut to
  // what remains: 10 gives 3, 3, 3 and then 1. A number of 0 or less gives no pieces.
  const std::vector<Case> cases = {
      {10, {{1.0f, 3}}, {3, 3, 3, 1}}, {7, {{1.0f, 7}}, {7}}, {6, {{1.0f, 2}}, {2, 2, 2}},
      {1, {{1.0f, 5}}, {1}},           {0, {{1.0f, 3}}, {}},  {-4, {{1.0f, 3}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("number " + std::to_string(c.number));
    EXPECT_EQ(DivideIntNumberToPieces(c.number, c.chances), c.expected);
  }
}

TEST(WeightedChoice, RandomPiecesAlwaysAddUpAndComeFromTheList) {
  engine::Random::Seed(11);
  const std::vector<ChancedPair<int32_t>> chances = {{1.0f, 1}, {2.0f, 4}, {1.0f, 9}};
  for (int number : {1, 5, 13, 100, 1000}) {
    SCOPED_TRACE("number " + std::to_string(number));
    const std::vector<int32_t> pieces = DivideIntNumberToPieces(number, chances);
    // Must hold before back() is called below, which is undefined on an empty vector.
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(std::accumulate(pieces.begin(), pieces.end(), 0), number);
    // Leaves out the last piece, which may be a cut remainder that is not in the list: for 13,
    // draws of 9 and 9 give 9 and 4, and for 5, draws of 1 and 9 give 1 and 4.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
      EXPECT_TRUE(pieces[i] == 1 || pieces[i] == 4 || pieces[i] == 9) << pieces[i];
    }
    EXPECT_GE(pieces.back(), 1);
    EXPECT_LE(pieces.back(), 9);
  }
}

// A size of 0 or less would never bring the remainder down. Weight 0 does not excuse such an
// entry, and the list is checked even if the number is 0.
TEST(WeightedChoice, ChancesThatCouldNeverUseTheNumberUpAreRefused) {
  struct Case {
    const char* name;
    std::vector<ChancedPair<int32_t>> chances;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"a zero", {{1.0f, 3}, {1.0f, 0}}},
      {"a negative", {{1.0f, -2}}},
      {"a zero of weight 0", {{1.0f, 2}, {0.0f, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(DivideIntNumberToPieces(10, c.chances), std::invalid_argument);
    // Refused also when there is nothing to cut, since the list itself is at fault.
    EXPECT_THROW(DivideIntNumberToPieces(0, c.chances), std::invalid_argument);
  }
}

TEST(WeightedChoice, RefusalNamesTheBadEntry) {
  try {
    (void)DivideIntNumberToPieces(5, {{1.0f, 2}, {1.0f, 0}});
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    // The message gives the zero-based index, so the second entry is chances[1].
    EXPECT_NE(std::string(error.what()).find("chances[1]"), std::string::npos) << error.what();
  }
}

}  // namespace
