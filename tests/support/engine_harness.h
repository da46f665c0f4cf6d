#pragma once

// An engine for the tests and benchmarks that drive one (make objects, load scenes, run frames)
// without being about the frame loop itself. The engine is held through a pointer and every call
// is made in engine_harness.cpp, so a change to the engine's own header recompiles that one file
// rather than every test that steps a frame. Tests of the engine's inner workings keep using
// engine/core/engine.h.

#include "engine/core/engine_settings.h"
#include "engine/core/engine_system.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/math/math.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Engine;
class Scene;
class SceneSource;
class Transform;
}  // namespace engine

namespace testing_support {

/// Owns the running engine; one exists at a time, as engines do. Its calls are the engine's own.
class EngineHarness {
 public:
  /// Starts an engine with the settings; it is the running engine until this harness goes.
  explicit EngineHarness(const engine::EngineSettings& settings = {});
  ~EngineHarness();
  EngineHarness(const EngineHarness&) = delete;
  EngineHarness& operator=(const EngineHarness&) = delete;

  /// The engine itself, for the calls that install a service into it.
  engine::Engine& Get() const;
  /// The settings the engine started with.
  const engine::EngineSettings& Settings() const;

  /// Runs one whole frame with a real frame delta of realDeltaTime seconds.
  void Frame(double realDeltaTime);
  /// Runs frames of deltaTime until seconds of unscaled time have passed.
  void RunFor(double seconds, double deltaTime = 1.0 / 60.0);

  /// Where scenes come from; the harness does not own it.
  void SetSceneSource(engine::SceneSource* source);
  engine::SceneSource* GetSceneSource() const;
  /// True while scene loads are asked for and wait for the start of the next frame.
  bool LoadsPending() const;

  /// Adds a system; the engine owns it. Returns it.
  engine::EngineSystem* AddSystem(std::unique_ptr<engine::EngineSystem> system);
  /// The first system of type T, or nullptr.
  template <class T>
  T* GetSystem() const {
    return engine::FindSystem<T>();
  }

  /// Makes an object in the active scene (or the given one).
  engine::SceneObject* CreateObject(const std::string& name, engine::Scene* scene = nullptr);
  /// Copies an object tree, under parent or as a root of the active scene.
  engine::SceneObject* Instantiate(const engine::SceneObject& original,
                                   engine::Transform* parent = nullptr,
                                   bool worldPositionStays = false);
  /// Copies an object tree and places its root at a world pose.
  engine::SceneObject* Instantiate(const engine::SceneObject& original,
                                   const engine::Vec3& position, const engine::Quat& rotation,
                                   engine::Transform* parent = nullptr);
  /// Destroys an object and its subtree at the end of the frame (after delay seconds if given).
  void Destroy(engine::SceneObject* object, float delaySeconds = 0.0f);
  /// Destroys one component at the end of the frame.
  void Destroy(engine::Component* component);
  /// Keeps an object alive across scene loads.
  void DontDestroyOnLoad(engine::SceneObject* object);

  /// The first active object with that name, or nullptr.
  engine::SceneObject* Find(const std::string& name) const;
  /// The first active object with tag, or nullptr.
  engine::SceneObject* FindWithTag(const std::string& tag) const;
  /// Every active object with tag.
  std::vector<engine::SceneObject*> FindObjectsWithTag(const std::string& tag) const;
  /// The first enabled component of type T among active objects of the loaded scenes.
  template <class T>
  T* FindObjectOfType() const {
    return engine::FindObjectOfType<T>();
  }
  /// Every enabled component of type T among active objects of the loaded scenes.
  template <class T>
  std::vector<T*> FindObjectsOfType() const {
    std::vector<T*> found;
    auto visit = [](void* state, engine::SceneObject& object) {
      for (T* c : object.GetComponents<T>()) {
        if (c->IsActiveAndEnabled()) static_cast<std::vector<T*>*>(state)->push_back(c);
      }
      return true;
    };
    engine::detail::VisitLiveObjects(visit, &found);
    return found;
  }

  /// The hidden scene that holds templates.
  engine::Scene& TemplateScene() const;

  /// Number of physics steps taken so far.
  uint64_t FixedStepCount() const;
  /// Number of scene objects alive in running scenes.
  size_t LiveObjectCount() const;
  /// The harness whose engine runs now, for components of a test that look up the world they
  /// run in; asserts there is one.
  static EngineHarness& Current();

 private:
  std::unique_ptr<engine::Engine> _engine;
};

/// Adds a system to an engine a runner made and hands to a test's hook; the engine owns it.
engine::EngineSystem* AddSystem(engine::Engine& engine,
                                std::unique_ptr<engine::EngineSystem> system);

}  // namespace testing_support
