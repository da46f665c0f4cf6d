/*
 * Runs the game frame by frame and carries scene objects from creation to removal. Frame fixes the
 * order: loads, input, time, physics steps, per-frame calls, rendering, then queued destroys and
 * unloads. RefreshObject and RefreshComponent turn scene, activity and enabled flags into a
 * running state, and the call lists and pending starts follow from it. Destroy only queues, so
 * objects outlive the calls that ask for their end. User callbacks can change almost anything, so
 * loops work on weak refs or indices, and flags are set before the callback they guard.
 */
#include "engine/core/engine.h"

#include "engine/base/assert.h"
#include "engine/base/log.h"
#include "engine/base/random.h"
#include "engine/core/trace.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace engine {
namespace {

Engine* g_current = nullptr;

// Frame waits and deadlines compare sums of float deltas; this slack keeps a wait of 1.5 s at
// 1/60 s frames from slipping a frame because the sum came out a hair short.
constexpr double kTimeSlack = 1e-6;

using Call = void (Component::*)();
// The phase number indexes these tables as well as _lists, _holes, _iterating and each component's
// _listSlot, so their order must match enum Phase. Calls through these pointers are virtual and
// reach the override.
constexpr Call kPhaseCalls[4] = {&Component::Update, &Component::FixedUpdate,
                                 &Component::LateUpdate, &Component::OnGUI};
constexpr uint32_t kPhaseFlags[4] = {kCallsUpdate, kCallsFixedUpdate, kCallsLateUpdate,
                                     kCallsOnGUI};
constexpr const char* kPhaseNames[4] = {"Update", "FixedUpdate", "LateUpdate", "OnGUI"};
enum Phase { kUpdate = 0, kFixedUpdate = 1, kLateUpdate = 2, kOnGUI = 3 };

// Keeps one throwing component from ending the frame: the exception is logged and the caller goes
// on. The component must still exist afterwards, because the message reads its type and owner.
template <class F>
void Guarded(Component& component, const char* what, F&& call) {
  try {
    call();
  } catch (const std::exception& error) {
    Log::Error("[core] " + component.Type().name + "." + what + " on '" +
               component.GetSceneObject().Path() + "' threw: " + error.what());
  } catch (...) {
    Log::Error("[core] " + component.Type().name + "." + what + " on '" +
               component.GetSceneObject().Path() + "' threw an unknown exception");
  }
}

// Gathers weak refs, root first, before callbacks run. Callers can then skip objects that died
// meanwhile, and walk the list backwards to reach children before parents.
void CollectSubtree(SceneObject& root, std::vector<Ref<SceneObject>>& out) {
  root.VisitDepthFirst(true, [&](const SceneObject& object) {
    out.emplace_back(const_cast<SceneObject*>(&object));
    return true;
  });
}

}  // namespace

[[noreturn]] void FailDeadRef(const char* typeName) {
  std::fprintf(stderr, "fatal: a reference to a destroyed %s was used\n", typeName);
  Log::Error(std::string("[core] a reference to a destroyed ") + typeName + " was used");
  std::abort();
}

Engine::Engine(const EngineSettings& settings) : _settings(settings) {
  CARGOROAD_ASSERT(g_current == nullptr, "only one engine runs at a time");
  g_current = this;
  _timeState.fixedDeltaTime = settings.fixedDeltaTime;
  screenWidth = settings.screenWidth;
  screenHeight = settings.screenHeight;
  safeArea = settings.safeArea;
  Random::Seed(settings.seed);
  // Kept out of _scenes, so the finds and LiveObjectCount do not see templates.
  _templateScene = std::make_unique<Scene>("Templates");
}

Engine::~Engine() {
  // Running scenes go with their destroy calls while the systems they talk to still exist.
  for (auto& scene : _scenes) {
    for (SceneObject* root : scene->Roots()) {
      DestroyNow(*root, scene->_running);
    }
  }
  // Picks up what the OnDisable and OnDestroy calls above queued in turn.
  ProcessDestroys();
  _scenes.clear();
  _templateScene.reset();
  // A coroutine handle does not own its frame, so unfinished routines have to be destroyed by
  // hand.
  for (RoutineEntry& entry : _routines) {
    if (entry.handle) entry.handle.destroy();
  }
  _routines.clear();
  _systems.clear();
  // Cleared last, so callbacks and system destructors above can still reach Current().
  g_current = nullptr;
}

