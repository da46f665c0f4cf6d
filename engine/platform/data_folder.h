#pragma once

#include "engine/core/result.h"

#include <string>

namespace engine {

/// The per-user folder where the game keeps what it saves (preferences, data files, the analytics
/// queue). Resolved in this order: $CARGOROAD_DATA_DIR, the command line's --data-dir
/// (SetOverride), $XDG_DATA_HOME/cargoroad, ~/.local/share/cargoroad. Main thread only.
class DataFolder {
 public:
  /// Sets the folder given on the command line; an empty path clears it. The environment
  /// variable CARGOROAD_DATA_DIR still wins over it.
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
};

}  // namespace engine
