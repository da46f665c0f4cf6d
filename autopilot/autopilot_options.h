#pragma once

#include <string>

namespace CLI {
class App;
}

namespace autopilot {

/// The command line of the autopilot, the level check and the level maps.
struct AutopilotOptions {
  /// --autopilot: the autopilot plays (headless or in the window).
  bool autopilot = false;
  /// --verify: every level is played headless by the autopilot and must be won.
  bool verify = false;
  /// --only NAME,NAME...: the levels to verify.
  std::string only;
  /// --report FILE.json: the verify table as JSON.
  std::string report;
  /// --maps DIR: one picture per verified level.
  std::string maps;
  /// --map FILE.png: a picture of the level played, at the end of any run.
  std::string map;
  /// --level-scene NAME: the level flow of the main scene loads this scene for the first level.
  std::string levelScene;
  /// --level-dir DIR: where --level-scene's file lies, when not in the assets folder.
  std::string levelDir;
  /// --verify-result FILE: the run writes its verify row to FILE (used by --verify).
  std::string resultFile;
  /// --end-with-level: the run ends soon after its level was won or lost.
  bool endWithLevel = false;
  /// --tolerance: with --verify, each won level's input is played again shifted in time, to
  /// find how early and how late it may come and still win (the level's difficulty).
  bool tolerance = false;
};

/// Adds the options above to cli.
void AddAutopilotOptions(CLI::App& cli, AutopilotOptions& options);

}  // namespace autopilot