Engine& Engine::Current() {
  CARGOROAD_ASSERT(g_current != nullptr, "no engine is running");
  return *g_current;
}

Engine* Engine::TryCurrent() { return g_current; }

EngineSystem* Engine::AddSystem(std::unique_ptr<EngineSystem> system) {
  _systems.push_back(std::move(system));
  return _systems.back().get();
}

// ---------------------------------------------------------------------------------------------
// Frame loop

void Engine::Frame(double realDeltaTime) {
  TimeState& ts = _timeState;
  ++ts.frameCount;

  // 1. Scene loads requested earlier.
  CompleteLoads();

  // 2. Input.
  _input.BeginFrame();

  // 3. Time.
  double real = std::clamp(realDeltaTime, 0.0, _settings.maxDeltaTime);
  // The clamp turns a negative delta into 0 and caps a long stall, which also bounds the number of
  // physics steps that one frame must catch up on.
  ts.unscaledDeltaTime = static_cast<float>(real);
  ts.frameDeltaTime = static_cast<float>(real * ts.timeScale);
  ts.deltaTime = ts.frameDeltaTime;
  ts.unscaledTime += real;
  ts.time += ts.frameDeltaTime;
  ts.fixedAccumulator += ts.frameDeltaTime;

  // 4. Physics steps.
  while (ts.timeScale > 0.0f && ts.fixedAccumulator + 1e-9 >= ts.fixedDeltaTime) {
    // With a step of 0.02 s, a frame of 0.05 s runs two steps and carries 0.01 s into the next
    // frame. The loop tests timeScale before each step, so a FixedUpdate that sets it to 0 also
    // ends the remaining steps.
    ts.fixedAccumulator -= ts.fixedDeltaTime;
    ++ts.fixedStepCount;
    ts.inFixedStep = true;
    // Code that reads deltaTime inside a step gets the step length; the frame's value comes back
    // once the step is over.
    ts.deltaTime = ts.fixedDeltaTime;
    FlushStarts();
    CallPhase(kFixedUpdate);
    ResumeRoutines(true);
    for (auto& system : _systems) system->PhysicsStep(ts.fixedDeltaTime);
    ts.inFixedStep = false;
    ts.deltaTime = ts.frameDeltaTime;
  }
  if (ts.timeScale <= 0.0f) {
    // A paused game drops the leftover time, so after resuming a full step must build up again.
    ts.fixedAccumulator = 0.0;
  }

  // 5. Per-frame work.
  FlushStarts();
  // FlushStarts has just run, so components that saw no physics step this frame are started before
  // their first Update.
  CallPhase(kUpdate);
  ResumeRoutines(false);
  for (auto& system : _systems) system->AfterRoutines(ts.deltaTime, ts.unscaledDeltaTime);
  CallPhase(kLateUpdate);

  // 6. Render and overlay.
  for (auto& system : _systems) system->Render();
  CallPhase(kOnGUI);
  for (auto& system : _systems) system->AfterOverlay();

  // 7. End of frame.
  for (auto it = _delayedDestroys.begin(); it != _delayedDestroys.end();) {
    // The object has already gone some other way, so its timer is dropped.
    if (!it->object) {
      it = _delayedDestroys.erase(it);
    } else if (ts.time + kTimeSlack >= it->at) {
      // Due times are in scaled time: a delay of 1.5 s asked for at time 2.0 ends with the first
      // frame whose time reaches 3.5, and a pause holds it back. A second queue entry for the same
      // object does no harm, since its ref is empty by then.
      _destroyQueue.push_back(it->object);
      it = _delayedDestroys.erase(it);
    } else {
      ++it;
    }
  }
  ProcessDestroys();
  ProcessUnloads();
  for (auto& system : _systems) system->EndOfFrame();
}

// Counts unscaled time, so a paused game still comes to an end here. deltaTime must be above zero,
// or the clock would stand still and the loop would not finish.
void Engine::RunFor(double seconds, double deltaTime) {
  double end = _timeState.unscaledTime + seconds - kTimeSlack;
  while (_timeState.unscaledTime < end) {
    Frame(deltaTime);
  }
}

