#include "app/engine_setup.h"

#include "app/demo_components.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/platform/analytics.h"
#include "engine/platform/background_writer.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/data_folder_lock.h"
#include "engine/platform/haptics.h"
#include "engine/platform/platform_components.h"
#include "engine/platform/preferences.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_components.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui_system.h"
#include "game/driving/driving_components.h"
#include "game/driving/tap_body_components.h"
#include "game/flow/api/prefs_wrapper.h"
#include "game/flow/flow_components.h"
#include "game/flow/game_monitor.h"
#include "game/flow/local_storage.h"
#include "game/level_objects/cargo_finish_components.h"
#include "game/level_objects/level_object_components.h"
#include "game/ui/game_settings.h"
#include "game/ui/game_ui_components.h"
#include "game/ui/pause_menu.h"
#include "game/ui/ui_controller.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace app {

void RegisterAllComponents() {
  engine::physics::RegisterPhysicsComponents();
  engine::render::RegisterRenderComponents();
  engine::ui::RegisterUIComponents();
  engine::RegisterAudioComponents();
  engine::RegisterPlatformComponents();
  // This call registers the render components a second time, so registering a type again must stay
  // harmless.
  RegisterDemoComponents();
  // The game's own parts, lowest layer first. The interface's button methods are among them, so
  // this runs before any scene loads.
  game::RegisterGameUIComponents();
  game::RegisterDrivingComponents();
  game::RegisterTapAndBodyComponents();
  game::RegisterCargoAndFinishComponents();
  game::RegisterLevelObjectComponents();
  game::RegisterFlowComponents();
}

void ChooseStores(StoreChoice choice) {
  engine::DataFolder::SetMemoryOnly(choice == StoreChoice::Memory);
}

bool ClaimDataFolder(const std::string& dataDir) {
  if (engine::DataFolder::MemoryOnly()) return true;
  // A folder that cannot be made is in no one's use: the claim below says Unavailable, and the
  // stores say why they cannot save.
  static_cast<void>(engine::DataFolder::Ensure(dataDir));
  if (engine::DataFolderLock::ClaimForProcess(dataDir) != engine::DataFolderLock::Outcome::InUse) {
    return true;
  }
  std::fprintf(stderr,
               "error: the data folder '%s' is in use by another copy of the game; this copy "
               "does not store its progress\n",
               dataDir.c_str());
  return false;
}

namespace {
// Runs work on a thread of its own and waits for it: the disk's flushes then happen off the
// game thread, which does nothing meanwhile (so the work may log). Inline where the build has
// no threads.
void OffTheGameThread(const std::function<void()>& work) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  work();
#else
  std::thread worker(work);
  worker.join();
#endif
}

// A mesh collider without triangles of its own takes the shape its object is drawn with.
std::shared_ptr<const engine::physics::TriangleMesh> MeshOfObject(
    const engine::SceneObject& object) {
  const auto* renderer = object.GetComponent<engine::render::MeshRenderer>();
  // An object that has no MeshRenderer yields no mesh, so the provider's result can be null.
  if (renderer == nullptr) return nullptr;
  engine::render::MeshData data = renderer->GetMeshData();
  auto mesh = std::make_shared<engine::physics::TriangleMesh>();
  // The mesh data is a local object, so its arrays can be moved into the collision mesh instead of
  // being copied again.
  mesh->vertices = std::move(data.vertices);
  mesh->indices = std::move(data.indices);
  return mesh;
}
}  // namespace

void InstallServices(engine::Engine& engine, const ServiceOptions& options) {
  if (!options.dataDir.empty()) {
    engine::DataFolder::SetOverride(options.dataDir);
  }
  engine::physics::Install(engine);
  engine::MeshCollider::SetMeshProvider(MeshOfObject);
  engine::tween::Install(engine);
  engine::AudioSettings audio;
  if (options.headless) {
    audio.output = engine::AudioSettings::Output::None;
  }
  engine::audio::Install(engine, audio);
  engine.AddSystem(std::make_unique<engine::PlatformSystem>());
  // The stores open before the first frame, off the game thread: opening and creating their
  // files flush the disk. The preferences open on their own writer thread; the analytics queue
  // is opened here on a thread of its own while the game thread waits for it.
  engine::Preferences::Shared();
  OffTheGameThread([] { engine::Analytics::Shared(); });
  // The player's sound and haptics switches hold from the first frame on.
  game::GameSettings::Apply();
}

void InstallInterface(engine::Engine& engine) { engine::ui::Install(engine); }

void StartAtLevel(int level) {
  if (level <= 0) return;
  // The ceiling first: the level counter is limited by it when read. Both reach the disk together.
  engine::Preferences::Transaction counters = game::PrefsWrapper::BeginTransaction();
  game::PrefsWrapper::SetMaxLevelReached(level);
  game::PrefsWrapper::SetLevel(level);
}

void PauseForFocusLoss() {
  game::GameMonitor* monitor = game::GameMonitor::Instance();
  game::UIcontroller* ui = game::UIcontroller::Instance();
  if (monitor == nullptr || ui == nullptr) return;
  if (monitor->IsGameEnded() || monitor->IsOnPause()) return;
  ui->ShowMenu<game::PauseMenu>();
}

namespace {
// The data file's saves run on the platform's shared writer. At the end of a run they get what
// is left of the stores' deadline; a disk that has not answered by then leaves the save to the
// writer, and the file keeps its last whole content (each save replaces it atomically).
void FinishDataFileSaves(std::chrono::steady_clock::time_point deadline,
                         std::chrono::steady_clock::time_point started) {
  std::vector<std::string> unfinished;
  if (!engine::BackgroundWriter::Shared().FlushBeforeExit(deadline, &unfinished)) {
    const std::string files = engine::BackgroundWriter::Quoted(
        unfinished, std::string("'") + game::LocalStorage::kFileName + "'");
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - started;
    engine::Log::Error("[flow] the disk did not confirm the last save of " + files + " within " +
                       engine::Log::Seconds(waited.count()) +
                       " s at the end of the run; it is left to the writer, and the file keeps "
                       "its last whole content");
    return;
  }
  try {
    game::LocalStorage::Flush();
  } catch (const game::LocalStorageError& error) {
    engine::Log::Error(error.what());
  }
}
}  // namespace

void ShutdownServices() {
  engine::Haptics::CloseDevices();
  // The sender stops and the queue closes on a thread of their own, within a short bound: a
  // request in flight is cut and its events stay queued for the next start.
  engine::Analytics::ResetSharedWithin(
      std::chrono::milliseconds(engine::Analytics::kExitWaitMilliseconds));
  // Both stores write on threads of their own and are waited for together, within one bound:
  // what waits is written before the process ends unless the disk does not answer in time.
  const auto started = std::chrono::steady_clock::now();
  const auto deadline =
      started + std::chrono::milliseconds(engine::BackgroundWriter::kExitWaitMilliseconds);
  engine::Preferences::ResetSharedUntil(deadline);
  FinishDataFileSaves(deadline, started);
}

}  // namespace app
