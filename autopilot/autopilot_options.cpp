/*
 * Binds each command-line switch to one field of the caller's AutopilotOptions; the fields change
 * only when the parser runs, and nothing here checks the values or acts on them.
 */
#include "autopilot/autopilot_options.h"

#include <CLI/CLI.hpp>

namespace autopilot {

// CLI11 keeps references to the fields, so options must outlive the parsing of cli. A switch that
// isn't given leaves its field at the default from the struct.
void AddAutopilotOptions(CLI::App& cli, AutopilotOptions& options) {
  cli.add_flag("--autopilot", options.autopilot,
               "The autopilot plays: it steers through the pointer like a finger");
  cli.add_flag("--verify", options.verify,
               "Play every level headless with the autopilot; fails unless all are won");
  // The comma-separated names arrive as one string; splitting them is left to whoever reads the
  // field.
  cli.add_option("--only", options.only, "With --verify: only these level scenes (NAME,NAME...)");
  cli.add_option("--report", options.report, "With --verify: write the table as JSON to FILE");
  cli.add_flag("--tolerance", options.tolerance,
               "With --verify: measure how far in time each winning input may shift and still win");
  cli.add_option("--maps", options.maps, "With --verify: write a map of each level into DIR");
  cli.add_option("--map", options.map, "At the end, write a top-down map of the level to FILE.png");
  // For the runs that --verify starts; usable by hand, but not shown.
  cli.add_option("--level-scene", options.levelScene, "The first level's scene is this one instead")
      ->group("");
  cli.add_option("--level-dir", options.levelDir, "Folder of --level-scene's file")->group("");
  cli.add_option("--verify-result", options.resultFile, "Write the level's verify row to FILE")
      ->group("");
  cli.add_flag("--end-with-level", options.endWithLevel, "End once the level is won or lost")
      ->group("");
}

}  // namespace autopilot
