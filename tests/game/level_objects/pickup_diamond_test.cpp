/*
 * Plays the picking up of a diamond in small scenes put together from JSON text: a body touches
 * it, it disappears, an effect appears under the object tagged VFXcollector and a light haptic
 * impulse is traced. Load() swaps in a new scene and runs its first frame, and Step() lets physics
 * bring the bodies together. The engine's trace and log captures then show what happened besides
 * the changes in the scene. The later tests call PickUp() directly, or leave out the effect's
 * parent or its template to see what still works.
 */
#include "game/level_objects/diamond.h"
#include "game/level_objects/level_object_components.h"

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/trace.h"
#include "engine/core/transform.h"
#include "engine/data/project.h"
#include "engine/data/scene_files.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_components.h"
#include "support/engine_harness.h"
#include "support/text_scenes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

using testing_support::AssetsDir;
using testing_support::TextScenes;

using engine::SceneObject;
using engine::Vec3;

// The collector stands far from the diamond at z 5, so an effect placed relative to its parent
// instead of in the world would show up in the position checks.
constexpr const char* kCollector =
    R"({"name": "Effects", "tag": "VFXcollector", "position": [0, 0, 100]})";
constexpr const char* kDiamond = R"({"template": "Diamond", "position": [0, 0.8, 5]})";

class PickupDiamondTest : public ::testing::Test {
 protected:
  // The project comes first because the scenes use its layer and tag names. EXPECT is used since
  // the ASSERT macros, which return from the function, cannot be used in a constructor.
  PickupDiamondTest() {
    auto project = engine::data::Project::LoadFile(AssetsDir() + "/project.json");
    EXPECT_TRUE(project.Ok()) << project.Error();
    if (project.Ok()) engine::data::Project::SetCurrent(project.Value());
    engine::physics::Install(engine.Get());
    engine::physics::RegisterPhysicsComponents();
    engine::render::RegisterRenderComponents();
    game::RegisterLevelObjectComponents();
    engine.SetSceneSource(&scenes);
  }
  // The current project is shared by the whole program, so an empty one is put back for the tests
  // that follow.
  ~PickupDiamondTest() override { engine::data::Project::SetCurrent(engine::data::Project()); }

  // Takes JSON objects separated by commas, without the outer brackets. The new level replaces the
  // old one, which the tests that load in a loop rely on when they expect exactly one effect in
  // each round.
  void Load(const std::string& objects) {
    scenes.texts["Level"] = "{\"objects\": [" + objects + "]}";
    ASSERT_TRUE(engine::SceneManager::LoadScene("Level"));
    Step();
  }
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) engine.Frame(0.02);
  }
  // Looked up on each call, because every Load() makes a new collector object.
  engine::Transform& Effects() { return engine.Find("Effects")->GetTransform(); }

  testing_support::EngineHarness engine;
  TextScenes scenes;
  engine::TraceCapture trace;
};

TEST_F(PickupDiamondTest, AnythingThatTouchesTheDiamondPicksItUp) {
  struct Case {
    const char* what;
    const char* mover;
  };
  const Case cases[] = {
      {"the car drives into it",
       R"({"name": "Car", "layer": "Car", "position": [0, 0.8, 0],
           "components": [{"type": "Rigidbody", "useGravity": false},
                          {"type": "BoxCollider", "size": [1, 1, 2]}]})"},
      {"the machine, a kinematic body, passes it",
       R"({"name": "Machine", "layer": "Machine", "position": [0, 0.8, 0],
           "components": [{"type": "Rigidbody", "isKinematic": true},
                          {"type": "BoxCollider", "size": [2, 1, 1]}]})"},
      {"a cargo item falls onto it",
       R"({"name": "Crate", "layer": "Box", "position": [0, 4, 5],
           "components": [{"type": "Rigidbody"},
                          {"type": "BoxCollider", "size": [0.4, 0.4, 0.4]}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(std::string(kCollector) + "," + kDiamond + "," + c.mover);
    SceneObject* diamondObject = engine.Find("Diamond");
    ASSERT_NE(diamondObject, nullptr);
    ASSERT_NE(diamondObject->GetComponent<game::Diamond>(), nullptr);
    // The Ref turns empty when the object is destroyed, so it can end the loop below; the plain
    // pointer must not be used after that.
    engine::Ref<SceneObject> diamond = diamondObject;
    EXPECT_EQ(diamondObject->GetComponent<game::Diamond>()->ParentForVfx(), &Effects());
    // The trace keeps the impulses of the earlier cases, so only the increase is compared.
    const size_t hapticsBefore = trace.OfKind("haptic").size();

    auto* body = engine.FindObjectOfType<engine::Rigidbody>();
    ASSERT_NE(body, nullptr);
    // The two flags tell the movers apart: the car gets a velocity, the machine is moved by hand
    // below and the crate is left to fall.
    if (!body->IsKinematic() && !body->UseGravity()) body->SetVelocity(Vec3(0.0f, 0.0f, 6.0f));
    for (int i = 0; i < 75 && diamond; ++i) {
      // A step of 0.12 every 0.02 s is 6 units a second, the same as the car's speed. In 75 steps
      // that makes 9 units, enough for the 5 to the diamond.
      if (body->IsKinematic()) body->MovePosition(body->Position() + Vec3(0.0f, 0.0f, 0.12f));
      Step();
    }
    EXPECT_FALSE(diamond) << "the diamond is gone";

    // One effect, where the diamond stood, unturned, under the collector object.
    ASSERT_EQ(Effects().Children().size(), 1u);
    engine::Transform* effect = Effects().Children()[0];
    EXPECT_NEAR(glm::length(effect->Position() - Vec3(0.0f, 0.8f, 5.0f)), 0.0f, 1e-4f);
    // A rotation and its negated quaternion turn an object the same way, so w may be 1 or -1 for
    // an unturned effect.
    EXPECT_GT(std::fabs(effect->Rotation().w), 0.99999f);
    auto* sparkle = effect->GetSceneObject().GetComponent<engine::render::ParticleSystem>();
    ASSERT_NE(sparkle, nullptr);
    EXPECT_TRUE(sparkle->IsAlive()) << "the effect plays on after the diamond is gone";

    const auto haptics = trace.OfKind("haptic");
    ASSERT_EQ(haptics.size(), hapticsBefore + 1);
    EXPECT_EQ(haptics.back()["strength"], "light");

    // The sparkle ends by itself and its copy goes with it.
    engine::Ref<SceneObject> effectObject = &effect->GetSceneObject();
    // This gives the effect two seconds to finish and remove itself.
    Step(100);
    EXPECT_FALSE(effectObject);
  }
}

