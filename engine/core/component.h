#pragma once

#include "engine/core/object.h"
#include "engine/core/routine.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace engine {

class SceneObject;
class Transform;
class Collider;
struct Collision;
struct ComponentType;

/// Which optional per-frame calls a component type overrides; only those are called.
enum CallbackFlags : uint32_t {
  kCallsUpdate = 1u << 0,
  kCallsFixedUpdate = 1u << 1,
  kCallsLateUpdate = 1u << 2,
  kCallsOnGUI = 1u << 3,
};

/// Base of all components. A component belongs to exactly one scene object, which owns it.
/// The engine calls, in this order: Awake (when created in a running scene, or when its object is
/// first activated), OnEnable, Start (once, just before its first per-frame or physics-step call),
/// then FixedUpdate per physics step, Update and LateUpdate per frame, OnGUI per overlay pass;
/// OnDisable when it stops running, OnDestroy before it goes.
class Component : public Object {
 public:
  Component() = default;
  /// A copy keeps the field values and the enabled flag, never the identity or the owner.
  Component(const Component& other) : Object(other), _enabled(other._enabled) {}
  ~Component() override = default;

  /// The scene object this component is attached to.
  SceneObject& GetSceneObject() const { return *_owner; }
  /// The transform of the owner.
  Transform& GetTransform() const;
  /// Shortcut for the owner's GetComponent<T>().
  template <class T>
  T* GetComponent() const;

  /// Whether the component is switched on (its own flag, not its object's).
  bool IsEnabled() const { return _enabled; }
  /// Switches the component on or off; OnEnable/OnDisable follow when its running state changes.
  void SetEnabled(bool enabled);
  /// Enabled, on an object active in its hierarchy, in a running scene.
  bool IsActiveAndEnabled() const { return _running; }
  /// The registered type of this component.
  const ComponentType& Type() const { return *_type; }

  /// Starts a timed routine on this component; its first step runs before this returns.
  /// Returns none when the routine finished in that first step or the component cannot host it.
  RoutineHandle StartRoutine(Routine routine);
  /// Stops a routine started on this component; a finished or unknown handle is ignored.
  void StopRoutine(RoutineHandle handle);
  /// Stops every routine this component hosts.
  void StopAllRoutines();

  /// Creation call.
  virtual void Awake() {}
  /// Called when the component starts running.
  virtual void OnEnable() {}
  /// Called once before the first per-frame or physics-step call.
  virtual void Start() {}
  /// Called once per frame.
  virtual void Update() {}
  /// Called once per physics step.
  virtual void FixedUpdate() {}
  /// Called once per frame after tweens.
  virtual void LateUpdate() {}
  /// The immediate-mode overlay call, once per frame after rendering.
  virtual void OnGUI() {}
  /// Called when the component stops running.
  virtual void OnDisable() {}
  /// Called before the component is removed.
  virtual void OnDestroy() {}
  /// A collider entered a trigger of this object (other is the collider of the other object).
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  /// A collider left a trigger of this object.
  virtual void OnTriggerExit(Collider& /*other*/) {}
  /// This object's collider began touching another.
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}

 private:
  friend class SceneObject;
  friend class Engine;
  friend class ComponentLists;

  SceneObject* _owner = nullptr;
  const ComponentType* _type = nullptr;
  bool _enabled = true;
  bool _awoken = false;
  bool _started = false;
  bool _running = false;
  bool _destroyPending = false;
  bool _destroyed = false;
  int32_t _listSlot[4] = {-1, -1, -1, -1};
};

namespace detail {
template <class T>
constexpr uint32_t DetectCallbacks() {
  uint32_t flags = 0;
  // A member pointer keeps the class that declared the function, so an override shows up as a
  // pointer type other than Component's own.
  if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) flags |= kCallsUpdate;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) {
    flags |= kCallsFixedUpdate;
  }
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) {
    flags |= kCallsLateUpdate;
  }
  if constexpr (!std::is_same_v<decltype(&T::OnGUI), void (Component::*)()>) flags |= kCallsOnGUI;
  return flags;
}
}  // namespace detail

}  // namespace engine
