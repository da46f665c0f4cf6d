/*
 * Checks the table of per-level settings and the lookup of the current level's record. PlayLevel
 * stores a level number in real preferences; GetCurrentConfig reads it back through PrefsWrapper,
 * limits it to the last level of the table and returns a reference into that table. The table is
 * shared by all callers and keeps their changes, so a test that alters it has to put the old
 * values back.
 */
#include "game/flow/level_config.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "game/flow/api/prefs_wrapper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using game::Config;
using game::LevelConfig;
using game::PrefsWrapper;

// Real preferences in a fresh data folder, so the level number of one test never leaks.
class LevelConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cargoroad-config-XXXXXX").string();
    // mkdtemp writes the final name into its argument, so it needs a writable buffer that ends in
    // a zero byte. Copying the string's range leaves that byte out, hence the push_back.
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    ASSERT_NE(mkdtemp(text.data()), nullptr);
    folder = text.data();
    engine::DataFolder::SetOverride(folder);
    // Dropped after the folder has changed, so that the next use opens the preferences in the new
    // one.
    engine::Preferences::ResetShared();
  }
  void TearDown() override {
    // The preferences are let go before their folder is removed. The error code keeps a failed
    // removal from throwing.
    engine::Preferences::ResetShared();
    engine::DataFolder::SetOverride("");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  // Makes level the current one: the stored level is limited by the highest level reached.
  static void PlayLevel(int level) {
    // The ceiling equals the level, so the level reads back unchanged, even 100. It never goes
    // below 1.
    PrefsWrapper::SetMaxLevelReached(std::max(level, 1));
    PrefsWrapper::SetLevel(level);
  }

  std::string folder;
};

// Both ends of a band are included: five bands of four levels and a last one of five make 25.
TEST_F(LevelConfigTest, TheTableHasTwentyFiveLevelsInSixBands) {
  const auto& table = LevelConfig::LvlConfig();
  ASSERT_EQ(table.size(), 25u);
  EXPECT_EQ(table.begin()->first, 1);
  EXPECT_EQ(table.rbegin()->first, 25);
  struct Band {
    int first;
    int last;
    int food;
    std::vector<int32_t> perThrow;
  };
  const std::vector<Band> bands = {{1, 4, 10, {1, 2}},   {5, 8, 15, {1, 3}},
                                   {9, 12, 20, {2, 3}},  {13, 16, 25, {2, 4}},
                                   {17, 20, 30, {3, 4}}, {21, 25, 40, {4, 5}}};
  for (const Band& band : bands) {
    for (int level = band.first; level <= band.last; ++level) {
      SCOPED_TRACE("level " + std::to_string(level));
      const Config& config = table.at(level);
      EXPECT_EQ(config.RemainingFood(), band.food);
      EXPECT_EQ(config.MaxFoodPerThrow(), band.perThrow);
    }
  }
}

TEST_F(LevelConfigTest, TheCurrentLevelPicksItsRecordLimitedToTheTable) {
  struct Case {
    int level;
    int food;
    std::vector<int32_t> perThrow;
  };
  const std::vector<Case> cases = {{1, 10, {1, 2}},  {8, 15, {1, 3}},  {9, 20, {2, 3}},
                                   {21, 40, {4, 5}}, {25, 40, {4, 5}}, {26, 40, {4, 5}},
                                   {100, 40, {4, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    PlayLevel(c.level);
    // Level 100 still reads as 100 here, which shows that the limit to 25 belongs to the table
    // lookup and not to the preferences.
    ASSERT_EQ(PrefsWrapper::Level(), c.level);
    const Config& config = LevelConfig::GetCurrentConfig();
    EXPECT_EQ(config.RemainingFood(), c.food);
    EXPECT_EQ(config.MaxFoodPerThrow(), c.perThrow);
  }
  // With nothing stored the level reads as 1 and gets the first record.
  engine::Preferences::Shared().DeleteAll();
  // Comparing addresses proves that it is the same record and not an equal copy.
  EXPECT_EQ(&LevelConfig::GetCurrentConfig(), &LevelConfig::LvlConfig().at(1));
  // Level 100 is the record of level 25 itself.
  PlayLevel(100);
  EXPECT_EQ(&LevelConfig::GetCurrentConfig(), &LevelConfig::LvlConfig().at(25));
}

TEST_F(LevelConfigTest, TheReturnedRecordIsTheTablesOwn) {
  PlayLevel(3);
  Config& config = LevelConfig::GetCurrentConfig();
  const int before = config.RemainingFood();
  config.SetRemainingFood(99);
  EXPECT_EQ(LevelConfig::GetCurrentConfig().RemainingFood(), 99);
  // Level 4 starts with the same values as level 3, so it would show a record shared within the
  // band.
  EXPECT_EQ(LevelConfig::LvlConfig().at(4).RemainingFood(), 10);
  // Each level has an array of its own.
  config.SetMaxFoodPerThrow({7, 8});
  EXPECT_EQ(LevelConfig::LvlConfig().at(2).MaxFoodPerThrow(), (std::vector<int32_t>{1, 2}));
  // Later users of the table in this process would otherwise see 99 and {7, 8}.
  config.SetRemainingFood(before);
  config.SetMaxFoodPerThrow({1, 2});
}

TEST_F(LevelConfigTest, AKeyRemovedByACallerIsReportedByName) {
  auto& table = LevelConfig::LvlConfig();
  // A copy, because erasing the entry destroys the record. Level 7 lies inside the table, so the
  // limit to the last level cannot steer around the gap.
  Config saved = table.at(7);
  table.erase(7);
  PlayLevel(7);
  try {
    (void)LevelConfig::GetCurrentConfig();
    ADD_FAILURE() << "no error";
  } catch (const std::out_of_range& error) {
    EXPECT_NE(std::string(error.what()).find("level 7"), std::string::npos) << error.what();
  }
  // Reached even when a check above failed, since those checks do not end the test, so the table
  // is whole again.
  table.emplace(7, saved);
  EXPECT_EQ(LevelConfig::GetCurrentConfig().RemainingFood(), 15);
}

}  // namespace
