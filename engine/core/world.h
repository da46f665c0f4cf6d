#pragma once

#include "engine/core/engine_system.h"
#include "engine/core/scene_object.h"
#include "engine/math/math.h"

#include <cstddef>
#include <string>
#include <vector>

// What game code asks of the running engine (make, copy, destroy and find objects, reach a
// system), without the engine's own header: a change to the frame loop's state then recompiles
// the engine, not every component that destroys an object.

namespace engine {

class Component;
class Scene;
class SceneSource;
class Transform;

/// Whether an engine runs now.
bool EngineRunning();
/// Makes an object in the active scene (or the given one) of the running engine.
SceneObject* CreateObject(const std::string& name, Scene* scene = nullptr);
/// Destroys an object and its subtree at the end of the frame (after delay seconds if given).
void Destroy(SceneObject* object, float delay = 0.0f);
/// Destroys one component at the end of the frame.
void Destroy(Component* component);
/// Copies an object tree; the copy goes under parent, or becomes a root of the active scene.
SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr);
/// Copies an object tree and places its root at a world pose.
SceneObject* Instantiate(const SceneObject& original, const Vec3& position, const Quat& rotation,
                         Transform* parent = nullptr);
/// Keeps an object (a root, or the root of its tree) alive across scene loads.
void DontDestroyOnLoad(SceneObject* object);
/// The first active object with tag, or nullptr.
SceneObject* FindWithTag(const std::string& tag);
/// Every active object with tag; none without a running engine.
std::vector<SceneObject*> FindObjectsWithTag(const std::string& tag);
/// Where the running engine's scenes come from, or nullptr (no engine, or no source).
SceneSource* CurrentSceneSource();
/// The running engine's hidden scene of templates.
Scene& TemplateScene();

namespace detail {
/// Visits the live objects of the running engine's loaded scenes, depth first, until visit
/// returns false.
void VisitLiveObjects(bool (*visit)(void* state, SceneObject& object), void* state);
/// The running engine's systems in the order they were added; none without an engine.
size_t SystemCount();
EngineSystem* SystemAt(size_t index);
}  // namespace detail

/// The first enabled component of type T among active objects of the loaded scenes.
template <class T>
T* FindObjectOfType() {
  T* found = nullptr;
  auto visit = [](void* state, SceneObject& object) {
    for (T* c : object.GetComponents<T>()) {
      if (c->IsActiveAndEnabled()) {
        *static_cast<T**>(state) = c;
        return false;
      }
    }
    return true;
  };
  detail::VisitLiveObjects(visit, &found);
  return found;
}

/// The running engine's first system of type T, or nullptr (none, or no engine).
template <class T>
T* FindSystem() {
  for (size_t i = 0, n = detail::SystemCount(); i < n; ++i) {
    if (auto* typed = dynamic_cast<T*>(detail::SystemAt(i))) return typed;
  }
  return nullptr;
}

}  // namespace engine
