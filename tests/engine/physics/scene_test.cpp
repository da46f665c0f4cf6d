/*
 * Checks physics on whole scenes: two loaded side by side into one world, one with a bad component
 * field, and one simulated twice to compare the results. The scene tests put JSON text into a
 * source that LoadScene reads by name; component types are registered first, since the text refers
 * to them by name. The determinism test stays outside the fixture, because its helper sets up an
 * engine of its own for each run.
 */
#include "physics_fixture.h"

#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/data/component_registry.h"
#include "engine/data/scene_files.h"
#include "support/text_scenes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace physics_test {
namespace {

using testing_support::TextScenes;

class PhysicsSceneTest : public PhysicsFixture {
 protected:
  void SetUp() override {
    physics::RegisterPhysicsComponents();
    data::RegisterComponent<EventRecorder>("EventRecorder");
    engine.SetSceneSource(&scenes);
    scenes.texts["Yard"] = R"({"objects": [
      {"name": "Ground", "layer": "Ground", "position": [0, -0.5, 0],
       "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
      {"name": "Bin", "position": [0, 0.5, 0],
       "components": [{"type": "BoxCollider", "isTrigger": true, "size": [3, 1, 3]},
                      {"type": "EventRecorder"}]}
    ]})";
    // The crate lists its body before its collider, the reverse of DynamicBox, so loading covers
    // that order too.
    scenes.texts["Cargo"] = R"({"objects": [
      {"name": "Crate", "position": [0, 3, 0],
       "components": [{"type": "Rigidbody", "mass": 2, "constraints": "FreezeRotation"},
                      {"type": "BoxCollider", "size": [0.5, 0.5, 0.5]},
                      {"type": "EventRecorder"}]},
      {"name": "Ball", "position": [6, 1, 0],
       "components": [{"type": "Rigidbody", "useGravity": false},
                      {"type": "SphereCollider", "radius": 0.25}]}
    ]})";
  }
  TextScenes scenes;
};

TEST_F(PhysicsSceneTest, ScenesLoadedTogetherShareOneWorld) {
  ASSERT_TRUE(SceneManager::LoadScene("Yard"));
  Step();
  ASSERT_TRUE(SceneManager::LoadScene("Cargo", LoadSceneMode::Additive));
  Step();
  // The bodies are Crate and Ball; the colliders are theirs plus Ground and Bin.
  EXPECT_EQ(world.BodyCount(), 2u);
  EXPECT_EQ(world.ColliderCount(), 4u);
  // The crate's centre falls from 3 to 0.25, half its size above the ground's top at 0. That takes
  // about 0.75 s of the 3 s run here, leaving time to settle.
  Step(150);

  SceneObject* crate = engine.Find("Crate");
  SceneObject* bin = engine.Find("Bin");
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(bin, nullptr);
  auto* body = crate->GetComponent<Rigidbody>();
  EXPECT_FLOAT_EQ(body->Mass(), 2.0f);
  // The crate from one scene fell onto the ground of the other, through the other's trigger.
  EXPECT_NEAR(crate->GetTransform().Position().y, 0.25f, 0.03f);
  auto* crateEvents = crate->GetComponent<EventRecorder>();
  auto* binEvents = bin->GetComponent<EventRecorder>();
  // The ball has no gravity and hangs at x = 6, outside the bin's reach of 1.5, so the crate alone
  // enters.
  EXPECT_EQ(binEvents->Count("enter"), 1);
  EXPECT_EQ(crateEvents->Count("contact"), 1);
  EXPECT_EQ(crateEvents->First("contact")->other, "Ground");

  // Unloading the cargo takes its bodies out without leave events.
  ASSERT_TRUE(SceneManager::UnloadScene("Cargo"));
  Step(2);
  EXPECT_EQ(world.BodyCount(), 0u);
  EXPECT_EQ(world.ColliderCount(), 2u);
  // The crate was still lying inside the bin when it was unloaded, so an exit event would have
  // shown up here.
  EXPECT_EQ(binEvents->Count("exit"), 0);
}

TEST_F(PhysicsSceneTest, BrokenPhysicsFieldNamesTheFileObjectAndField) {
  LogCapture log;
  scenes.texts["Broken"] = R"({"objects": [
    {"name": "Crate", "components": [{"type": "Rigidbody", "constraints": "FreezeEverything"}]}
  ]})";
  SceneManager::LoadScene("Broken");
  Step();
  EXPECT_EQ(world.BodyCount(), 0u);
  bool named = false;
  // One single error line must hold all four parts; finding them spread over several lines does
  // not count.
  for (const std::string& line : log.Texts(Log::Level::Error)) {
    named = named || (line.find("Broken.json") != std::string::npos &&
                      line.find("Crate") != std::string::npos &&
                      line.find("constraints") != std::string::npos &&
                      line.find("FreezeEverything") != std::string::npos);
  }
  EXPECT_TRUE(named);
}

// Runs the same scene twice from scratch and hashes the final poses bit for bit.
uint64_t RunAndHash() {
  // Local to the call, so nothing simulated in one run carries over to the next.
  testing_support::EngineHarness engine;
  physics::Install(engine.Get());
  SceneObject* ground = engine.CreateObject("Ground");
  ground->GetTransform().SetPosition(Vec3(0.0f, -0.5f, 0.0f));
  ground->AddComponent<BoxCollider>()->SetSize(Vec3(20.0f, 1.0f, 20.0f));
  std::vector<Rigidbody*> bodies;
  for (int i = 0; i < 30; ++i) {
    SceneObject* object = engine.CreateObject("Item");
    object->GetTransform().SetPosition(
        Vec3(0.3f * static_cast<float>(i % 5), 1.0f + 0.6f * static_cast<float>(i), 0.1f * i));
    object->GetTransform().SetEulerAngles(Vec3(10.0f * i, 7.0f * i, 0.0f));
    if (i % 2 == 0) {
      object->AddComponent<BoxCollider>()->SetSize(Vec3(0.5f));
    } else {
      object->AddComponent<SphereCollider>()->SetRadius(0.25f);
    }
    bodies.push_back(object->AddComponent<Rigidbody>());
  }
  // The top item starts at 18.4 and would fall freely for about 1.9 s, so 4 s leave time for
  // landing and piling up.
  for (int i = 0; i < 200; ++i) engine.Frame(0.02);
  uint64_t hash = 1469598103934665603ull;
  for (Rigidbody* body : bodies) {
    Vec3 p = body->GetTransform().Position();
    Quat q = body->GetTransform().Rotation();
    float values[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
    for (float value : values) {
      uint32_t bits;
      // Taking the raw bits makes a difference in the last digit count, and even 0 and -0 differ.
      // Bodies are hashed in creation order, which matters to the result.
      std::memcpy(&bits, &value, sizeof bits);
      hash = (hash ^ bits) * 1099511628211ull;
    }
  }
  return hash;
}

TEST(PhysicsDeterminismTest, SameSceneSameSteps) {
  uint64_t first = RunAndHash();
  uint64_t second = RunAndHash();
  // Compares the runs with each other, not with a stored hash, so a change in solver behaviour
  // passes if it is repeatable.
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace physics_test
