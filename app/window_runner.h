#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/headless_runner.h"
#include "app/input_script.h"

#include <vector>

namespace engine {
class Engine;
}

namespace app {

/// What a windowed run is asked to do, besides the options it shares with the headless run.
struct WindowOptions {
  RunOptions run;
  /// Window size in screen units; portrait by default.
  int width = 540;
  int height = 960;
  bool vsync = true;
  /// Quit after this many seconds; 0 runs until the window closes (or the screenshot is taken).
  double seconds = 0.0;
  /// Write a PNG of the frame at screenshotAt seconds ("" for none).
  std::string screenshot;
  double screenshotAt = 0.0;
  /// Called once the renderer is installed and before the scene loads: the place to add the
  /// other systems (physics, tweens, audio, the interface, whose drawing must come after the
  /// renderer's).
  std::function<void(engine::Engine&)> installServices;
  /// Write the session's input to this file in the input-file format ("" for none), so that it can
  /// be replayed headless.
  std::string recordFile;
  /// Called once the engine is gone, before the window closes: the place to stop the services
  /// that hold threads or devices.
  std::function<void()> shutdownServices;
  /// Called between frames when the window loses focus or the app goes to the background: the
  /// place to pause the game, as a phone game does.
  std::function<void()> onFocusLost;
  /// Every log line of the run is also written to this file ("" for none), so that a player
  /// profile, which keeps the console quiet, still leaves a record.
  std::string logFile;
  /// Events fed by a driver (the autopilot), added to the recording; already in replay units.
  std::function<std::vector<ScriptedEvent>()> drivenInput;
};

/// Opens the window and runs the game in it at the real frame rate: vsync where there is one,
/// else the target frame rate, and a few frames a second while game time stands still and
/// nothing is touched. Mouse and touch drive the primary pointer; input that arrives without
/// focus is dropped. Going to the background stops the frame loop, and the clock restarts on
/// return so no burst of catch-up steps follows. Without a display (SDL falling back to its
/// offscreen driver when SDL_VIDEODRIVER did not ask for it) it says so and returns 1, pointing
/// to --headless. Returns the process exit code.
int RunWindowed(const WindowOptions& options);

/// For a headless run that renders: opens an offscreen context of width x height, installs the
/// renderer on the engine and schedules the screenshot. Returns what must outlive the engine, or
/// nullptr after printing why it could not start.
/// installServices, when given, runs right after the renderer is installed.
std::shared_ptr<void> AttachOffscreenRenderer(
    engine::Engine& engine, int width, int height, const std::string& screenshot, double at,
    const std::function<void(engine::Engine&)>& installServices = {});

}  // namespace app
