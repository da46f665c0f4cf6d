/*
 * Moves the game from one level scene to the next in a routine that can span several frames. The
 * stored level number becomes a zero-based index, the index a scene name (an enum name for 0 to 8,
 * otherwise the selector's answer), and the name an additive load request. The first run only
 * requests its scene; later runs also unload the previous level and wait until the new one is
 * loaded. The remembered scene names and the reload flag carry over from run to run, so the flag
 * has to be set before the routine starts.
 */
#include "game/flow/r_scene_manager.h"

#include "engine/base/log.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/data/field_codec.h"
#include "game/flow/api/game_monitor_api.h"
#include "game/flow/api/level_tally.h"
#include "game/flow/api/prefs_wrapper.h"
#include "game/flow/level_reports.h"
#include "game/flow/level_system.h"
#include "game/toolkit/enum_helpers.h"
#include "game/ui/show_fps.h"

#include <string>

namespace game {

namespace {

// Every post of the scene flow stays on the overlay for 100 seconds.
constexpr float kPostSeconds = 100.0f;

void Post(const std::string& name, const std::string& value) {
  ShowFPS::AddOrReplaceValue(name, value, kPostSeconds);
}

bool IsSceneLoaded(const std::string& name) {
  return engine::SceneManager::GetSceneByName(name).isLoaded;
}

}  // namespace

void RSceneManager::DeclareFields(engine::data::FieldBuilder<RSceneManager>& f) {
  // The strings are the keys used in scene files and are independent of the members: _DEBUG fills
  // _debug, so renaming a member must leave its key alone.
  f.Field("_DEBUG", &RSceneManager::_debug)
      .Field("_LOAD_LEVEL", &RSceneManager::_loadLevel)
      .Field("_debugLevel", &RSceneManager::_debugLevel)
      .Field("_randomLevelSelector", &RSceneManager::_randomLevelSelector);
}

// The cast also gives nullptr when the registered flow is an ISceneFlow of another class.
RSceneManager* RSceneManager::Instance() {
  return dynamic_cast<RSceneManager*>(ISceneFlow::Instance());
}

void RSceneManager::Awake() {
  // Has to come before the start-up load below, whose first step runs at once and reads the level:
  // a _debugLevel of 12 gives index 11, which goes to the selector.
  if (_debug) {
    // Both counters reach the disk together.
    engine::Preferences::Transaction counters = PrefsWrapper::BeginTransaction();
    PrefsWrapper::SetMaxLevelReached(_debugLevel);
    PrefsWrapper::SetLevel(_debugLevel);
  }
  if (Registered<ISceneFlow>::TakenByAnother(*this)) {
    engine::Destroy(&GetSceneObject());
  } else {
    Registered<ISceneFlow>::Set(this, *this);
  }
  // The start-up load runs whatever registration decided, as the debug switch does.
  if (_loadLevel) {
    StartRoutine(LoadAppropriateScene());
    Post("After start curutinu", "");
  }
}

void RSceneManager::StartLoadAppropriateScene() { StartRoutine(LoadAppropriateScene()); }

std::string RSceneManager::Resolve(const std::string& sceneName) const {
  const engine::SceneSource* source = engine::CurrentSceneSource();
  // Without a source the load request itself reports the failure.
  if (source == nullptr || source->HasScene(sceneName)) return sceneName;
  engine::Log::Error("[flow] no scene file for level scene \"" + engine::Log::Escape(sceneName) +
                     "\"; loading " + kFallbackScene + " instead");
  return kFallbackScene;
}

engine::Routine RSceneManager::LoadAppropriateScene() {
  Post("First line cor", "");
  engine::Log::Info("1_________" + std::to_string(PrefsWrapper::Level()));
  // Level numbers start at 1 and the enum at 0: level 9 gives index 8, the last fixed scene, and
  // level 10 gives 9, the first for the selector.
  _levelEnumIndex = PrefsWrapper::Level() - 1;

  std::string next;
  std::string message;
  // A restart reuses the remembered name, because asking the selector again could draw a different
  // level.
  if (_reloading) {
    next = _previousSceneName;
    message = "reloading, next scene name: ";
  } else {
    Post("If not reloading in cor", "");
    if (IsFixedLevel(_levelEnumIndex)) {
      next = EnumName(static_cast<Scenes>(_levelEnumIndex));
      message = "If define in enum, nextscenename: ";
    } else {
      if (LevelSystem* selector = _randomLevelSelector.Get()) {
        next = selector->GetRandomLevel();
      } else {
        engine::Log::Error("[flow] RSceneManager on '" + GetSceneObject().Path() +
                           "' has no _randomLevelSelector for level index " +
                           std::to_string(_levelEnumIndex) + "; loading " + kFallbackScene);
        next = kFallbackScene;
      }
      message = "If not define in enum, nextscenename: ";
    }
  }
  // A name without a scene file would be waited for without end; the fallback level is loaded.
  next = Resolve(next);

  // Kept in a field, and set before the analytics routine starts, because that routine reads it a
  // frame later.
  _nextSceneName = next;
  // A new level, or the same one again: its diamonds, cargo and progress count from nothing.
  LevelTally::BeginLevel();
  Post(message, next);
  StartRoutine(SendLevelInfoToAnalytics());
  Post("NextSceneName: ", next);
  engine::Log::Info("next scene name: " + engine::Log::Escape(next));

  if (!_hasPrevious) {
    Load(next);
  } else {
    LoadNextUnloadPrevious(next);
    // A load that the engine refused (it said why) never completes; it is not waited for.
    const bool requested = _lastRequestAccepted;
    // Tests the copy taken above, since another load request during the wait would overwrite the
    // field.
    while (requested && !IsSceneLoaded(next)) {
      co_await engine::WaitForFrame();
      // Looked up again after each wait, as the monitor may come or go between frames. Reload also
      // runs in the frame that finds the scene loaded.
      if (IGameMonitor* monitor = IGameMonitor::Instance()) monitor->Reload();
    }
  }
  // The next run chooses by level number again, unless ReloadGame sets the flag first.
  _reloading = false;
  engine::Log::Info("2_________" + std::to_string(PrefsWrapper::Level()));
}

void RSceneManager::RequestAdditive(const std::string& sceneName) {
  _lastRequestAccepted =
      engine::SceneManager::LoadScene(sceneName, engine::LoadSceneMode::Additive);
}

void RSceneManager::Load(const std::string& sceneName) {
  RequestAdditive(sceneName);
  _hasPrevious = true;
  _previousSceneName = sceneName;
  _loadedLevel = sceneName;
}

// The unload has to read _previousSceneName before it is overwritten: going from Level3 to Level4,
// Level4 is requested, Level3 is unloaded, and then both names become Level4.
void RSceneManager::LoadNextUnloadPrevious(const std::string& sceneName) {
  RequestAdditive(sceneName);
  UnLoad(_previousSceneName);
  _hasPrevious = true;
  _previousSceneName = sceneName;
  _loadedLevel = sceneName;
}

void RSceneManager::UnLoad(const std::string& sceneName) {
  if (IsSceneLoaded(sceneName)) engine::SceneManager::UnloadScene(sceneName);
}

void RSceneManager::ReloadGame() {
  // Set before StartRoutine, because the routine runs its first step at once and picks the scene
  // by this flag.
  _reloading = true;
  UnLoad(_loadedLevel);
  StartRoutine(LoadAppropriateScene());
}

void RSceneManager::ReloadMainScene() {
  engine::Scene* active = engine::SceneManager::ActiveScene();
  if (active == nullptr) {
    engine::Log::Error("[flow] ReloadMainScene: no active scene to load again");
    return;
  }
  engine::SceneManager::LoadScene(active->Name(), engine::LoadSceneMode::Single);
}

void RSceneManager::MoveObjectToCurrentScene(engine::SceneObject& obj) {
  // _loadedLevel is stored when a load is requested, so the name can be known while its scene is
  // still loading; the test below catches that.
  engine::SceneInfo info = engine::SceneManager::GetSceneByName(_loadedLevel);
  if (!info.isLoaded || info.scene == nullptr) {
    engine::Log::Error("[flow] MoveObjectToCurrentScene: level scene \"" + _loadedLevel +
                       "\" is not loaded; '" + obj.Path() + "' stays where it is");
    return;
  }
  if (obj.GetTransform().Parent() != nullptr) {
    engine::Log::Error("[flow] MoveObjectToCurrentScene: '" + obj.Path() +
                       "' is not a root object and stays where it is");
    return;
  }
  engine::SceneManager::MoveObjectToScene(obj, *info.scene);
}

engine::Routine RSceneManager::SetSceneActive(std::string scene) {
  while (!IsSceneLoaded(scene)) co_await engine::WaitForFrame();
  engine::SceneManager::SetActiveScene(engine::SceneManager::GetSceneByName(scene).scene);
}

engine::Routine RSceneManager::SendLevelInfoToAnalytics() {
  // One frame later the fields are read afresh, so the report carries the choice of the latest
  // run.
  co_await engine::WaitForFrame();
  LevelReports::Send("level_start", LevelReports::StartParams(_nextSceneName, _levelEnumIndex));
}

}  // namespace game
