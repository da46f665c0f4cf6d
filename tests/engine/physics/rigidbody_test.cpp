#include "physics_fixture.h"

#include "engine/base/log.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace physics_test {
namespace {

using RigidbodyTest = PhysicsFixture;

TEST_F(RigidbodyTest, GravitySwitch) {
  Rigidbody* floating = DynamicSphere("Floating", Vec3(0.0f, 10.0f, 0.0f), 0.5f, false);
  Rigidbody* falling = DynamicSphere("Falling", Vec3(5.0f, 10.0f, 0.0f), 0.5f, true);
  const int steps = 25;
  Step(steps);
  EXPECT_FLOAT_EQ(floating->Position().y, 10.0f);
  EXPECT_FLOAT_EQ(floating->GetTransform().Position().y, 10.0f);
  // Semi-implicit Euler: the velocity grows by g dt each step before it moves the body.
  const float g = 9.81f;
  const float dt = 0.02f;
  float drop = g * dt * dt * steps * (steps + 1) / 2.0f;
  EXPECT_NEAR(falling->Position().y, 10.0f - drop, 1e-3f);
  EXPECT_NEAR(falling->Velocity().y, -g * dt * steps, 1e-3f);
  EXPECT_NEAR(falling->GetTransform().Position().y, falling->Position().y, 1e-6f);

  // Switched on later, gravity pulls from then on; switched off, the body keeps its speed.
  floating->SetUseGravity(true);
  Step(5);
  EXPECT_LT(floating->Velocity().y, -0.9f);
  falling->SetUseGravity(false);
  float speed = falling->Velocity().y;
  Step(5);
  EXPECT_FLOAT_EQ(falling->Velocity().y, speed);
}

TEST_F(RigidbodyTest, ImpulseChangesVelocityByImpulseOverMass) {
  struct Case {
    float mass;
    ForceMode mode;
    Vec3 push;
    Vec3 expected;
  };
  const Case cases[] = {
      {2.0f, ForceMode::Impulse, {0, 10, 0}, {0, 5, 0}},
      {0.5f, ForceMode::Impulse, {3, 0, -1}, {6, 0, -2}},
      {4.0f, ForceMode::VelocityChange, {0, 2, 0}, {0, 2, 0}},
  };
  float x = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE("mass " + std::to_string(c.mass));
    Rigidbody* body = DynamicBox("Body", Vec3(x, 0.0f, 0.0f), Vec3(0.5f), false);
    x += 10.0f;
    body->SetMass(c.mass);
    body->AddForce(c.push, c.mode);
    EXPECT_NEAR(glm::length(body->Velocity() - c.expected), 0.0f, 1e-5f);
    Vec3 start = body->Position();
    Step();
    EXPECT_NEAR(glm::length(body->Position() - (start + c.expected * 0.02f)), 0.0f, 1e-5f);
  }
}

TEST_F(RigidbodyTest, ForceActsForOneStep) {
  Rigidbody* body = DynamicBox("Body", Vec3(0.0f), Vec3(0.5f), false);
  body->SetMass(2.0f);
  body->AddForce(Vec3(4.0f, 0.0f, 0.0f));  // 2 units/s^2 for one step
  Step();
  EXPECT_NEAR(body->Velocity().x, 2.0f * 0.02f, 1e-6f);
  Step();
  EXPECT_NEAR(body->Velocity().x, 2.0f * 0.02f, 1e-6f);
}

