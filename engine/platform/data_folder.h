#pragma once

#include "engine/base/result.h"

#include <string>

namespace engine {

/// The per-user folder where the game keeps what it saves (preferences, data files, the analytics
/// queue). Resolved in this order: the command line's --data-dir (SetOverride),
/// $CARGOROAD_DATA_DIR, $XDG_DATA_HOME/cargoroad, ~/.local/share/cargoroad. Main thread only.
class DataFolder {
 public:
  /// Sets the folder given on the command line; it wins over CARGOROAD_DATA_DIR. An empty path
  /// clears it.
  static void SetOverride(const std::string& path);
  /// The folder the resolution order picks, without touching the disk; a failure says which
  /// variables were missing.
  static Result<std::string> Resolve();
  /// The resolved folder, created with its parents on first use; a failure names the folder and
  /// the system's reason.
  static Result<std::string> Path();
  /// Path() joined with a file name, or the failure of Path().
  static Result<std::string> File(const std::string& name);
  /// Creates folder and its parents when missing; a failure names the folder and the reason.
  static Result<bool> Ensure(const std::string& folder);

  /// Keeps everything the stores save in memory for the rest of the process (the preferences,
  /// the data file, the analytics queue): the same code runs above the files, nothing reaches
  /// the disk. For checks and benches that need no saved data (--no-save); a player's run never
  /// sets it. Set before any store opens.
  static void SetMemoryOnly(bool memoryOnly);
  /// True after SetMemoryOnly(true).
  static bool MemoryOnly();
};

}  // namespace engine
