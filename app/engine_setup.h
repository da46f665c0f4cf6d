#pragma once

#include <string>

namespace engine {
class Engine;
}

namespace app {

/// What the services of a run need to know.
struct ServiceOptions {
  /// Headless runs are silent: no sound device is opened, so runs repeat exactly.
  bool headless = true;
  /// Folder for saved data (empty: the per-user default).
  std::string dataDir;
};

/// Registers every component type that scene files may name (engine and game). Safe to call twice.
void RegisterAllComponents();

/// Adds the services that do not draw: physics, tweens, sound, and the platform's end-of-frame
/// work. Call once, right after the engine is made and before the renderer.
void InstallServices(engine::Engine& engine, const ServiceOptions& options);

/// Adds the interface toolkit; call after the renderer (if any), so the canvas draws over the
/// scene. Without a renderer the interface still lays out and takes clicks.
void InstallInterface(engine::Engine& engine);

}  // namespace app