TEST_F(RigidbodyTest, LocksKeepFrozenAxes) {
  Rigidbody* body = DynamicBox("Car", Vec3(0.0f, 1.0f, 0.0f), Vec3(1.0f));
  body->SetConstraints(RigidbodyConstraints::FreezePositionY |
                       RigidbodyConstraints::FreezeRotation);
  body->SetVelocity(Vec3(2.0f, 3.0f, 0.0f));
  body->SetAngularVelocity(Vec3(1.0f, 2.0f, 3.0f));
  body->AddForce(Vec3(0.0f, 5.0f, 1.0f), ForceMode::Impulse);
  EXPECT_FLOAT_EQ(body->Velocity().y, 0.0f);
  EXPECT_NEAR(body->Velocity().z, 1.0f, 1e-6f);
  EXPECT_EQ(body->AngularVelocity(), Vec3(0.0f));
  Step(50);
  EXPECT_FLOAT_EQ(body->Position().y, 1.0f);
  EXPECT_NEAR(body->Position().x, 2.0f, 1e-3f);
  EXPECT_NEAR(body->Position().z, 1.0f, 1e-3f);
  EXPECT_NEAR(math::Angle(body->Rotation(), math::Identity()), 0.0f, 1e-3f);

  // Removing every lock lets gravity and spin act again.
  body->SetConstraints(RigidbodyConstraints::None);
  body->SetAngularVelocity(Vec3(0.0f, 2.0f, 0.0f));
  Step(10);
  EXPECT_LT(body->Position().y, 0.9f);
  EXPECT_GT(math::Angle(body->Rotation(), math::Identity()), 5.0f);
}

TEST_F(RigidbodyTest, SleepingBodyMovesWhenItsVelocityIsWritten) {
  StaticBox("Ground", Vec3(0.0f, -0.5f, 0.0f), Vec3(50.0f, 1.0f, 50.0f), 8);
  Rigidbody* crate = DynamicBox("Crate", Vec3(0.0f, 0.5f, 0.0f), Vec3(1.0f));
  int waited = 0;
  while (!crate->IsSleeping() && waited < 1000) {
    Step();
    ++waited;
  }
  ASSERT_TRUE(crate->IsSleeping()) << "the crate never fell asleep";
  // Asleep, the transform shows exactly where the body came to rest.
  EXPECT_EQ(crate->GetTransform().Position(), crate->Position());
  float x = crate->Position().x;
  crate->SetVelocity(Vec3(3.0f, 0.0f, 0.0f));
  EXPECT_FALSE(crate->IsSleeping());
  Step(5);
  EXPECT_GT(crate->Position().x, x + 0.1f);
  EXPECT_GT(crate->GetTransform().Position().x, x + 0.1f);

  // Put to sleep by hand, an impulse wakes it too.
  crate->Sleep();
  EXPECT_TRUE(crate->IsSleeping());
  crate->AddForce(Vec3(0.0f, 0.0f, 5.0f), ForceMode::VelocityChange);
  EXPECT_FALSE(crate->IsSleeping());
  float z = crate->Position().z;
  Step(5);
  EXPECT_GT(crate->Position().z, z + 0.1f);
}

/// Drives a kinematic body along x with MovePosition each physics step.
struct Pusher : Component {
  void FixedUpdate() override {
    auto* body = GetComponent<Rigidbody>();
    body->MovePosition(body->Position() + Vec3(speed * Time::DeltaTime(), 0.0f, 0.0f));
  }
  float speed = 2.0f;
};

TEST_F(RigidbodyTest, KinematicMovePushesABox) {
  StaticBox("Ground", Vec3(0.0f, -0.5f, 0.0f), Vec3(50.0f, 1.0f, 50.0f), 8);
  Rigidbody* crate = DynamicBox("Crate", Vec3(0.0f, 0.5f, 0.0f), Vec3(1.0f));
  Rigidbody* blade = DynamicBox("Blade", Vec3(-3.0f, 0.6f, 0.0f), Vec3(0.5f, 1.0f, 3.0f));
  blade->SetIsKinematic(true);
  blade->GetSceneObject().AddComponent<Pusher>();
  auto* events = crate->GetSceneObject().AddComponent<EventRecorder>();
  Step(100);  // 2 seconds: the blade travels 4 units

  EXPECT_NEAR(blade->Position().x, -3.0f + 4.0f, 1e-3f);
  EXPECT_NEAR(blade->GetTransform().Position().x, blade->Position().x, 1e-5f);
  // The blade's front face is at x + 0.25; the crate's back face stays in front of it.
  EXPECT_GT(crate->Position().x - 0.5f, blade->Position().x + 0.25f - 0.05f);
  EXPECT_GT(crate->Position().x, 0.5f);
  EXPECT_GE(events->Count("contact"), 1);
  bool metBlade = false;
  for (const auto& e : events->events) metBlade = metBlade || e.other == "Blade";
  EXPECT_TRUE(metBlade);
  // Kinematic bodies are never pushed back and do not fall.
  EXPECT_NEAR(blade->Position().y, 0.6f, 1e-5f);
}

