/*
 * Wraps one engine so that tests can drive it without seeing the engine's full type. The
 * constructor builds the engine and then publishes the harness in a file-local pointer, which
 * Current() reads for code that holds no harness of its own. The other members pass their
 * arguments straight to the engine and hand back its answer, so they keep no state here. The free
 * AddSystem does the same for an engine that no harness owns, and leaves that pointer alone.
 */
#include "support/engine_harness.h"

#include "engine/base/assert.h"
#include "engine/core/engine.h"

namespace testing_support {

namespace {
// Does not own the harness. It is null until a constructor body runs and again after the
// destructor, which is the state Current() rejects.
EngineHarness* g_current = nullptr;
}  // namespace

EngineHarness::EngineHarness(const engine::EngineSettings& settings)
    : _engine(std::make_unique<engine::Engine>(settings)) {
  // Set only once the engine is built, so Current() finds no harness while the engine's
  // constructor runs.
  g_current = this;
}

EngineHarness::~EngineHarness() {
  // The engine goes first, so Current() still finds this harness while the engine's destructor
  // runs.
  _engine.reset();
  g_current = nullptr;
}

EngineHarness& EngineHarness::Current() {
  CARGOROAD_ASSERT(g_current != nullptr, "no engine harness is running");
  return *g_current;
}

// A const harness still gives a mutable engine, because the constness of a unique_ptr does not
// reach what it points to.
engine::Engine& EngineHarness::Get() const { return *_engine; }

const engine::EngineSettings& EngineHarness::Settings() const { return _engine->Settings(); }

void EngineHarness::Frame(double realDeltaTime) { _engine->Frame(realDeltaTime); }

void EngineHarness::RunFor(double seconds, double deltaTime) {
  _engine->RunFor(seconds, deltaTime);
}

void EngineHarness::SetSceneSource(engine::SceneSource* source) { _engine->SetSceneSource(source); }

engine::SceneSource* EngineHarness::GetSceneSource() const { return _engine->GetSceneSource(); }

bool EngineHarness::LoadsPending() const { return _engine->LoadsPending(); }

engine::EngineSystem* EngineHarness::AddSystem(std::unique_ptr<engine::EngineSystem> system) {
  // The move hands over ownership, so the caller keeps only the returned raw pointer and must not
  // delete it.
  return _engine->AddSystem(std::move(system));
}

engine::SceneObject* EngineHarness::CreateObject(const std::string& name, engine::Scene* scene) {
  return _engine->CreateObject(name, scene);
}

engine::SceneObject* EngineHarness::Instantiate(const engine::SceneObject& original,
                                                engine::Transform* parent,
                                                bool worldPositionStays) {
  return _engine->Instantiate(original, parent, worldPositionStays);
}

engine::SceneObject* EngineHarness::Instantiate(const engine::SceneObject& original,
                                                const engine::Vec3& position,
                                                const engine::Quat& rotation,
                                                engine::Transform* parent) {
  return _engine->Instantiate(original, position, rotation, parent);
}

void EngineHarness::Destroy(engine::SceneObject* object, float delaySeconds) {
  _engine->Destroy(object, delaySeconds);
}

void EngineHarness::Destroy(engine::Component* component) { _engine->Destroy(component); }

void EngineHarness::DontDestroyOnLoad(engine::SceneObject* object) {
  _engine->DontDestroyOnLoad(object);
}

engine::SceneObject* EngineHarness::Find(const std::string& name) const {
  return _engine->Find(name);
}

engine::SceneObject* EngineHarness::FindWithTag(const std::string& tag) const {
  return _engine->FindWithTag(tag);
}

std::vector<engine::SceneObject*> EngineHarness::FindObjectsWithTag(const std::string& tag) const {
  return _engine->FindObjectsWithTag(tag);
}

engine::Scene& EngineHarness::TemplateScene() const { return _engine->TemplateScene(); }

uint64_t EngineHarness::FixedStepCount() const { return _engine->FixedStepCount(); }

size_t EngineHarness::LiveObjectCount() const { return _engine->LiveObjectCount(); }

engine::EngineSystem* AddSystem(engine::Engine& engine,
                                std::unique_ptr<engine::EngineSystem> system) {
  return engine.AddSystem(std::move(system));
}

}  // namespace testing_support