// The spheres reach from 0.1 to 0.5 on either side of the centre, so they do not touch each other
// but both meet the diamond in the same step. The second contact must not add another effect or
// impulse.
TEST_F(PickupDiamondTest, TwoCollidersInOneStepPickItUpOnce) {
  Load(std::string(kCollector) + "," + kDiamond + R"(,
    {"name": "Left", "position": [-0.3, 0.8, 5], "components": [
      {"type": "Rigidbody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.2}]},
    {"name": "Right", "position": [0.3, 0.8, 5], "components": [
      {"type": "Rigidbody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.2}]})");
  Step(3);
  EXPECT_EQ(engine.Find("Diamond"), nullptr);
  EXPECT_EQ(Effects().Children().size(), 1u);
  EXPECT_EQ(trace.OfKind("haptic").size(), 1u);
}

TEST_F(PickupDiamondTest, PickUpLeavesTheItemWhenAskedTo) {
  for (bool destroy : {true, false}) {
    SCOPED_TRACE(destroy ? "destroy the item" : "keep the item");
    Load(std::string(kCollector) + "," + kDiamond);
    SceneObject* item = engine.Find("Diamond");
    ASSERT_NE(item, nullptr);
    engine::Ref<SceneObject> itemRef = item;
    auto* diamond = item->GetComponent<game::Diamond>();
    // The position differs from the diamond's own, which shows that the effect goes where the
    // caller says. The impulse belongs to the touch, not to this method.
    diamond->PickUp(*item, diamond->_vfx.Get(), Vec3(2.0f, 3.0f, 4.0f), destroy);
    Step();
    EXPECT_EQ(static_cast<bool>(itemRef), !destroy);
    ASSERT_EQ(Effects().Children().size(), 1u);
    EXPECT_NEAR(glm::length(Effects().Children()[0]->Position() - Vec3(2.0f, 3.0f, 4.0f)), 0.0f,
                1e-4f);
    EXPECT_TRUE(trace.OfKind("haptic").empty()) << "PickUp alone gives no impulse";
  }
}

TEST_F(PickupDiamondTest, WithoutAnEffectParentThePickupStillWorks) {
  // The capture starts before Load(), since the missing collector may be reported as soon as the
  // diamond starts.
  engine::LogCapture log;
  // The car stands on the diamond's spot from the beginning, so they touch without anything having
  // to move.
  Load(std::string(kDiamond) + R"(,
    {"name": "Car", "position": [0, 0.8, 5], "components": [
      {"type": "Rigidbody", "useGravity": false}, {"type": "BoxCollider", "size": [1, 1, 1]}]})");
  Step(3);
  EXPECT_EQ(engine.Find("Diamond"), nullptr);
  const auto errors = log.Texts(engine::Log::Level::Error);
  // This has to stop the test when there is no error, because the next line reads the first entry.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("no object tagged 'VFXcollector'"), std::string::npos) << errors[0];
  // The effect was made anyway, as a root of the scene where the diamond stood.
  auto* sparkle = engine.Find("EffectDiamondPickup");
  ASSERT_NE(sparkle, nullptr);
  EXPECT_EQ(sparkle->GetTransform().Parent(), nullptr);
  EXPECT_NEAR(glm::length(sparkle->GetTransform().Position() - Vec3(0.0f, 0.8f, 5.0f)), 0.0f,
              1e-4f);
}

TEST_F(PickupDiamondTest, ADiamondWithoutAnEffectTemplateIsStillPickedUp) {
  engine::LogCapture log;
  // Listing the component again with a null field overrides the effect that the template would
  // bring along.
  Load(std::string(kCollector) + "," +
       R"({"template": "Diamond", "position": [0, 0.8, 5],
           "components": [{"type": "Diamond", "_vfx": null}]},
          {"name": "Car", "position": [0, 0.8, 5], "components": [
           {"type": "Rigidbody", "useGravity": false}, {"type": "BoxCollider"}]})");
  Step(3);
  EXPECT_EQ(engine.Find("Diamond"), nullptr);
  EXPECT_TRUE(Effects().Children().empty());
  const auto errors = log.Texts(engine::Log::Level::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("no pick-up effect template"), std::string::npos) << errors[0];
  // The impulse does not depend on the effect: it is still given once when there is nothing to
  // show.
  EXPECT_EQ(trace.OfKind("haptic").size(), 1u);
}

}  // namespace