/// Heads for each point in turn by writing the velocity every physics step, like a car following
/// a road; records the closest it came to each point.
struct PolylineDriver : Component {
  void FixedUpdate() override {
    auto* body = GetComponent<Rigidbody>();
    if (next >= points.size()) return;
    Vec3 to = points[next] - body->Position();
    closest[next] = std::min(closest[next], glm::length(to));
    if (glm::length(to) <= 0.15f) {
      if (++next == points.size()) body->SetVelocity(Vec3(0.0f));
      return;
    }
    body->SetVelocity(glm::normalize(to) * speed);
  }
  std::vector<Vec3> points;
  std::vector<float> closest;
  size_t next = 0;
  float speed = 4.0f;
};

TEST_F(RigidbodyTest, BodyDrivenByVelocityFollowsAPolyline) {
  Rigidbody* car = DynamicBox("Car", Vec3(0.0f), Vec3(0.5f), false);
  auto* driver = car->GetSceneObject().AddComponent<PolylineDriver>();
  driver->points = {{0, 0, 3}, {2, 0, 5}, {2, 1, 8}, {-1, 1, 9}, {-1, 0, 12}};
  driver->closest.assign(driver->points.size(), 1e9f);
  Step(400);
  EXPECT_EQ(driver->next, driver->points.size());
  for (size_t i = 0; i < driver->points.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(driver->closest[i], 0.15f);
  }
  // Stopped at the last point: within reach of it, one step's travel at most past the radius.
  EXPECT_LE(glm::length(car->Position() - driver->points.back()), 0.15f + 4.0f * 0.02f);
  EXPECT_NEAR(glm::length(car->GetTransform().Position() - car->Position()), 0.0f, 1e-6f);
}

TEST_F(RigidbodyTest, MovingTheTransformTeleportsTheBody) {
  Rigidbody* body = DynamicBox("Body", Vec3(0.0f), Vec3(0.5f), false);
  body->SetVelocity(Vec3(1.0f, 0.0f, 0.0f));
  Step(10);
  EXPECT_NEAR(body->Position().x, 0.2f, 1e-4f);
  body->GetTransform().SetPosition(Vec3(10.0f, 5.0f, 0.0f));
  body->GetTransform().SetEulerAngles(Vec3(0.0f, 90.0f, 0.0f));
  Step();
  // Teleported, then moved one step at the kept velocity.
  EXPECT_NEAR(body->Position().x, 10.02f, 1e-4f);
  EXPECT_NEAR(body->Position().y, 5.0f, 1e-5f);
  EXPECT_NEAR(math::Angle(body->Rotation(), math::Euler(0.0f, 90.0f, 0.0f)), 0.0f, 1e-2f);

  // Moving a parent carries the body along too.
  SceneObject* holder = Object("Holder", Vec3(0.0f));
  body->GetTransform().SetParent(&holder->GetTransform(), true);
  body->SetVelocity(Vec3(0.0f));
  Vec3 before = body->Position();
  holder->GetTransform().SetPosition(Vec3(0.0f, 0.0f, 3.0f));
  Step();
  EXPECT_NEAR(glm::length(body->Position() - (before + Vec3(0, 0, 3))), 0.0f, 1e-4f);
}

TEST_F(RigidbodyTest, MoveRotationTurnsAKinematicBodyInTheNextStep) {
  Rigidbody* body = DynamicBox("Gate", Vec3(0.0f), Vec3(1.0f), false);
  body->SetIsKinematic(true);
  Quat target = math::Euler(0.0f, 30.0f, 0.0f);
  body->MoveRotation(target);
  EXPECT_NEAR(math::Angle(body->Rotation(), math::Identity()), 0.0f, 1e-3f);
  Step();
  EXPECT_NEAR(math::Angle(body->Rotation(), target), 0.0f, 1e-2f);
  EXPECT_NEAR(math::Angle(body->GetTransform().Rotation(), target), 0.0f, 1e-2f);
}

