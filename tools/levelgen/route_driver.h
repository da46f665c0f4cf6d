#pragma once

#include "level_builder.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace levelgen {

/// How to drive one level for a replay.
struct DriveOptions {
  /// The assets folder the game reads.
  std::string assetsDir;
  /// The data folder of the run (preferences, saved data); a fresh one keeps runs repeatable.
  std::string dataDir;
  /// The level number the main scene starts at.
  int level = 1;
  /// The line to follow, from the level's description.
  std::vector<GroundPoint> route;
  /// Seconds of game time the run lasts.
  double seconds = 60.0;
  /// Above 0: after this many seconds the finger swings hard right and stays there, off the road.
  double swerveAt = 0.0;
};

/// What the drive recorded and how the level ended.
struct DriveResult {
  /// The pointer events in the input format of `cargoroad --input`.
  nlohmann::ordered_json events = nlohmann::ordered_json::array();
  /// "won", "lost" or "" when the level did not end.
  std::string end;
  /// Game seconds at which the level ended.
  double endTime = 0.0;
  /// The level scene that the main scene loaded.
  std::string sceneName;
  /// Diamonds still in the level at the end of the run.
  int diamondsLeft = 0;
};

/// Plays the main scene headless through the game's own runner (app::RunHeadless), exactly as
/// `cargoroad --headless --scene Main --level N` does, while a finger held on the screen steers
/// the machine along the route (it aims at a point a few units ahead on the route). Replaying the
/// recorded events gives the same run.
DriveResult DriveRoute(const DriveOptions& options);

}  // namespace levelgen
