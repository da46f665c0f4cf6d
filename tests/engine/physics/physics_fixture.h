/*
 * Gives physics tests an engine with a physics world, builders for common objects and a component
 * that logs the events its object receives. A test builds its objects, calls Step to run frames,
 * then reads poses from the bodies and counts or names from the recorder. Recorders take the step
 * number from the current harness, so events from several of them can be put in order. The project
 * settings are global state: the constructor replaces them and the destructor puts a default
 * project back.
 */
#pragma once

#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/data/project.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "support/engine_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace physics_test {

using namespace engine;

/// Records every trigger and contact event its object receives, with the physics step it came in.
struct EventRecorder : Component {
  struct Event {
    std::string kind;
    std::string other;
    uint64_t step;
  };
  void OnTriggerEnter(Collider& other) override { Add("enter", other); }
  void OnTriggerExit(Collider& other) override { Add("exit", other); }
  void OnCollisionEnter(const Collision& collision) override {
    // Contacts go into both lists, so the nth entry here belongs to the nth "contact" event. The
    // collision is kept as a copy, and Add stores the other object's name as text that outlives
    // the object.
    collisions.push_back(collision);
    Add("contact", *collision.collider);
  }
  void Add(const char* kind, Collider& other) {
    events.push_back({kind, other.GetSceneObject().Name(),
                      testing_support::EngineHarness::Current().FixedStepCount()});
  }
  int Count(const std::string& kind) const {
    int n = 0;
    for (const Event& e : events) n += e.kind == kind ? 1 : 0;
    return n;
  }
  // Gives null when no such event came. The pointer leads into the events vector, so an event
  // recorded later can leave it dangling.
  const Event* First(const std::string& kind) const {
    for (const Event& e : events) {
      if (e.kind == kind) return &e;
    }
    return nullptr;
  }
  std::vector<Event> events;
  std::vector<Collision> collisions;
};

/// An engine with the physics world installed, a fixed step of 0.02 s and one step per frame.
class PhysicsFixture : public ::testing::Test {
 protected:
  PhysicsFixture() : world(physics::Install(engine.Get())) {
    data::Project project;
    project.layers[8] = "Ground";
    project.layers[9] = "Obstacles";
    project.layers[13] = "Trigger";
    project.layers[15] = "Effects";
    // Layer 15 is cut off from layer 0, which the builders use by default, and from layer 8; other
    // pairs keep the defaults of Project.
    project.SetLayersCollide(15, 0, false);
    project.SetLayersCollide(15, 8, false);
    data::Project::SetCurrent(project);
  }
  ~PhysicsFixture() override { data::Project::SetCurrent(data::Project()); }

  /// One frame of exactly one physics step.
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) engine.Frame(0.02);
  }

  SceneObject* Object(const std::string& name, const Vec3& position, int layer = 0) {
    SceneObject* object = engine.CreateObject(name);
    object->GetTransform().SetPosition(position);
    object->SetLayer(layer);
    return object;
  }
  /// A static box collider.
  BoxCollider* StaticBox(const std::string& name, const Vec3& position, const Vec3& size,
                         int layer = 0) {
    auto* box = Object(name, position, layer)->AddComponent<BoxCollider>();
    box->SetSize(size);
    return box;
  }
  /// A dynamic body with a box collider.
  Rigidbody* DynamicBox(const std::string& name, const Vec3& position, const Vec3& size,
                        bool gravity = true, int layer = 0) {
    SceneObject* object = Object(name, position, layer);
    object->AddComponent<BoxCollider>()->SetSize(size);
    auto* body = object->AddComponent<Rigidbody>();
    body->SetUseGravity(gravity);
    return body;
  }
  /// A dynamic body with a sphere collider.
  Rigidbody* DynamicSphere(const std::string& name, const Vec3& position, float radius,
                           bool gravity = true, int layer = 0) {
    SceneObject* object = Object(name, position, layer);
    object->AddComponent<SphereCollider>()->SetRadius(radius);
    auto* body = object->AddComponent<Rigidbody>();
    body->SetUseGravity(gravity);
    return body;
  }

  // Must stay declared before world: members are initialised in this order, and the world is
  // installed into this engine.
  testing_support::EngineHarness engine;
  PhysicsWorld& world;
};

}  // namespace physics_test
