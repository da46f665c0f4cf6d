#pragma once

#include "engine/core/component.h"
#include "engine/core/component_type.h"
#include "engine/core/transform.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace engine {

class Scene;

namespace detail {
/// component as a T, or nullptr: dynamic_cast's answer, remembered per dynamic type of component.
/// A failed dynamic_cast compares type names all the way up the class tree; lookups by type run
/// for every object of the interface every frame, so the answer for each dynamic type is worked
/// out once (per thread) and then read back with one pointer compare.
template <class T>
T* ComponentCast(Component* component) {
  struct Known {
    const std::type_info* type;
    std::ptrdiff_t offset;  // of the T inside the component, or kNotA
  };
  constexpr std::ptrdiff_t kNotA = PTRDIFF_MIN;
  constexpr int kKept = 24;
  // Plain arrays keep the thread-local storage free of constructors and guards.
  thread_local Known known[kKept];
  thread_local int count = 0;
  const std::type_info* type = &typeid(*component);
  for (int i = 0; i < count; ++i) {
    if (known[i].type != type) continue;
    if (known[i].offset == kNotA) return nullptr;
    return reinterpret_cast<T*>(reinterpret_cast<char*>(component) + known[i].offset);
  }
  T* typed = dynamic_cast<T*>(component);
  if (count < kKept) {
    known[count++] = {
        type, typed ? reinterpret_cast<char*>(typed) - reinterpret_cast<char*>(component) : kNotA};
  }
  return typed;
}
}  // namespace detail

/// A named thing in a scene: a transform, components, a layer, a tag and an active flag.
/// Owned by its scene; every other reference to it is a Ref<SceneObject>.
class SceneObject : public Object {
 public:
  /// Makes an object outside any scene; Engine::CreateObject puts one into a scene.
  explicit SceneObject(std::string name = "Object");
  ~SceneObject() override;
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }
  /// Layer number, 0 to 31.
  int Layer() const { return _layer; }
  void SetLayer(int layer);
  const std::string& Tag() const { return _tag; }
  void SetTag(std::string tag) { _tag = std::move(tag); }
  bool CompareTag(const std::string& tag) const { return _tag == tag; }

  /// The object's own active flag.
  bool ActiveSelf() const { return _activeSelf; }
  /// Active itself and every parent active.
  bool ActiveInHierarchy() const { return _activeInHierarchy; }
  /// Activates or deactivates; lifecycle calls of the subtree follow at once.
  void SetActive(bool active);

  /// The scene that owns this object (nullptr while outside any scene).
  Scene* GetScene() const { return _scene; }
  /// The object's transform.
  Transform& GetTransform() const { return *_transform; }
  /// Whether Destroy was called for this object (it goes at the end of the frame).
  bool IsDestroyPending() const { return _destroyPending; }
  /// Slash-separated names from the root, for messages ("Level/Car/Trunk").
  std::string Path() const;

  /// Adds a component of type T; when the object runs, its Awake and OnEnable run before this
  /// returns.
  template <class T>
  T* AddComponent() {
    return static_cast<T*>(AddComponent(ComponentTypes::Of<T>()));
  }
  /// Adds a component of a registered type.
  Component* AddComponent(const ComponentType& type);
  /// Adds a component made elsewhere (the loaders); lifecycle as AddComponent.
  Component* AttachComponent(std::unique_ptr<Component> component, const ComponentType& type);

  /// The first component of type T (or derived), or nullptr.
  template <class T>
  T* GetComponent() const {
    for (const auto& component : _components) {
      if (auto* typed = detail::ComponentCast<T>(component.get());
          typed && !component->_destroyed) {
        return typed;
      }
    }
    return nullptr;
  }
  /// Every component of type T (or derived).
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> result;
    for (const auto& component : _components) {
      if (auto* typed = detail::ComponentCast<T>(component.get())) {
        result.push_back(typed);
      }
    }
    return result;
  }
  /// The first component of type T on this object or below, depth first, parents first;
  /// inactive objects are skipped unless includeInactive.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    T* found = nullptr;
    VisitDepthFirst(includeInactive, [&](const SceneObject& object) {
      found = object.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  /// Every component of type T on this object and below, depth first, parents first.
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> result;
    VisitDepthFirst(includeInactive, [&](const SceneObject& object) {
      for (T* c : object.GetComponents<T>()) result.push_back(c);
      return true;
    });
    return result;
  }
  /// The first component of type T on this object or above.
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = _transform; t; t = t->Parent()) {
      if (T* c = t->GetSceneObject().GetComponent<T>()) return c;
    }
    return nullptr;
  }
  /// All components in order (the transform first).
  const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

  /// Calls visit for this object and its descendants, depth first, parents first, until visit
  /// returns false; inactive objects and their subtrees are skipped unless includeInactive.
  template <class F>
  bool VisitDepthFirst(bool includeInactive, F&& visit) const {
    if (!includeInactive && !_activeInHierarchy) {
      return true;
    }
    if (!visit(*this)) {
      return false;
    }
    for (Transform* child : _transform->Children()) {
      if (!child->GetSceneObject().VisitDepthFirst(includeInactive, visit)) {
        return false;
      }
    }
    return true;
  }

 private:
  friend class Engine;
  friend class Scene;
  friend class Transform;
  friend class Component;

  std::string _name;
  std::string _tag = "Untagged";
  int _layer = 0;
  bool _activeSelf = true;
  bool _activeInHierarchy = true;
  bool _destroyPending = false;
  bool _live = false;  // in a running scene and active in the hierarchy: its components may run
  Scene* _scene = nullptr;
  // Where the scene keeps this object, so that a release finds it without a search.
  size_t _objectSlot = 0;
  size_t _rootSlot = kNoSlot;
  static constexpr size_t kNoSlot = static_cast<size_t>(-1);
  Transform* _transform = nullptr;
  std::vector<std::unique_ptr<Component>> _components;
};

/// Reads a component's object tag etc. in one place.
inline Transform& Component::GetTransform() const { return _owner->GetTransform(); }
template <class T>
T* Component::GetComponent() const {
  return _owner->GetComponent<T>();
}

}  // namespace engine
