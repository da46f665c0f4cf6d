/*
 * Checks the conversion of enumerators to names and back, and the random choice of an enumerator.
 * Scenes carries most tests because it has two values to tell apart, while Tags and Layers cover
 * the single-value case. Parse throws std::invalid_argument on failure unless the caller passes a
 * default, which it then returns. The tests that draw seed the shared generator first, so their
 * results repeat from run to run.
 */
#include "game/toolkit/enum_helpers.h"

#include "engine/base/random.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

namespace {

using game::EnumName;
using game::REnum;
using game::Utils::Layers;
using game::Utils::Scenes;
using game::Utils::Tags;

TEST(EnumName, GivesTheKeyOfEachEnumerator) {
  EXPECT_EQ(EnumName(Layers::Table), "Table");
  EXPECT_EQ(EnumName(Tags::VFXcollector), "VFXcollector");
  EXPECT_EQ(EnumName(Scenes::StartMenuScene), "StartMenuScene");
  EXPECT_EQ(EnumName(Scenes::Game), "Game");
  // A value outside the declared ones has no name.
  EXPECT_EQ(EnumName(static_cast<Scenes>(7)), "");
  // Values on both sides of the declared range give an empty name, not an error.
  EXPECT_EQ(EnumName(static_cast<Scenes>(-1)), "");
}

// The match is exact: no case folding, no trimming of spaces and no numeric form, so "1" is
// refused.
TEST(REnumParse, MatchesNamesWithLetterCaseCounting) {
  struct Case {
    const char* text;
    bool parses;
    Scenes expected;
  };
  const Case cases[] = {
      {"Game", true, Scenes::Game},
      {"StartMenuScene", true, Scenes::StartMenuScene},
      {"game", false, Scenes::StartMenuScene},
      {"GAME", false, Scenes::StartMenuScene},
      {" Game", false, Scenes::StartMenuScene},
      {"Game ", false, Scenes::StartMenuScene},
      {"1", false, Scenes::StartMenuScene},
      {"", false, Scenes::StartMenuScene},
  };
  // In rows that do not parse, the expected value is unused; both the pointer and the std::string
  // form must throw.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    if (c.parses) {
      EXPECT_EQ(REnum::Parse<Scenes>(c.text), c.expected);
      EXPECT_EQ(REnum::Parse<Scenes>(std::string(c.text)), c.expected);
    } else {
      EXPECT_THROW(REnum::Parse<Scenes>(c.text), std::invalid_argument);
      EXPECT_THROW(REnum::Parse<Scenes>(std::string(c.text)), std::invalid_argument);
    }
  }
}

TEST(REnumParse, WithADefaultReturnsTheDefaultOnEveryFailure) {
  const char* missing = nullptr;
  // The default differs from Scenes::Game on purpose, so a match that ignored letter case would be
  // noticed.
  EXPECT_EQ(REnum::Parse<Scenes>("game", Scenes::StartMenuScene), Scenes::StartMenuScene);
  EXPECT_EQ(REnum::Parse<Scenes>("", Scenes::Game), Scenes::Game);
  EXPECT_EQ(REnum::Parse<Scenes>(missing, Scenes::Game), Scenes::Game);
  // Null is tried with both defaults, so a fixed fallback value could not pass.
  EXPECT_EQ(REnum::Parse<Scenes>(missing, Scenes::StartMenuScene), Scenes::StartMenuScene);
  // A text that names an enumerator wins over the default.
  EXPECT_EQ(REnum::Parse<Scenes>("Game", Scenes::StartMenuScene), Scenes::Game);
  EXPECT_EQ(REnum::Parse<Tags>("VFXcollector", static_cast<Tags>(5)), Tags::VFXcollector);
}

// Null has to be caught before a std::string is built from it, which the standard leaves
// undefined.
TEST(REnumParse, AMissingTextFailsWithAnArgumentError) {
  const char* missing = nullptr;
  EXPECT_THROW(REnum::Parse<Scenes>(missing), std::invalid_argument);
}

TEST(REnumParse, TheErrorNamesTheText) {
  try {
    REnum::Parse<Scenes>("Levle1");
    FAIL() << "expected an argument error";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("Levle1"), std::string::npos) << error.what();
  }
}

TEST(GetRandomEnumValue, DrawsEveryEnumeratorAboutEquallyOften) {
  engine::Random::Seed(1234);
  std::map<Scenes, int> counts;
  const int draws = 4000;
  for (int i = 0; i < draws; ++i) ++counts[game::Utils::GetRandomEnumValue<Scenes>()];
  // Checked before the lookups below, since operator[] would insert a missing key. A third key
  // would mean an undeclared value was drawn.
  ASSERT_EQ(counts.size(), 2u);
  // Each half within a few standard deviations (sd is about 32 draws here).
  EXPECT_NEAR(counts[Scenes::StartMenuScene], draws / 2, 150);
  // The allowed 150 is nearly five standard deviations around 2000.
  EXPECT_NEAR(counts[Scenes::Game], draws / 2, 150);
}

TEST(GetRandomEnumValue, ASingleEnumeratorIsAlwaysDrawn) {
  engine::Random::Seed(99);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(game::Utils::GetRandomEnumValue<Tags>(), Tags::VFXcollector);
    EXPECT_EQ(game::Utils::GetRandomEnumValue<Layers>(), Layers::Table);
  }
}

// With two equally likely values, 32 draws would agree by chance only once in 2^32, so equality
// shows that the seed decides the sequence.
TEST(GetRandomEnumValue, FollowsTheSeed) {
  std::vector<Scenes> first;
  std::vector<Scenes> second;
  engine::Random::Seed(7);
  for (int i = 0; i < 32; ++i) first.push_back(game::Utils::GetRandomEnumValue<Scenes>());
  engine::Random::Seed(7);
  for (int i = 0; i < 32; ++i) second.push_back(game::Utils::GetRandomEnumValue<Scenes>());
  EXPECT_EQ(first, second);
}

// The template compiles for any of these types and rejects a non-enumeration at run time, so a
// wrong type argument shows up only when the call is made.
TEST(GetRandomEnumValue, ATypeThatIsNoEnumerationFailsWithAnArgumentError) {
  try {
    game::Utils::GetRandomEnumValue<int>();
    FAIL() << "expected an argument error";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("Enum"), std::string::npos) << error.what();
  }
  EXPECT_THROW(game::Utils::GetRandomEnumValue<std::string>(), std::invalid_argument);
}

}  // namespace
