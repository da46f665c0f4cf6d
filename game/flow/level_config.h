#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace game {

/// The settings of one level: an amount of food and a pair of per-throw limits.
class Config {
 public:
  /// Food amount of the level.
  int32_t RemainingFood() const { return _remainingFood; }
  /// Changes the food amount.
  void SetRemainingFood(int32_t value) { _remainingFood = value; }
  /// Two integers per level (empty until set).
  const std::vector<int32_t>& MaxFoodPerThrow() const { return _maxFoodPerThrow; }
  /// Replaces the pair.
  void SetMaxFoodPerThrow(std::vector<int32_t> value) { _maxFoodPerThrow = std::move(value); }

 private:
  int32_t _remainingFood = 0;
  std::vector<int32_t> _maxFoodPerThrow;
};

/// The per-level settings table, levels 1 to 25, built once on first use.
class LevelConfig {
 public:
  /// Never made: the table is static.
  LevelConfig() = delete;

  /// The table itself; callers may read or change it.
  static std::map<int32_t, Config>& LvlConfig();
  /// The record of the current level (PrefsWrapper::Level()) limited to 1 .. the table's size.
  /// The record itself, not a copy: changing it changes the table. Throws std::out_of_range when a
  /// caller removed that key.
  static Config& GetCurrentConfig();
};

}  // namespace game
