/*
 * Casts rays into a fixed scene of four boxes and compares the collider, distance, point and
 * normal that come back. SetUp builds the scene on top of the fixture, and single tests add bodies
 * or move things in it. Several of them change a transform and cast again without a Step in
 * between, so a query has to see the scene as it is now and not as the last step left it.
 */
#include "physics_fixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace physics_test {
namespace {

class RaycastTest : public PhysicsFixture {
 protected:
  // Seen from (0, 1, 0) along +z, the trigger Zone begins at 1.5, Wall at 4.5 and Far at 999. The
  // ground's top is at y = 0 and it ends at 10 units from the origin in x and z; tests use the
  // empty space beyond that edge.
  void SetUp() override {
    ground = StaticBox("Ground", Vec3(0.0f, -0.5f, 0.0f), Vec3(20.0f, 1.0f, 20.0f), 8);
    wall = StaticBox("Wall", Vec3(0.0f, 1.0f, 5.0f), Vec3(4.0f, 2.0f, 1.0f), 9);
    zone = StaticBox("Zone", Vec3(0.0f, 1.0f, 2.0f), Vec3(4.0f, 2.0f, 1.0f), 13);
    zone->SetIsTrigger(true);
    far = StaticBox("Far", Vec3(0.0f, 1.0f, 1000.0f), Vec3(4.0f, 2.0f, 2.0f), 9);
  }
  // The objects are created through the engine; these pointers only let tests move the boxes or
  // compare hits with them.
  BoxCollider* ground = nullptr;
  BoxCollider* wall = nullptr;
  BoxCollider* zone = nullptr;
  BoxCollider* far = nullptr;
};

TEST_F(RaycastTest, MasksTriggersLengthAndTilt) {
  const uint32_t all = Physics::kAllLayers;
  // Bit n of a mask stands for layer n, so these three match the layers used in SetUp.
  const uint32_t groundOnly = 1u << 8;
  const uint32_t obstacles = 1u << 9;
  const uint32_t triggers = 1u << 13;
  const float inf = Physics::kInfinity;
  const float tilt = std::atan(1.0f);  // 45 degrees down
  // One ray and its result. When expected is null, distance and normal are not read.
  struct Case {
    const char* name;
    Vec3 origin;
    Vec3 direction;
    float maxDistance;
    uint32_t mask;
    bool hitTriggers;
    const char* expected;  // nullptr: no hit
    float distance;
    Vec3 normal;
  };
  // Rays along +z from the origin side meet Zone before Wall, so only the trigger flag decides
  // between 1.5 and 4.5. The long rays start at z = 6, behind Wall, and reach Far's front at 999
  // after 993 units; a limit of 900 ends at 906. The tilted ray drops 2 units at 45 degrees, so it
  // travels 2 * sqrt(2) and lands at z = -8. The direction of length 7 still hits at 2 within a
  // limit of 3, because distances are in world units and not multiples of the direction.
  const Case cases[] = {
      {"down onto the ground", {0, 2, 0}, {0, -1, 0}, 10, all, false, "Ground", 2.0f, {0, 1, 0}},
      {"ground in the mask",
       {0, 2, 0},
       {0, -1, 0},
       10,
       groundOnly,
       false,
       "Ground",
       2.0f,
       {0, 1, 0}},
      {"ground not in the mask", {0, 2, 0}, {0, -1, 0}, 10, obstacles, false, nullptr, 0, {}},
      {"too short", {0, 2, 0}, {0, -1, 0}, 1.5f, all, false, nullptr, 0, {}},
      {"trigger skipped", {0, 1, 0}, {0, 0, 1}, 10, all, false, "Wall", 4.5f, {0, 0, -1}},
      {"trigger asked for", {0, 1, 0}, {0, 0, 1}, 10, all, true, "Zone", 1.5f, {0, 0, -1}},
      {"trigger only in mask", {0, 1, 0}, {0, 0, 1}, 10, triggers, true, "Zone", 1.5f, {0, 0, -1}},
      {"unlimited length", {0, 1, 6}, {0, 0, 1}, inf, all, false, "Far", 993.0f, {0, 0, -1}},
      {"limited short of far", {0, 1, 6}, {0, 0, 1}, 900, all, false, nullptr, 0, {}},
      {"unlimited, nothing", {0, 1, 6}, {0, 1, 0}, inf, all, false, nullptr, 0, {}},
      {"tilted onto the ground",
       {0, 2, -10},
       {0, -std::sin(tilt), std::cos(tilt)},
       inf,
       all,
       false,
       "Ground",
       2.0f * std::sqrt(2.0f),
       {0, 1, 0}},
      {"unnormalised direction", {0, 2, 0}, {0, -7, 0}, 3, all, false, "Ground", 2.0f, {0, 1, 0}},
      {"zero direction", {0, 2, 0}, {0, 0, 0}, 3, all, false, nullptr, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaycastHit hit;
    bool found = Physics::Raycast(c.origin, c.direction, c.maxDistance, hit, c.mask, c.hitTriggers);
    // The overload without a hit result must give the same answer.
    EXPECT_EQ(Physics::Raycast(c.origin, c.direction, c.maxDistance, c.mask, c.hitTriggers), found);
    if (c.expected == nullptr) {
      EXPECT_FALSE(found);
      continue;
    }
    ASSERT_TRUE(found);
    ASSERT_TRUE(hit.collider);
    EXPECT_EQ(hit.collider->GetSceneObject().Name(), c.expected);
    // Bullet's convex ray test is iterative: its error grows with the distance.
    float tolerance = std::max(1e-3f, c.distance * 1e-5f);
    // The relative part takes over beyond 100 units: at 993 the tolerance is about 0.0099, while
    // the short rays use 0.001.
    EXPECT_NEAR(hit.distance, c.distance, tolerance);
    // Normalising a zero vector would give NaN, but the zero direction row expects no hit and has
    // left the loop body by now.
    Vec3 expectedPoint = c.origin + glm::normalize(c.direction) * c.distance;
    EXPECT_NEAR(glm::length(hit.point - expectedPoint), 0.0f, 2.0f * tolerance);
    // For unit vectors a dot product of 1 means the same direction.
    EXPECT_NEAR(glm::dot(hit.normal, c.normal), 1.0f, 1e-4f);
    EXPECT_EQ(hit.rigidbody, nullptr);
  }
}

TEST_F(RaycastTest, SeesTransformsMovedSinceTheLastStep) {
  // Runs one step with the old pose first, so the move below really is a change since the last
  // step.
  Step();
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(0, 1, 0), Vec3(0, 0, 1), 100.0f, hit, 1u << 9));
  EXPECT_EQ(hit.collider.Get(), wall);
  // Wall's front face is now at 3 - 0.5 = 2.5. No Step follows, so the ray itself has to notice
  // the move.
  wall->GetTransform().SetPosition(Vec3(0.0f, 1.0f, 3.0f));
  ASSERT_TRUE(Physics::Raycast(Vec3(0, 1, 0), Vec3(0, 0, 1), 100.0f, hit, 1u << 9));
  EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
  // A collider switched off is gone for rays at once.
  wall->SetEnabled(false);
  // The length has to be unlimited here: with Wall gone, the next box on layer 9 begins at 999,
  // out of reach of the 100 units used above.
  ASSERT_TRUE(Physics::Raycast(Vec3(0, 1, 0), Vec3(0, 0, 1), Physics::kInfinity, hit, 1u << 9));
  EXPECT_EQ(hit.collider.Get(), far);
}

