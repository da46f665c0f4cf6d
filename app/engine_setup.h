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

/// Sets both level counters to level (the ceiling first), so the main scene starts there. Levels
/// of 0 or less leave the stored progress alone. Call after InstallServices (the data folder).
void StartAtLevel(int level);

/// Opens the pause panel when a level is being played and not already paused or over, as a
/// phone game does on going to the background. The game stays paused until the player resumes.
/// Does nothing outside the main scene.
void PauseForFocusLoss();

/// Closes the platform services that hold threads, devices or files: haptics, the analytics
/// sender, the preferences store. Call after the engine is gone and before SDL_Quit.
void ShutdownServices();

}  // namespace app
