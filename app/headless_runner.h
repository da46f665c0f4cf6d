#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class Engine;
namespace data {
class SceneFiles;
}
}  // namespace engine

namespace app {

/// What a run is asked to do; filled from the command line.
struct RunOptions {
  std::string scene = "Main";
  double seconds = 10.0;
  double dt = 1.0 / 60.0;
  uint32_t seed = 1;
  std::string inputFile;
  std::string traceFile;
  std::string dataDir;
  int screenWidth = 1080;
  int screenHeight = 1920;
  /// Safe-area insets in pixels (left, bottom, right, top), as a phone with a notch reports them.
  std::array<float, 4> safeArea{0.0f, 0.0f, 0.0f, 0.0f};
  std::string assetsDir;
  /// When above 0, both level counters are set to it before the scene loads.
  int level = 0;
  /// When set, called once the engine exists and before the scene loads, so that a headless run
  /// can render (for a screenshot). What it returns is kept until after the engine is gone;
  /// nullptr means it could not start and ends the run with exit code 1.
  std::function<std::shared_ptr<void>(engine::Engine&)> attachRenderer;
  /// When set, called once the services and the interface are in and before the scene loads,
  /// with the assets folder's scene files (a driver may put a scene source of its own in front).
  std::function<void(engine::Engine&, engine::data::SceneFiles&)> beforeLoad;
  /// When set, called after every frame; returning false ends the run there.
  std::function<bool()> afterFrame;
};

/// Runs a scene without a window at a fixed frame delta, with scripted input, and prints a
/// summary. Returns the process exit code: 0, or 1 when the run could not start or logged errors.
int RunHeadless(const RunOptions& options);

/// Parses "WxH"; nullopt when malformed or out of 1..16384.
std::optional<std::pair<int, int>> ParseScreenSize(const std::string& text);

/// Parses "L,B,R,T": four insets in pixels, each from 0 to 16384; nullopt for anything else.
std::optional<std::array<float, 4>> ParseSafeArea(const std::string& text);

/// The per-user data folder: $CARGOROAD_DATA_DIR, else $XDG_DATA_HOME/cargoroad, else
/// ~/.local/share/cargoroad.
std::string DefaultDataDir();

}  // namespace app
