#pragma once

#include "engine/core/engine_settings.h"
#include "engine/core/engine_system.h"
#include "engine/core/input.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/math/math.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace engine {

/// The running game: scenes, the lifecycle of their objects, routines, time, input and the frame
/// loop. One exists at a time; the static facades (Time, Input, SceneManager, ...) read it.
class Engine {
 public:
  explicit Engine(const EngineSettings& settings = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  /// The engine that runs now; asserts there is one.
  static Engine& Current();
  /// The engine that runs now, or nullptr.
  static Engine* TryCurrent();

  /// Runs one whole frame with a real frame delta of realDeltaTime seconds.
  void Frame(double realDeltaTime);
  /// Runs frames of deltaTime until seconds of unscaled time have passed.
  void RunFor(double seconds, double deltaTime = 1.0 / 60.0);

  /// Where scenes come from (the scene files); the engine does not own it.
  void SetSceneSource(SceneSource* source) { _sceneSource = source; }
  SceneSource* GetSceneSource() const { return _sceneSource; }
  /// True while scene loads are asked for and wait for the start of the next frame.
  bool LoadsPending() const { return !_pendingLoads.empty(); }
  /// Adds a system; the engine owns it. Returns it for convenience.
  EngineSystem* AddSystem(std::unique_ptr<EngineSystem> system);
  /// The first system of type T, or nullptr.
  template <class T>
  T* GetSystem() const {
    for (const auto& system : _systems) {
      if (auto* typed = dynamic_cast<T*>(system.get())) return typed;
    }
    return nullptr;
  }

  /// Makes an object in the active scene (or the given one); it runs at once when that scene runs.
  SceneObject* CreateObject(const std::string& name, Scene* scene = nullptr);
  /// Copies an object tree, with references inside the copy pointing into the copy. The copy
  /// goes under parent, or becomes a root of the active scene.
  SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr,
                           bool worldPositionStays = false);
  /// Copies an object tree and places its root at a world pose.
  SceneObject* Instantiate(const SceneObject& original, const Vec3& position, const Quat& rotation,
                           Transform* parent = nullptr);
  /// Destroys an object and its subtree at the end of the frame (after delay seconds if given).
  void Destroy(SceneObject* object, float delaySeconds = 0.0f);
  /// Destroys one component at the end of the frame. A transform cannot be destroyed alone.
  void Destroy(Component* component);
  /// Keeps an object (a root, or the root of its tree) alive across scene loads.
  void DontDestroyOnLoad(SceneObject* object);
  /// The first active object with tag, or nullptr.
  SceneObject* FindWithTag(const std::string& tag) const;
  /// Every active object with tag.
  std::vector<SceneObject*> FindObjectsWithTag(const std::string& tag) const;
  /// The first active object with that name, or nullptr.
  SceneObject* Find(const std::string& name) const;
  /// The first enabled component of type T among active objects of the loaded scenes.
  template <class T>
  T* FindObjectOfType() const {
    T* found = nullptr;
    ForEachLiveObject([&](SceneObject& object) {
      for (T* c : object.GetComponents<T>()) {
        if (c->IsActiveAndEnabled()) {
          found = c;
          return false;
        }
      }
      return true;
    });
    return found;
  }
  /// Every enabled component of type T among active objects.
  template <class T>
  std::vector<T*> FindObjectsOfType() const {
    std::vector<T*> found;
    ForEachLiveObject([&](SceneObject& object) {
      for (T* c : object.GetComponents<T>()) {
        if (c->IsActiveAndEnabled()) found.push_back(c);
      }
      return true;
    });
    return found;
  }

  /// Like FindObjectsOfType, but with the objects of scenes whose unload was asked for in this
  /// frame: they are no longer loaded, yet live until the end of the frame, so this frame's
  /// picture still shows them (a level that is replaced never leaves an empty frame between).
  template <class T>
  std::vector<T*> FindObjectsOfTypeToDraw() const {
    std::vector<T*> found;
    ForEachLiveObject(
        [&](SceneObject& object) {
          for (T* c : object.GetComponents<T>()) {
            if (c->IsActiveAndEnabled()) found.push_back(c);
          }
          return true;
        },
        true);
    return found;
  }

  /// A hidden scene that holds templates: its objects never run; Instantiate copies them.
  Scene& TemplateScene() { return *_templateScene; }

