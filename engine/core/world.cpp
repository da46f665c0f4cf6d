/*
 * Forwards the free functions of game code to the current engine, which keeps all the state. Calls
 * that can answer without an engine ask Engine::TryCurrent() and give false, null, zero or an
 * empty list; the others go through Engine::Current() and need one running.
 */
#include "engine/core/world.h"

#include "engine/core/engine.h"

namespace engine {

bool EngineRunning() { return Engine::TryCurrent() != nullptr; }

SceneObject* CreateObject(const std::string& name, Scene* scene) {
  return Engine::Current().CreateObject(name, scene);
}

void Destroy(SceneObject* object, float delay) { Engine::Current().Destroy(object, delay); }

void Destroy(Component* component) { Engine::Current().Destroy(component); }

SceneObject* Instantiate(const SceneObject& original, Transform* parent) {
  return Engine::Current().Instantiate(original, parent);
}

SceneObject* Instantiate(const SceneObject& original, const Vec3& position, const Quat& rotation,
                         Transform* parent) {
  return Engine::Current().Instantiate(original, position, rotation, parent);
}

void DontDestroyOnLoad(SceneObject* object) { Engine::Current().DontDestroyOnLoad(object); }

SceneObject* FindWithTag(const std::string& tag) { return Engine::Current().FindWithTag(tag); }

std::vector<SceneObject*> FindObjectsWithTag(const std::string& tag) {
  Engine* engine = Engine::TryCurrent();
  return engine != nullptr ? engine->FindObjectsWithTag(tag) : std::vector<SceneObject*>{};
}

SceneSource* CurrentSceneSource() {
  Engine* engine = Engine::TryCurrent();
  return engine != nullptr ? engine->GetSceneSource() : nullptr;
}

Scene& TemplateScene() { return Engine::Current().TemplateScene(); }

namespace detail {

void VisitLiveObjects(bool (*visit)(void* state, SceneObject& object), void* state) {
  // The lambda joins the plain function pointer to its state, so a template in the header can pass
  // a captureless visitor and get its result back through state, as FindObjectOfType does with
  // &found.
  Engine::Current().ForEachLiveObject([&](SceneObject& object) { return visit(state, object); });
}

size_t SystemCount() {
  Engine* engine = Engine::TryCurrent();
  // Zero keeps FindSystem's loop from reaching SystemAt, which needs an engine.
  return engine != nullptr ? engine->_systems.size() : 0;
}

// The index must be below SystemCount(); it is not checked here.
EngineSystem* SystemAt(size_t index) { return Engine::Current()._systems[index].get(); }

}  // namespace detail

}  // namespace engine
