#pragma once

#include "app/autopilot_options.h"
#include "app/headless_runner.h"

#include <string>
#include <vector>

namespace app {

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

/// --verify: plays each level headless in a run of its own (the game's executable, a few at a
/// time), prints the table, writes the report and the maps, and returns 0 only when every level
/// was won (2 when the options are wrong).
int RunVerify(const AutopilotOptions& options, const RunOptions& run, const std::string& executable,
              const std::string& assetsOption);

}  // namespace app
