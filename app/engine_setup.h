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

/// Exit code of a headless run whose data folder another copy of the game holds.
constexpr int kExitDataFolderInUse = 75;

/// Where the stores of the run keep what they save.
enum class StoreChoice {
  /// The files of the data folder: every player's run.
  DataFolder,
  /// Memory only (--no-save): the same stores and code above their files, nothing on the disk,
  /// no flush. For --verify's runs and checks that need no saved data.
  Memory,
};

/// Chooses the stores of the run; call once, before any store opens (before InstallServices).
void ChooseStores(StoreChoice choice);

/// Claims dataDir for this copy of the game (DataFolderLock). False, after one line on the
/// standard error stream, when another copy holds it; a headless run then exits with
/// kExitDataFolderInUse, a window runs on without saving (the stores see it too). True with the
/// memory store, which writes nothing.
bool ClaimDataFolder(const std::string& dataDir);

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
/// sender, the preferences store, the data file's writer. Call after the engine is gone and
/// before SDL_Quit. It waits a bounded time whatever the disk or the analytics endpoint do: at
/// most engine::Analytics::kExitWaitMilliseconds for the analytics sender and queue, then at
/// most engine::BackgroundWriter::kExitWaitMilliseconds for both stores together. What is not
/// confirmed by then is told in one line per store and left to its thread, which the end of the
/// process stops as a kill would: the files keep what they last committed, and unsent events
/// stay queued.
void ShutdownServices();

}  // namespace app