TEST_F(RigidbodyTest, DragSlowsTheBody) {
  Rigidbody* body = DynamicBox("Body", Vec3(0.0f), Vec3(0.5f), false);
  body->SetDrag(2.0f);
  body->SetVelocity(Vec3(10.0f, 0.0f, 0.0f));
  Step(50);
  // Each step keeps 1 / (1 + drag dt) of the velocity.
  float expected = 10.0f * std::pow(1.0f / (1.0f + 2.0f * 0.02f), 50.0f);
  EXPECT_NEAR(body->Velocity().x, expected, expected * 0.01f);
}

TEST_F(RigidbodyTest, BodyAddedAfterItsColliderTakesItOver) {
  BoxCollider* box = StaticBox("Crate", Vec3(0.0f, 5.0f, 0.0f), Vec3(1.0f));
  Step();
  EXPECT_EQ(box->AttachedRigidbody(), nullptr);
  auto* body = box->GetSceneObject().AddComponent<Rigidbody>();
  Step(10);
  EXPECT_EQ(box->AttachedRigidbody(), body);
  EXPECT_LT(body->Position().y, 5.0f);
  // Without its body the collider is static again and stays where it is.
  body->SetEnabled(false);
  float y = box->GetTransform().Position().y;
  Step(10);
  EXPECT_EQ(box->AttachedRigidbody(), nullptr);
  EXPECT_FLOAT_EQ(box->GetTransform().Position().y, y);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(0, 20, 0), Vec3(0, -1, 0), 50.0f, hit));
  EXPECT_NEAR(hit.point.y, y + 0.5f, 1e-3f);
}

}  // namespace
}  // namespace physics_test

namespace physics_test {
namespace {

TEST_F(RigidbodyTest, CrashSettingsTakeEffectForTheImpulseRightAfter) {
  // A car held by its locks gets gravity, loses every lock and is kicked up, all in one call.
  StaticBox("Ground", Vec3(0.0f, -0.5f, 0.0f), Vec3(50.0f, 1.0f, 50.0f), 8);
  Rigidbody* car = DynamicBox("Car", Vec3(0.0f, 0.5f, 0.0f), Vec3(1.0f), false);
  car->SetConstraints(RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation);
  Step(5);
  car->SetUseGravity(true);
  car->SetConstraints(RigidbodyConstraints::None);
  car->AddForce(Vec3(0.0f, 10.0f, 0.0f), ForceMode::Impulse);
  EXPECT_NEAR(car->Velocity().y, 10.0f, 1e-4f);
  float highest = 0.0f;
  // Up and down again takes 2 v / g = 2.04 s.
  for (int i = 0; i < 150; ++i) {
    Step();
    highest = std::max(highest, car->Position().y);
  }
  // Thrown up by v^2 / 2g, then back on the ground.
  EXPECT_NEAR(highest, 0.5f + 100.0f / (2.0f * 9.81f), 0.15f);
  EXPECT_NEAR(car->Position().y, 0.5f, 0.05f);
}

TEST_F(RigidbodyTest, KinematicSwitch) {
  Rigidbody* body = DynamicBox("Lift", Vec3(0.0f, 5.0f, 0.0f), Vec3(1.0f));
  body->SetIsKinematic(true);
  Step(20);
  EXPECT_FLOAT_EQ(body->Position().y, 5.0f);
  body->AddForce(Vec3(0.0f, 10.0f, 0.0f), ForceMode::Impulse);  // ignored while kinematic
  EXPECT_EQ(body->Velocity(), Vec3(0.0f));
  body->SetIsKinematic(false);
  Step(20);
  // Free fall from rest, as in GravitySwitch.
  EXPECT_NEAR(body->Position().y, 5.0f - 9.81f * 0.02f * 0.02f * 20 * 21 / 2.0f, 1e-3f);
}

TEST_F(RigidbodyTest, BodiesRestingOnARemovedColliderFall) {
  BoxCollider* shelf = StaticBox("Shelf", Vec3(0.0f, 1.0f, 0.0f), Vec3(4.0f, 0.2f, 4.0f));
  Rigidbody* crate = DynamicBox("Crate", Vec3(0.0f, 1.6f, 0.0f), Vec3(1.0f));
  int waited = 0;
  while (!crate->IsSleeping() && waited++ < 1000) Step();
  ASSERT_TRUE(crate->IsSleeping());
  Destroy(&shelf->GetSceneObject());
  Step(30);
  EXPECT_LT(crate->Position().y, 0.0f);
}

TEST_F(RigidbodyTest, MassMustBePositive) {
  LogCapture log;
  Rigidbody* body = DynamicBox("Body", Vec3(0.0f), Vec3(1.0f), false);
  body->SetMass(0.0f);
  EXPECT_FLOAT_EQ(body->Mass(), 1.0f);
  EXPECT_EQ(log.Count("[physics] mass 0.000000 of 'Body' is not positive"), 1);
  body->SetMass(4.0f);
  body->AddForce(Vec3(8.0f, 0.0f, 0.0f), ForceMode::Impulse);
  EXPECT_NEAR(body->Velocity().x, 2.0f, 1e-5f);
}

}  // namespace
}  // namespace physics_test

