/*
 * Expands a short list of level bands into one record per level and hands out the record for the
 * player's current level. The table is shared and changeable, so an edit through any returned
 * reference is seen by later callers.
 */
#include "game/flow/level_config.h"

#include "game/flow/api/prefs_wrapper.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace game {

namespace {

std::map<int32_t, Config> BuildTable() {
  struct Band {
    int32_t firstLevel;
    int32_t lastLevel;
    int32_t remainingFood;
    int32_t minPerThrow;
    int32_t maxPerThrow;
  };
  // The last band has five levels, the others four.
  static constexpr Band kBands[] = {
      {1, 4, 10, 1, 2},   {5, 8, 15, 1, 3},   {9, 12, 20, 2, 3},
      {13, 16, 25, 2, 4}, {17, 20, 30, 3, 4}, {21, 25, 40, 4, 5},
  };
  std::map<int32_t, Config> table;
  for (const Band& band : kBands) {
    for (int32_t level = band.firstLevel; level <= band.lastLevel; ++level) {
      Config config;
      config.SetRemainingFood(band.remainingFood);
      config.SetMaxFoodPerThrow({band.minPerThrow, band.maxPerThrow});
      // Level 6 falls in the band 5 to 8 and gets food 15 with limits 1 and 3. If bands
      // overlapped, emplace would keep the earlier band's record.
      table.emplace(level, std::move(config));
    }
  }
  return table;
}

}  // namespace

std::map<int32_t, Config>& LevelConfig::LvlConfig() {
  static std::map<int32_t, Config> table = BuildTable();
  return table;
}

Config& LevelConfig::GetCurrentConfig() {
  std::map<int32_t, Config>& table = LvlConfig();
  int32_t level = PrefsWrapper::Level();
  // The upper limit is the number of records, which equals the highest level only while the keys
  // run from 1 without gaps. With 25 records, level 30 uses record 25.
  const auto count = static_cast<int32_t>(table.size());
  if (level < 1) {
    level = 1;
  } else if (level > count) {
    level = count;
  }
  // Callers may change the table; a key they removed is their error, reported by name.
  auto found = table.find(level);
  if (found == table.end()) {
    throw std::out_of_range("LevelConfig: no record for level " + std::to_string(level));
  }
  return found->second;
}

}  // namespace game
