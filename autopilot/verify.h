#pragma once

#include "autopilot/autopilot.h"
#include "autopilot/autopilot_options.h"

#include <cstdint>

#include <string>
#include <vector>

namespace autopilot {

/// One level's line of the verify table, as read back from its run.
struct VerifyRow {
  std::string scene;
  bool won = false;
  /// The JSON object of the row (the --report keys).
  std::string json;
  /// Why the run gave no row, when it gave none.
  std::string problem;
};

/// The level scenes that --verify plays when no --only is given: Level1 to Level9 and every
/// scene named in the level selector's groups of the main scene, in that order, each once, and
/// only those with a scene file (missing ones are listed in missing). With a level folder that is
/// not the assets folder, every level scene file of that folder instead.
std::vector<std::string> LevelsToVerify(const std::string& assetsDir, const std::string& levelDir,
                                        std::vector<std::string>& missing);

/// How the game's runs are made: the same for every level.
struct VerifySettings {
  /// The assets folder of the game.
  std::string assetsDir;
  /// The frame delta and the seed of each run.
  double dt = 1.0 / 60.0;
  uint32_t seed = 1;
};

/// Writes one verify row as a JSON object (the keys of the --report file).
std::string ReportRowJson(const AutopilotReport& report);

/// --verify: plays each level headless in a run of its own (the game's executable, a few at a
/// time), prints the table, writes the report and the maps, and returns 0 only when every level
/// was won (2 when the options are wrong).
int RunVerify(const AutopilotOptions& options, const VerifySettings& run,
              const std::string& executable, const std::string& assetsOption);

}  // namespace autopilot
