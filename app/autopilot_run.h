#pragma once

#include "app/headless_runner.h"
#include "app/input_script.h"
#include "autopilot/autopilot.h"
#include "autopilot/autopilot_options.h"
#include "autopilot/level_alias_source.h"
#include "engine/base/result.h"

#include <memory>
#include <string>
#include <vector>

namespace app {

/// The autopilot's part of one run of the game: it hooks the autopilot (or, for a map alone, an
/// observer that only watches) into the run's frames, puts the level under test in the first
/// level's place when asked, and at the end writes the recording, the map and the verify row.
class AutopilotRun {
 public:
  /// Prepares run for what options ask; nullptr when they ask for none of it. The error says
  /// what is wrong with the options (an unknown level scene, a name that is not a plain name).
  static engine::Result<std::shared_ptr<AutopilotRun>> Attach(
      RunOptions& run, const autopilot::AutopilotOptions& options, const std::string& recordFile,
      bool window);
  /// The input the autopilot fed, in replay units.
  std::vector<ScriptedEvent> Recorded() const { return _recorded; }
  /// Writes what the options ask for once the run is over; returns the run's exit code, or 1 when
  /// a file could not be written.
  int Finish(int exitCode);
  /// What the autopilot saw.
  const autopilot::AutopilotReport& Report() const { return _autopilot->Report(); }

 private:
  autopilot::AutopilotOptions _options;
  std::string _recordFile;
  bool _window = false;
  std::unique_ptr<autopilot::Autopilot> _autopilot;
  std::vector<ScriptedEvent> _recorded;
  std::unique_ptr<autopilot::LevelAliasSource> _alias;
  std::string _levelText;
  std::string _levelLabel;
  std::string _templatesDir;
  double _endedAt = -1.0;
};

}  // namespace app