// Ten steps at 5 units/s carry the ball from z = -3 to -2. The ray comes from z = -10 and meets
// its near side at -2.5, before it could reach Wall on the same layer.
TEST_F(RaycastTest, HitsBodiesWhereTheStepLeftThem) {
  Rigidbody* ball = DynamicSphere("Ball", Vec3(0.0f, 1.0f, -3.0f), 0.5f, false, 9);
  ball->SetVelocity(Vec3(0.0f, 0.0f, 5.0f));
  Step(10);  // one unit along z
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(0, 1, -10), Vec3(0, 0, 1), 100.0f, hit, 1u << 9));
  EXPECT_EQ(hit.rigidbody.Get(), ball);
  EXPECT_NEAR(hit.point.z, ball->Position().z - 0.5f, 1e-3f);
  EXPECT_NEAR(ball->Position().z, -2.0f, 1e-3f);
}

// Car and Roof belong to one body but lie on layers 9 and 13. The ray from above meets the roof
// first, so hitting the car at 1.5 shows that the mask is tested against the part's own layer and
// not just the body's.
TEST_F(RaycastTest, PartsOfABodyAreMaskedByTheirOwnLayer) {
  SceneObject* car = Object("Car", Vec3(0.0f, 1.0f, -5.0f), 9);
  car->AddComponent<Rigidbody>()->SetUseGravity(false);
  car->AddComponent<BoxCollider>();
  SceneObject* roof = Object("Roof", Vec3(0.0f, 3.0f, -5.0f), 13);
  // Parenting has to keep the world position: the roof's top is expected at 3.5, half a unit above
  // the height it was created at.
  roof->GetTransform().SetParent(&car->GetTransform());
  roof->AddComponent<BoxCollider>();
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(0, 10, -5), Vec3(0, -1, 0), 100.0f, hit, 1u << 9));
  EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Car");
  EXPECT_NEAR(hit.point.y, 1.5f, 1e-3f);
  // With the default mask nothing hides the roof, and being solid it needs no trigger flag.
  ASSERT_TRUE(Physics::Raycast(Vec3(0, 10, -5), Vec3(0, -1, 0), 100.0f, hit));
  EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Roof");
  EXPECT_NEAR(hit.point.y, 3.5f, 1e-3f);
}

}  // namespace
}  // namespace physics_test