namespace physics_test {
namespace {

TEST_F(RigidbodyTest, NonFiniteInputIsRefusedWithAnError) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::function<void(Rigidbody&)> act;
    const char* error;
  };
  const Case cases[] = {
      {"velocity", [&](Rigidbody& b) { b.SetVelocity(Vec3(nan, 0, 0)); }, "velocity of 'Body'"},
      {"angular", [&](Rigidbody& b) { b.SetAngularVelocity(Vec3(0, inf, 0)); }, "angular velocity"},
      {"force", [&](Rigidbody& b) { b.AddForce(Vec3(0, 0, nan), ForceMode::Impulse); }, "force"},
      {"torque", [&](Rigidbody& b) { b.AddTorque(Vec3(inf, 0, 0)); }, "torque"},
      {"move", [&](Rigidbody& b) { b.MovePosition(Vec3(nan)); }, "move target"},
      {"transform", [&](Rigidbody& b) { b.GetTransform().SetPosition(Vec3(0, nan, 0)); },
       "pose that is not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    Rigidbody* body = DynamicBox("Body", Vec3(0.0f), Vec3(1.0f), false);
    body->SetVelocity(Vec3(1.0f, 0.0f, 0.0f));
    c.act(*body);
    Step(5);
    EXPECT_GE(log.Count(c.error), 1) << "no error line";
    Vec3 p = body->Position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_NEAR(p.x, 0.1f, 1e-4f);  // still moving at its old velocity
    EXPECT_NEAR(body->GetTransform().Position().x, 0.1f, 1e-4f);
    body->GetSceneObject().SetActive(false);
  }
  // A static collider moved to a pose that is not finite drops out until moved back.
  LogCapture log;
  BoxCollider* box = StaticBox("Box", Vec3(0.0f, 0.0f, 20.0f), Vec3(1.0f));
  RaycastHit hit;
  EXPECT_TRUE(Physics::Raycast(Vec3(0, 5, 20), Vec3(0, -1, 0), 10.0f, hit));
  box->GetTransform().SetPosition(Vec3(nan));
  EXPECT_FALSE(Physics::Raycast(Vec3(0, 5, 20), Vec3(0, -1, 0), 10.0f, hit));
  EXPECT_EQ(log.Count("collider on 'Box' is at a pose that is not finite"), 1);
  box->GetTransform().SetPosition(Vec3(0.0f, 0.0f, 20.0f));
  ASSERT_TRUE(Physics::Raycast(Vec3(0, 5, 20), Vec3(0, -1, 0), 10.0f, hit));
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
  // A size that is not finite builds the smallest box instead.
  box->SetSize(Vec3(std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f));
  ASSERT_TRUE(Physics::Raycast(Vec3(0, 5, 20), Vec3(0, -1, 0), 10.0f, hit));
  EXPECT_TRUE(std::isfinite(hit.distance));
}

}  // namespace
}  // namespace physics_test