  /// Per-frame input state.
  InputState& InputStateRef() { return _input; }
  /// Time state, for the facades.
  struct TimeState {
    float deltaTime = 0.0f;
    float frameDeltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1.0f;
    double time = 0.0;
    double unscaledTime = 0.0;
    double levelLoadTime = 0.0;
    double fixedAccumulator = 0.0;
    uint64_t frameCount = 0;
    uint64_t fixedStepCount = 0;
    int targetFrameRate = 60;
    bool inFixedStep = false;
  };
  TimeState& TimeStateRef() { return _timeState; }
  const EngineSettings& Settings() const { return _settings; }
  int screenWidth = 1080;
  int screenHeight = 1920;
  Vec4 safeArea{0.0f};

  /// Number of physics steps taken so far.
  uint64_t FixedStepCount() const { return _timeState.fixedStepCount; }
  /// Number of scene objects alive in running scenes.
  size_t LiveObjectCount() const;

 private:
  friend class Component;
  friend class SceneObject;
  friend class SceneManager;
  friend class Transform;
  friend class Scene;
  friend void detail::VisitLiveObjects(bool (*visit)(void* state, SceneObject& object),
                                       void* state);
  friend size_t detail::SystemCount();
  friend EngineSystem* detail::SystemAt(size_t index);

  // Lifecycle.
  void RefreshSubtree(SceneObject& root);
  void RefreshObject(SceneObject& object);
  void RefreshComponent(Component& component);
  void AddToLists(Component& component);
  void RemoveFromLists(Component& component);
  void FlushStarts();
  void CallPhase(int phase);
  void DestroyNow(SceneObject& object, bool callbacks);
  void DestroyComponentNow(Component& component);
  void ProcessDestroys();
  void UpdateActiveInHierarchy(SceneObject& object);
  Scene* EnsureActiveScene();
  template <class F>
  void ForEachLiveObject(F&& visit, bool withUnloading = false) const {
    for (const auto& scene : _scenes) {
      if (!scene->_running || (scene->_unloading && !withUnloading)) continue;
      for (SceneObject* root : scene->Roots()) {
        bool go = root->VisitDepthFirst(
            false, [&](const SceneObject& o) { return visit(const_cast<SceneObject&>(o)); });
        if (!go) return;
      }
    }
  }

  // Routines.
  RoutineHandle StartRoutine(Component& host, Routine routine);
  void StopRoutine(Component& host, RoutineHandle handle);
  void StopRoutinesOf(const Component& host);
  void StopRoutinesOfObject(const SceneObject& object);
  void ResumeRoutines(bool fixedStep);
  bool Resume(size_t index);

  // Scenes.
  void CompleteLoads();
  void ProcessUnloads();
  Scene* LoadNow(const std::string& name, LoadSceneMode mode);
  Scene* FindLoaded(const std::string& name) const;
  Scene* DontDestroyScene();

  EngineSettings _settings;
  TimeState _timeState;
  InputState _input;
  SceneSource* _sceneSource = nullptr;
  std::vector<std::unique_ptr<EngineSystem>> _systems;
  std::vector<std::unique_ptr<Scene>> _scenes;
  std::unique_ptr<Scene> _templateScene;
  Scene* _activeScene = nullptr;
  Scene* _dontDestroyScene = nullptr;

  struct LoadRequest {
    std::string name;
    LoadSceneMode mode;
  };
  std::vector<LoadRequest> _pendingLoads;

  // Per-phase call lists: Update, FixedUpdate, LateUpdate, OnGUI. Removed entries leave a hole
  // (nullptr) that is compacted away before the next pass.
  std::vector<Component*> _lists[4];
  size_t _holes[4] = {};
  bool _iterating[4] = {};
  std::vector<Ref<Component>> _pendingStarts;

  struct DelayedDestroy {
    Ref<SceneObject> object;
    double at;
  };
  std::vector<Ref<SceneObject>> _destroyQueue;
  std::vector<Ref<Component>> _componentDestroyQueue;
  std::vector<DelayedDestroy> _delayedDestroys;

  struct RoutineEntry {
    uint64_t id = 0;
    Routine::Handle handle;
    Ref<Component> host;
    const SceneObject* hostObject = nullptr;
    uint64_t startedFrame = 0;
    uint64_t startedStep = 0;
    double deadline = 0.0;
    bool running = false;
    bool dead = false;
  };
  std::vector<RoutineEntry> _routines;
  uint64_t _nextRoutineId = 1;
  size_t _deadRoutines = 0;
};

}  // namespace engine
