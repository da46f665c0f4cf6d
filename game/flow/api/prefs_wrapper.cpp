/*
 * Reads and writes two stored counters; only reading the level applies limits, so a stored value
 * out of range stays in the store as it is.
 */
#include "game/flow/api/prefs_wrapper.h"

#include "engine/platform/preferences.h"

namespace game {

int PrefsWrapper::Level() {
  int stored = engine::Preferences::Shared().GetInt(kLevelKey, 0);
  int ceiling = MaxLevelReached();
  // Tested before the ceiling, so the result is 1 even when the ceiling is 0 or less. Stored 9
  // with ceiling 6 gives 6.
  if (stored < 1) return 1;
  if (stored > ceiling) return ceiling;
  return stored;
}

void PrefsWrapper::SetLevel(int value) { engine::Preferences::Shared().SetInt(kLevelKey, value); }

int PrefsWrapper::MaxLevelReached() {
  return engine::Preferences::Shared().GetInt(kMaxLevelReachedKey, 1);
}

void PrefsWrapper::SetMaxLevelReached(int value) {
  engine::Preferences::Shared().SetInt(kMaxLevelReachedKey, value);
}

engine::Preferences::Transaction PrefsWrapper::BeginTransaction() {
  return engine::Preferences::Shared().BeginTransaction();
}

}  // namespace game