void Engine::CallPhase(int phase) {
  std::vector<Component*>& list = _lists[phase];
  // Closing holes moves entries, so it waits while a pass over the same list is under way. Slots
  // are rewritten along with it: [A, null, B] becomes [A, B] and B's slot goes from 2 to 1.
  if (_holes[phase] > 0 && !_iterating[phase]) {
    size_t out = 0;
    for (Component* component : list) {
      if (component) {
        component->_listSlot[phase] = static_cast<int32_t>(out);
        list[out++] = component;
      }
    }
    list.resize(out);
    _holes[phase] = 0;
  }
  _iterating[phase] = true;
  const Call call = kPhaseCalls[phase];
  // Components added during the pass wait for the next one.
  const size_t count = list.size();
  // Goes by index because a callback may add components and make the vector reallocate.
  for (size_t i = 0; i < count; ++i) {
    Component* component = list[i];
    // An entry turns null when its component stops during the pass. One created in Update is
    // already in the LateUpdate list but not started, so it is passed over until FlushStarts has
    // run.
    if (component && component->_started) {
      CARGOROAD_ASSERT(component->_running, "a component in a call list is not running");
      try {
        (component->*call)();
      } catch (...) {
        // The bare throw hands the current exception to Guarded's handlers; it is valid only
        // inside this catch block.
        Guarded(*component, kPhaseNames[phase], [] { throw; });
      }
    }
  }
  _iterating[phase] = false;
}

