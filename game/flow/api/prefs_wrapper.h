#pragma once

#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/platform/preferences.h"

#include <limits>

namespace game {

/// The player's progress: the level number to play and its ceiling, kept in the preferences store
/// under "Level" and "MaxLevelReached". The only place that reads and writes them.
class PrefsWrapper {
 public:
  /// The stored level, 0 when absent, limited to 1 .. MaxLevelReached (the lower bound first).
  static int Level();
  /// Stores value under "Level" as it comes, without a limit.
  static void SetLevel(int value);
  /// The stored ceiling, 1 when absent; no limit.
  static int MaxLevelReached();
  /// Stores value under "MaxLevelReached" as it comes.
  static void SetMaxLevelReached(int value);
  /// Holds back the durable writes of the counters while the result lives, so that changes made
  /// together (the two counters of a win) reach the disk together. Reads see every change at once.
  static engine::Preferences::Transaction BeginTransaction();

  /// value + 1, or value itself at the top of the 32-bit range: the counters stop there instead
  /// of wrapping to a negative level (which would send the player back to level 1).
  static int PlusOne(int value) {
    return value == std::numeric_limits<int>::max() ? value : value + 1;
  }

  static constexpr const char* kLevelKey = "Level";
  static constexpr const char* kMaxLevelReachedKey = "MaxLevelReached";
};

/// Two process-wide values about the level being played. The game only ever clears the first.
class Level {
 public:
  /// The level's scene object, or none.
  static engine::Ref<engine::SceneObject> CurrentLevel() { return _currentLevel; }
  static void SetCurrentLevel(engine::Ref<engine::SceneObject> level) { _currentLevel = level; }
  /// Never written by the game's code.
  static bool IsLevelCompleted() { return _isLevelCompleted; }
  static void SetIsLevelCompleted(bool completed) { _isLevelCompleted = completed; }

 private:
  static inline engine::Ref<engine::SceneObject> _currentLevel;
  static inline bool _isLevelCompleted = false;
};

}  // namespace game
