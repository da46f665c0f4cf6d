// Triggers riding on bodies keep their bounds apart from the triggers that stand still: a
// trigger that gets a body, and loses it again, must go on finding what it covers.

#include "physics_fixture.h"

#include "engine/core/world.h"

#include <string>

namespace physics_test {
namespace {

class RidingTriggerTest : public PhysicsFixture {};

TEST_F(RidingTriggerTest, ATriggerThatGetsABodyAndLosesItKeepsFindingWhatItCovers) {
  auto* zone = StaticBox("Zone", Vec3(10.0f, 0.0f, 0.0f), Vec3(1.0f));
  zone->SetIsTrigger(true);
  auto* events = zone->GetSceneObject().AddComponent<EventRecorder>();
  DynamicBox("Crate", Vec3(0.0f), Vec3(0.5f), false);
  Step(2);
  auto* carrier = zone->GetSceneObject().AddComponent<Rigidbody>();
  carrier->SetIsKinematic(true);
  carrier->SetUseGravity(false);
  Step();
  EXPECT_EQ(events->Count("enter"), 0);
  carrier->MovePosition(Vec3(0.2f, 0.0f, 0.0f));
  Step(2);
  EXPECT_EQ(events->Count("enter"), 1) << "carried onto the crate";
  engine::Destroy(carrier);
  Step();
  EXPECT_EQ(events->Count("exit"), 0) << "standing on its own, still over the crate";
  zone->GetTransform().SetPosition(Vec3(-10.0f, 0.0f, 0.0f));
  Step();
  EXPECT_EQ(events->Count("exit"), 1);
  zone->GetTransform().SetPosition(Vec3(0.1f, 0.0f, 0.0f));
  Step();
  EXPECT_EQ(events->Count("enter"), 2);
}

// A crate that moves looks for triggers from its side (there are more triggers than things that
// move): it meets a trigger riding on a body that has gone to sleep (high above it, so that the
// crate does not wake it) as well as a static one.
TEST_F(RidingTriggerTest, AMovingBodyMeetsRidingAndStaticTriggersAlike) {
  for (int i = 0; i < 8; ++i) {
    StaticBox("Far" + std::to_string(i), Vec3(0.0f, 50.0f + 3.0f * static_cast<float>(i), 0.0f),
              Vec3(1.0f))
        ->SetIsTrigger(true);
  }
  auto* fixed = StaticBox("Fixed", Vec3(3.0f, 0.0f, 0.0f), Vec3(1.0f));
  fixed->SetIsTrigger(true);
  auto* fixedEvents = fixed->GetSceneObject().AddComponent<EventRecorder>();
  Rigidbody* carrier = DynamicSphere("Carrier", Vec3(6.0f, 20.0f, 0.0f), 0.5f, false);
  SceneObject* hanging = Object("Hanging", Vec3(6.0f, 0.0f, 0.0f));
  hanging->GetTransform().SetParent(&carrier->GetTransform(), true);
  auto* riding = hanging->AddComponent<BoxCollider>();
  riding->SetSize(Vec3(1.0f));
  riding->SetIsTrigger(true);
  auto* ridingEvents = hanging->AddComponent<EventRecorder>();
  Rigidbody* crate = DynamicBox("Crate", Vec3(0.0f), Vec3(0.5f), false);
  Step(200);
  ASSERT_TRUE(carrier->IsSleeping()) << "the carrier rests";
  crate->SetVelocity(Vec3(5.0f, 0.0f, 0.0f));
  Step(100);
  EXPECT_TRUE(carrier->IsSleeping()) << "the crate passed far below the carrier";
  EXPECT_EQ(fixedEvents->Count("enter"), 1);
  EXPECT_EQ(fixedEvents->Count("exit"), 1);
  EXPECT_EQ(ridingEvents->Count("enter"), 1);
  EXPECT_EQ(ridingEvents->Count("exit"), 1);
}

}  // namespace
}  // namespace physics_test