void Engine::FlushStarts() {
  // A Start may add components whose Start is due too: repeat until nothing new appears.
  for (int round = 0; !_pendingStarts.empty() && round < 1000; ++round) {
    std::vector<Ref<Component>> batch;
    // Swapping lets Start calls queue more components without touching the batch being walked.
    // Anything left after the last round stays queued for the next flush.
    batch.swap(_pendingStarts);
    for (const Ref<Component>& ref : batch) {
      Component* component = ref.Get();
      // A component that stopped before its Start is skipped; RefreshComponent queues it again
      // when it runs next. The _started test also filters out double entries.
      if (component && component->_running && !component->_started) {
        CARGOROAD_ASSERT(component->_awoken, "a component would start before its Awake");
        // Set before the call, so a Start that throws or switches its own component off and on is
        // not repeated.
        component->_started = true;
        Guarded(*component, "Start", [&] { component->Start(); });
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void Engine::AddToLists(Component& component) {
  for (int phase = 0; phase < 4; ++phase) {
    // The slot test keeps a component from entering the same list twice.
    if ((component._type->callbacks & kPhaseFlags[phase]) && component._listSlot[phase] < 0) {
      component._listSlot[phase] = static_cast<int32_t>(_lists[phase].size());
      _lists[phase].push_back(&component);
    }
  }
}

void Engine::RemoveFromLists(Component& component) {
  for (int phase = 0; phase < 4; ++phase) {
    int32_t slot = component._listSlot[phase];
    if (slot >= 0) {
      CARGOROAD_ASSERT(static_cast<size_t>(slot) < _lists[phase].size() &&
                           _lists[phase][static_cast<size_t>(slot)] == &component,
                       "a component's call-list slot does not hold it");
      // Leaves a hole instead of erasing, which keeps the other components' slots and the index of
      // a running pass valid. CallPhase closes the holes later.
      _lists[phase][static_cast<size_t>(slot)] = nullptr;
      component._listSlot[phase] = -1;
      ++_holes[phase];
    }
  }
}

void Engine::RefreshComponent(Component& component) {
  if (component._destroyed) {
    return;
  }
  SceneObject& owner = *component._owner;
  // Only the owner has to be live, so a disabled component gets its Awake too. The flag is set
  // first so that a nested refresh from within Awake does not call it again.
  if (owner._live && !component._awoken) {
    component._awoken = true;
    Guarded(component, "Awake", [&] { component.Awake(); });
  }
  // Worked out after Awake, which may have disabled the component or deactivated its object.
  bool run = owner._live && component._enabled && component._awoken && !component._destroyed;
  if (run == component._running) {
    return;
  }
  // Set before the callbacks, so a nested refresh from OnEnable or OnDisable compares against the
  // new state.
  component._running = run;
  if (run) {
    AddToLists(component);
    if (!component._started) {
      // Start is only queued here; FlushStarts calls it before the component's first per-frame or
      // physics-step call.
      _pendingStarts.emplace_back(&component);
    }
    Guarded(component, "OnEnable", [&] { component.OnEnable(); });
  } else {
    // Leaves the call lists first, so a throwing OnDisable cannot keep it in them.
    RemoveFromLists(component);
    Guarded(component, "OnDisable", [&] { component.OnDisable(); });
  }
}

void Engine::RefreshObject(SceneObject& object) {
  bool live = object._scene != nullptr && object._scene->_running && object._activeInHierarchy;
  bool wasLive = object._live;
  // Must be stored before the components are refreshed, because RefreshComponent reads it from the
  // owner.
  object._live = live;
  if (wasLive && !live) {
    StopRoutinesOfObject(object);
  }
  // The loop tests this ref each time round and stops if a callback caused the object to be freed.
  Ref<SceneObject> self(&object);
  // Index loop: a component's Awake may add components to the same object.
  for (size_t i = 0; self && i < object._components.size(); ++i) {
    RefreshComponent(*object._components[i]);
  }
}

void Engine::RefreshSubtree(SceneObject& root) {
  // The tree is listed up front because the callbacks may reparent, add or remove objects while it
  // is refreshed.
  std::vector<Ref<SceneObject>> objects;
  CollectSubtree(root, objects);
  for (const Ref<SceneObject>& ref : objects) {
    if (SceneObject* object = ref.Get()) {
      RefreshObject(*object);
    }
  }
}

// Goes from parent to child, since each child reads its parent's fresh flag; the flag above object
// must already be right. It writes flags only, so a refresh has to follow for callbacks to run.
void Engine::UpdateActiveInHierarchy(SceneObject& object) {
  Transform* parent = object._transform->Parent();
  object._activeInHierarchy =
      object._activeSelf && (parent == nullptr || parent->GetSceneObject()._activeInHierarchy);
  for (Transform* child : object._transform->Children()) {
    UpdateActiveInHierarchy(child->GetSceneObject());
  }
}

void Engine::Destroy(SceneObject* object, float delaySeconds) {
  if (object == nullptr) {
    return;
  }
  if (delaySeconds > 0.0f) {
    // The pending flag stays unset, so an immediate Destroy can still overtake the timer.
    _delayedDestroys.push_back({Ref<SceneObject>(object), _timeState.time + delaySeconds});
    return;
  }
  // The flag keeps repeated requests in one frame down to one queue entry.
  if (!object->_destroyPending) {
    object->_destroyPending = true;
    _destroyQueue.emplace_back(object);
  }
}

void Engine::Destroy(Component* component) {
  if (component == nullptr) {
    return;
  }
  if (dynamic_cast<Transform*>(component) != nullptr) {
    Log::Error("[core] a transform cannot be destroyed on its own; destroy its object '" +
               component->GetSceneObject().Path() + "'");
    return;
  }
  if (!component->_destroyPending) {
    component->_destroyPending = true;
    _componentDestroyQueue.emplace_back(component);
  }
}

void Engine::ProcessDestroys() {
  // Destroy calls may destroy more: repeat until the queues stay empty.
  for (int round = 0; round < 100 && (!_destroyQueue.empty() || !_componentDestroyQueue.empty());
       ++round) {
    // Components go before objects, and swapping the queue out lets OnDestroy request more without
    // disturbing this loop. Requests left after the last round wait for the next call.
    std::vector<Ref<Component>> components;
    components.swap(_componentDestroyQueue);
    for (const Ref<Component>& ref : components) {
      if (Component* component = ref.Get()) DestroyComponentNow(*component);
    }
    std::vector<Ref<SceneObject>> objects;
    objects.swap(_destroyQueue);
    for (const Ref<SceneObject>& ref : objects) {
      if (SceneObject* object = ref.Get()) {
        // Objects in a scene that does not run are removed without callbacks.
        DestroyNow(*object, object->_scene != nullptr && object->_scene->_running);
      }
    }
  }
}

void Engine::DestroyComponentNow(Component& component) {
  if (component._running) {
    component._running = false;
    RemoveFromLists(component);
    Guarded(component, "OnDisable", [&] { component.OnDisable(); });
  }
  StopRoutinesOf(component);
  // A component that never had its Awake gets no OnDestroy either.
  if (component._awoken) {
    Guarded(component, "OnDestroy", [&] { component.OnDestroy(); });
  }
  component._destroyed = true;
  auto& list = component._owner->_components;
  // Searched after the callbacks, which may have changed the list. Erasing the entry frees the
  // component, so the reference must not be used past that point.
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const auto& owned) { return owned.get() == &component; });
  if (it != list.end()) {
    list.erase(it);
  }
}

void Engine::DestroyNow(SceneObject& root, bool callbacks) {
  std::vector<Ref<SceneObject>> objects;
  CollectSubtree(root, objects);
  // Two passes: the whole tree gets its OnDisable before the first OnDestroy, and nothing is freed
  // until both are done, so callbacks can still reach the rest of the tree.
  if (callbacks) {
    for (const Ref<SceneObject>& ref : objects) {
      SceneObject* object = ref.Get();
      if (!object) continue;
      StopRoutinesOfObject(*object);
      // With the object no longer live, RefreshComponent will not set a component of it running.
      object->_live = false;
      for (size_t i = 0; i < object->_components.size(); ++i) {
        Component& component = *object->_components[i];
        if (component._running) {
          component._running = false;
          RemoveFromLists(component);
          Guarded(component, "OnDisable", [&] { component.OnDisable(); });
        }
      }
    }
    for (const Ref<SceneObject>& ref : objects) {
      SceneObject* object = ref.Get();
      if (!object) continue;
      for (size_t i = 0; i < object->_components.size(); ++i) {
        Component& component = *object->_components[i];
        if (component._awoken && !component._destroyed) {
          // Set before the call, so a refresh from within OnDestroy returns at once.
          component._destroyed = true;
          Guarded(component, "OnDestroy", [&] { component.OnDestroy(); });
        }
      }
    }
  } else {
    for (const Ref<SceneObject>& ref : objects) {
      if (SceneObject* object = ref.Get()) {
        StopRoutinesOfObject(*object);
        // Even without callbacks the list entries must go, or a later pass would call freed
        // components.
        for (auto& component : object->_components) RemoveFromLists(*component);
      }
    }
  }
  // The root comes first in the list; if a callback already got it freed, nothing is left to do.
  SceneObject* rootObject = objects.front().Get();
  if (!rootObject) {
    return;
  }
  // Detached while the parent still exists, so a surviving parent keeps no pointer to the freed
  // child.
  rootObject->_transform->DetachFromParent();
  Scene* scene = rootObject->_scene;
  // Children go before their parents; nothing in a destructor walks the hierarchy.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    SceneObject* object = it->Get();
    if (!object) continue;
    // Release hands over ownership, and the reset that follows frees the object.
    std::unique_ptr<SceneObject> owned = scene ? scene->Release(object) : nullptr;
    owned.reset();
  }
}

void Engine::DontDestroyOnLoad(SceneObject* object) {
  if (object == nullptr) {
    return;
  }
  // Works on the root, so the whole tree moves even when a child was passed.
  SceneObject* root = &object->_transform->Root().GetSceneObject();
  Scene* target = DontDestroyScene();
  if (root->_scene == target || root->_scene == nullptr) {
    return;
  }
  SceneManager::MoveObjectToScene(*root, *target);
}

Scene* Engine::DontDestroyScene() {
  // Made on first use and running from the start, so objects moved into it stay live.
  if (_dontDestroyScene == nullptr) {
    auto scene = std::make_unique<Scene>("DontDestroyOnLoad");
    scene->_loaded = true;
    scene->_running = true;
    _dontDestroyScene = scene.get();
    _scenes.push_back(std::move(scene));
  }
  return _dontDestroyScene;
}

Scene* Engine::EnsureActiveScene() {
  if (_activeScene == nullptr) {
    // Objects made before any scene loaded (tests, tools) go into a scene of their own.
    auto fresh = std::make_unique<Scene>("Untitled");
    fresh->_loaded = true;
    fresh->_running = true;
    _activeScene = fresh.get();
    _scenes.push_back(std::move(fresh));
  }
  return _activeScene;
}

SceneObject* Engine::CreateObject(const std::string& name, Scene* scene) {
  if (scene == nullptr) {
    scene = EnsureActiveScene();
  }
  SceneObject* object = scene->CreateObject(name);
  // Makes the object live at once if its scene runs; in a scene that does not run it stays
  // dormant.
  RefreshObject(*object);
  return object;
}

SceneObject* Engine::Instantiate(const SceneObject& original, Transform* parent,
                                 bool worldPositionStays) {
  // The copy is built in a scene that does not run, so no callback sees a half-copied tree. It
  // also stays apart from the source while that is walked, even when parent lies inside the
  // original.
  Scene staging("Instantiate");
  RefRemap remap;
  std::vector<std::pair<Component*, const ComponentType*>> copies;

  std::function<SceneObject*(const SceneObject&, Transform*)> copyTree =
      [&](const SceneObject& source, Transform* copyParent) -> SceneObject* {
    SceneObject* copy = staging.CreateObject(source.Name());
    copy->_tag = source._tag;
    copy->_layer = source._layer;
    copy->_activeSelf = source._activeSelf;
    remap.Add(source.GetHandle(), copy->GetHandle());
    Transform& t = *copy->_transform;
    t._localPosition = source._transform->_localPosition;
    t._localRotation = source._transform->_localRotation;
    t._localScale = source._transform->_localScale;
    t.Touch();  // the copy's cached world matrix must not outlive the pose written here
    remap.Add(source._transform->GetHandle(), t.GetHandle());
    if (copyParent) {
      // Passing false keeps the local pose that was just written.
      t.SetParent(copyParent, false);
    }
    // Index 0 is the transform, which was copied by hand above.
    for (size_t i = 1; i < source._components.size(); ++i) {
      const Component& component = *source._components[i];
      if (component._destroyed) continue;
      const ComponentType& type = *component._type;
      if (!type.clone) {
        Log::Error("[core] cannot copy component " + type.name + " of '" + source.Path() + "'");
        // The copy goes on without a component that cannot be cloned.
        continue;
      }
      std::unique_ptr<Component> clone = type.clone(component);
      remap.Add(component.GetHandle(), clone->GetHandle());
      copies.emplace_back(clone.get(), &type);
      copy->AttachComponent(std::move(clone), type);
    }
    for (Transform* child : source._transform->Children()) {
      copyTree(child->GetSceneObject(), &t);
    }
    return copy;
  };
  SceneObject* root = copyTree(original, nullptr);
  // Needs the finished tree, because a component may refer to an object that was copied after it.
  for (auto& [component, type] : copies) {
    if (type->remapRefs) type->remapRefs(*component, remap);
  }

  Scene* target = parent ? parent->GetSceneObject()._scene : EnsureActiveScene();
  std::vector<Ref<SceneObject>> objects;
  CollectSubtree(*root, objects);
  for (const Ref<SceneObject>& ref : objects) {
    // Moves ownership object by object, which empties staging before it goes out of scope.
    target->Adopt(staging.Release(ref.Get()));
  }
  if (parent) {
    root->_transform->SetParent(parent, worldPositionStays);
  }
  // Comes after parenting, since an inactive parent makes the copy inactive too. Awake and
  // OnEnable run only in the refresh below, with references and parent in place.
  UpdateActiveInHierarchy(*root);
  RefreshSubtree(*root);
  return root;
}

SceneObject* Engine::Instantiate(const SceneObject& original, const Vec3& position,
                                 const Quat& rotation, Transform* parent) {
  SceneObject* copy = Instantiate(original, parent, false);
  // Awake and OnEnable have already run with the copied local pose by now; the queued Start sees
  // the final one.
  copy->GetTransform().SetPositionAndRotation(position, rotation);
  return copy;
}

SceneObject* Engine::FindWithTag(const std::string& tag) const {
  SceneObject* found = nullptr;
  ForEachLiveObject([&](SceneObject& object) {
    if (object.CompareTag(tag)) {
      found = &object;
      // Returning false ends the search across all scenes, so the first match in scene order,
      // depth first, wins.
      return false;
    }
    return true;
  });
  return found;
}

std::vector<SceneObject*> Engine::FindObjectsWithTag(const std::string& tag) const {
  std::vector<SceneObject*> found;
  ForEachLiveObject([&](SceneObject& object) {
    if (object.CompareTag(tag)) found.push_back(&object);
    return true;
  });
  return found;
}

SceneObject* Engine::Find(const std::string& name) const {
  SceneObject* found = nullptr;
  ForEachLiveObject([&](SceneObject& object) {
    if (object.Name() == name) {
      found = &object;
      return false;
    }
    return true;
  });
  return found;
}

size_t Engine::LiveObjectCount() const {
  size_t count = 0;
  for (const auto& scene : _scenes) {
    // Scenes waiting to be unloaded still count here, although the finds pass over them.
    if (scene->_running) count += scene->ObjectCount();
  }
  return count;
}

}  // namespace engine