namespace physics_test {
namespace {

TEST_F(RaycastTest, RayStartingInsideAColliderDoesNotHitIt) {
  struct Case {
    const char* name;
    // Adds the shape under test, since the component type can't be stored in the table as plain
    // data.
    std::function<void(SceneObject&)> make;
  };
  const Case cases[] = {
      {"box", [](SceneObject& o) { o.AddComponent<BoxCollider>(); }},
      {"sphere", [](SceneObject& o) { o.AddComponent<SphereCollider>(); }},
      {"capsule", [](SceneObject& o) { o.AddComponent<CapsuleCollider>(); }},
  };
  // The cars stand at x = -8, -4 and 0, all above the ground and clear of each other.
  float x = -8.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A car-like body high above the ground casts down from its own centre.
    SceneObject* car = Object(std::string("Car ") + c.name, Vec3(x, 3.0f, -8.0f), 11);
    c.make(*car);
    car->AddComponent<Rigidbody>()->SetUseGravity(false);
    RaycastHit hit;
    // The mask lets the car's own collider through, so only starting inside it keeps it from being
    // the hit. The ground lies 3 units below.
    ASSERT_TRUE(Physics::Raycast(Vec3(x, 3.0f, -8.0f), Vec3(0, -1, 0), Physics::kInfinity, hit));
    EXPECT_EQ(hit.collider.Get(), ground);
    EXPECT_NEAR(hit.distance, 3.0f, 1e-3f);
    // Off the ground's edge nothing at all lies below.
    car->GetTransform().SetPosition(Vec3(x, 3.0f, -30.0f));
    // The car was moved along with the ray's origin, again without a step, so a hit here could
    // only come from the car itself or from its old place.
    EXPECT_FALSE(Physics::Raycast(Vec3(x, 3.0f, -30.0f), Vec3(0, -1, 0), Physics::kInfinity, hit));
    x += 4.0f;
  }
}

}  // namespace
}  // namespace physics_test

namespace physics_test {
namespace {

// The trunk is the car's only collider, and the scene lies past the ground's edge, so the rays can
// meet nothing else. Its box is 1 unit high, which puts the hit half a unit above its centre.
TEST_F(RaycastTest, TriggersRidingOnABodyFollowItsTeleport) {
  SceneObject* car = Object("Car", Vec3(0.0f, 5.0f, -15.0f));
  car->AddComponent<Rigidbody>()->SetUseGravity(false);
  SceneObject* trunk = Object("Trunk", Vec3(0.0f, 5.0f, -15.0f), 13);
  trunk->GetTransform().SetParent(&car->GetTransform());
  auto* trunkBox = trunk->AddComponent<BoxCollider>();
  trunkBox->SetIsTrigger(true);
  // Lets the world simulate the first pose, so the casts after each move can't pass merely because
  // everything is new.
  Step();
  RaycastHit hit;
  const uint32_t triggers = 1u << 13;
  ASSERT_TRUE(Physics::Raycast(Vec3(0, 20, -15), Vec3(0, -1, 0), 50.0f, hit, triggers, true));
  EXPECT_NEAR(hit.point.y, 5.5f, 1e-3f);
  car->GetTransform().SetPosition(Vec3(0.0f, 8.0f, -15.0f));
  // The trunk was never touched, only its parent: its centre went from 5 to 8, and the hit from
  // 5.5 to 8.5.
  ASSERT_TRUE(Physics::Raycast(Vec3(0, 20, -15), Vec3(0, -1, 0), 50.0f, hit, triggers, true));
  EXPECT_NEAR(hit.point.y, 8.5f, 1e-3f);
  // Moved within the body, it is found at its new place too.
  trunk->GetTransform().SetLocalPosition(Vec3(0.0f, 1.0f, 0.0f));
  // One unit above the car at 8 puts the trunk's centre at 9 and its top at 9.5, although the body
  // itself has not moved.
  ASSERT_TRUE(Physics::Raycast(Vec3(0, 20, -15), Vec3(0, -1, 0), 50.0f, hit, triggers, true));
  EXPECT_NEAR(hit.point.y, 9.5f, 1e-3f);
}

}  // namespace
}  // namespace physics_test
