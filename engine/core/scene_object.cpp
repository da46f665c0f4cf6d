/*
 * Builds scene objects, attaches their components and applies active and enabled flags. Each
 * change is stored first and then passed to the running engine, which refreshes the affected
 * component or subtree. With no engine, only the stored state changes.
 */
#include "engine/core/scene_object.h"

#include "engine/base/log.h"
#include "engine/core/engine.h"

namespace engine {

// The transform is wired by hand because AttachComponent refuses one. It takes slot 0, which the
// destructor relies on.
SceneObject::SceneObject(std::string name) : _name(std::move(name)) {
  auto transform = std::make_unique<Transform>();
  transform->_owner = this;
  transform->_type = &ComponentTypes::Of<Transform>();
  _transform = transform.get();
  _components.push_back(std::move(transform));
}

SceneObject::~SceneObject() {
  // Components before the transform, last added first.
  while (_components.size() > 1) {
    // Popping one by one fixes the order, which clear() alone does not promise.
    _components.pop_back();
  }
  _components.clear();
}

void SceneObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    Log::Error("[core] layer " + std::to_string(layer) + " of '" + Path() + "' is not in 0..31");
    return;
  }
  if (layer == _layer) return;
  _layer = layer;
  if (_transform != nullptr && _transform->Followed()) _transform->Changed();
}

void SceneObject::SetActive(bool active) {
  if (_activeSelf == active) {
    return;
  }
  _activeSelf = active;
  if (Engine* engine = Engine::TryCurrent()) {
    engine->UpdateActiveInHierarchy(*this);
    if (_scene != nullptr) {
      engine->RefreshSubtree(*this);
    }
  } else {
    // With no engine the parent's stored flag decides: an active object under an inactive parent
    // gets false.
    Transform* parent = _transform->Parent();
    _activeInHierarchy = _activeSelf && (!parent || parent->GetSceneObject()._activeInHierarchy);
  }
}

std::string SceneObject::Path() const {
  std::string path = _name;
  for (Transform* t = _transform->Parent(); t != nullptr; t = t->Parent()) {
    path = t->GetSceneObject().Name() + "/" + path;
  }
  return path;
}

Component* SceneObject::AddComponent(const ComponentType& type) {
  if (!type.create) {
    Log::Error("[core] component type " + type.name + " cannot be made by type");
    return nullptr;
  }
  return AttachComponent(type.create(), type);
}

Component* SceneObject::AttachComponent(std::unique_ptr<Component> component,
                                        const ComponentType& type) {
  // A refused component is destroyed on return, since this call already owns it.
  if (type.type == typeid(Transform)) {
    Log::Error("[core] '" + Path() + "' already has its transform");
    return nullptr;
  }
  // Owner and type must be set before the refresh below, which may run Awake and OnEnable, and
  // those reach the object through _owner.
  component->_owner = this;
  component->_type = &type;
  Component* raw = component.get();
  _components.push_back(std::move(component));
  if (_scene != nullptr) {
    if (Engine* engine = Engine::TryCurrent()) {
      engine->RefreshComponent(*raw);
    }
  }
  return raw;
}

void Component::SetEnabled(bool enabled) {
  if (_enabled == enabled) {
    return;
  }
  _enabled = enabled;
  if (_owner->_scene != nullptr) {
    if (Engine* engine = Engine::TryCurrent()) {
      engine->RefreshComponent(*this);
    }
  }
}

}  // namespace engine
