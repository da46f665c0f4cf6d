/*
 * Checks how the car follows the points laid by the road machine, what it does when there is no
 * point to head for, and how stopping, crashing and acceleration show in its body and visual root.
 * The current index is the point the car is heading for; once it equals the number of points, the
 * car has no target and keeps its velocity. The car's forward axis points against its travel, so
 * several checks expect negative dot products.
 */
#include "road_fixture.h"

#include <limits>

namespace driving_test {
namespace {

using Type = engine::InputEvent::Type;

class CarTest : public DrivingFixture {
 protected:
  // Measures to the nearest point, not to the line between points, so a car exactly on the road
  // still gets up to half the spacing. An empty road gives infinity.
  float DistanceToRoad(const Vec3& p) {
    float best = std::numeric_limits<float>::infinity();
    for (const Vec3& q : Road().Points()) best = std::min(best, glm::distance(p, q));
    return best;
  }
};

TEST_F(CarTest, FollowsTheRoadAtTheMachinesSpeedFacingBackAlongIt) {
  Load(Level());
  RunFor(4.0);
  // A curve to the right and back.
  Pointer(Type::PointerDown, 270.0f);
  Step();
  Pointer(Type::PointerMove, 330.0f);
  RunFor(1.5);
  Pointer(Type::PointerMove, 270.0f);
  RunFor(1.5);
  Pointer(Type::PointerUp, 270.0f);
  int lastIdx = Car().CurrentIdx();
  for (int i = 0; i < 100; ++i) {
    Step();
    SCOPED_TRACE("frame " + std::to_string(i));
    const Vec3 v = CarBody().Velocity();
    ASSERT_NEAR(glm::length(v), Car().Speed(), 0.05f);
    EXPECT_LT(DistanceToRoad(carObject->GetTransform().Position()), 0.35f);
    // Forward has to lie within about 26 degrees of straight back along the travel.
    EXPECT_LT(glm::dot(carObject->GetTransform().Forward(), glm::normalize(v)), -0.9f);
    // The index may stand still for a frame, but a passed point is never taken up again.
    EXPECT_GE(Car().CurrentIdx(), lastIdx);
    lastIdx = Car().CurrentIdx();
  }
  EXPECT_GT(machineObject->GetTransform().Position().x, 1.0f) << "the road curved";
  EXPECT_GT(Car().CurrentIdx(), 40);
}

TEST_F(CarTest, AtSpeedZeroItStandsAndStillFacesAwayFromItsTarget) {
  Load(Level());
  ASSERT_EQ(Road().Points().size(), 1u);
  // A velocity other than zero, so that the zero below proves that the car wrote it.
  CarBody().SetVelocity(Vec3(1.0f, 0.0f, 0.0f));
  Step();
  EXPECT_EQ(CarBody().Velocity(), Vec3(0.0f));
  Step(60);
  const Vec3 away = glm::normalize(carObject->GetTransform().Position() - Road().Points()[0]);
  EXPECT_GT(glm::dot(carObject->GetTransform().Forward(), away), 0.999f);
}

TEST_F(CarTest, WithoutRoadPointsTheVelocityIsNeverWritten) {
  // The laying point sits on the start piece's front end: no point is laid while standing.
  Load(Level({.layPoint = "[0, -0.683, 0.75]"}));
  // With no target the speed of 3 set below must not reach the body, which keeps its 0.5.
  ASSERT_TRUE(Road().Points().empty());
  Car().SetSpeed(3.0f);
  CarBody().SetVelocity(Vec3(0.5f, 0.0f, 0.0f));
  Step(10);
  EXPECT_TRUE(engine::math::Approximately(CarBody().Velocity(), Vec3(0.5f, 0.0f, 0.0f), 1e-4f));
}

TEST_F(CarTest, KeepsItsVelocityPastTheLastPointAndTakesANewOne) {
  Load(Level());
  ASSERT_EQ(Road().Points().size(), 1u);
  Car().SetSpeed(2.0f);
  // The bound makes a car that never arrives fail the next check instead of looping forever.
  for (int i = 0; i < 200 && Car().CurrentIdx() == 0; ++i) Step();
  ASSERT_EQ(Car().CurrentIdx(), 1);
  // Index 1 equals the number of points, so this is the velocity of a car without a target.
  const Vec3 kept = CarBody().Velocity();
  EXPECT_NEAR(glm::length(kept), 2.0f, 1e-3f);
  Step(3);
  EXPECT_TRUE(engine::math::Approximately(CarBody().Velocity(), kept, 1e-4f));
  // The machine is moved ahead: a new point is laid and the car heads for it.
  machineObject->GetTransform().SetPosition(Vec3(3.0f, 1.0f, 2.0f));
  Step(2);
  // The second point makes index 1 valid again, which is what lets the car steer once more.
  ASSERT_EQ(Road().Points().size(), 2u);
  const Vec3 toPoint = glm::normalize(Road().Points()[1] - carObject->GetTransform().Position());
  EXPECT_GT(glm::dot(glm::normalize(CarBody().Velocity()), toPoint), 0.99f);
}

TEST_F(CarTest, APointWithinTheArrivalRadiusIsPassedInOneStep) {
  Load(Level());
  const Vec3 point = Road().Points()[0];
  // Placed beside the point instead of driven there, so the distance alone has to advance the
  // index.
  carObject->GetTransform().SetPosition(point + Vec3(0.1f, 0.0f, 0.0f));
  Step();
  EXPECT_EQ(Car().CurrentIdx(), 1);
}

TEST_F(CarTest, AfterStopOrCrashTheSpeedIsStoredButTheCarNoLongerDrives) {
  struct Case {
    const char* name;
    bool crash;
  };
  for (const Case& c : {Case{"stop", false}, Case{"crash", true}}) {
    SCOPED_TRACE(c.name);
    // Loaded afresh for both cases, since a stopped or crashed car no longer drives.
    Load(Level());
    if (c.crash) {
      Car().DTP();
      EXPECT_TRUE(CarBody().UseGravity());
      EXPECT_EQ(CarBody().Constraints(), 0u);
      // The crash gives an upward impulse of 10, so the change in speed is 10 divided by the mass.
      EXPECT_NEAR(CarBody().Velocity().y, 10.0f / CarBody().Mass(), 1e-3f);
    } else {
      Car().Stop();
      EXPECT_EQ(CarBody().Velocity(), Vec3(0.0f));
    }
    EXPECT_FALSE(Car().NeedToMove());
    Car().SetSpeed(3.0f);
    EXPECT_EQ(Car().Speed(), 3.0f);
    // A crashed car is still flying under gravity, so a velocity near zero is expected just for
    // the stop.
    if (!c.crash) {
      Step(10);
      EXPECT_LT(glm::length(CarBody().Velocity()), 1e-4f);
    }
  }
}

TEST_F(CarTest, NegativeSpeedDrivesAwayFromTheTarget) {
  Load(Level());
  Car().SetSpeed(-0.5f);
  Step();
  const Vec3 toPoint = glm::normalize(Road().Points()[0] - carObject->GetTransform().Position());
  EXPECT_LT(glm::dot(glm::normalize(CarBody().Velocity()), toPoint), -0.99f);
}

TEST_F(CarTest, VisualRootTurnsRoundAndTiltsWithTheAcceleration) {
  Load(Level());
  engine::Transform& root = engine.Find("CarRoot")->GetTransform();
  RunFor(3.0);
  // Speeding up by 1.35 along the travel, which is backwards in the car's own frame.
  EXPECT_NEAR(game::CarMover::ZAcceleration(), -1.35f, 0.3f);
  EXPECT_NEAR(game::CarMover::XAcceleration(), 0.0f, 0.1f);
  // By now the speed is steady, so both accelerations are back near zero.
  RunFor(4.0);
  EXPECT_NEAR(game::CarMover::ZAcceleration(), 0.0f, 0.1f);
  const float carHeading = carObject->GetTransform().EulerAngles().y;
  // Each unit of acceleration tilts by half a degree: -1.35 would pitch the root by about -0.68.
  // The extra 180 degrees turn the model to face the travel, against the car's own heading.
  const engine::Quat expected =
      engine::math::Euler(0.5f * game::CarMover::ZAcceleration(), carHeading + 180.0f,
                          0.5f * game::CarMover::XAcceleration());
  EXPECT_LT(engine::math::Angle(root.Rotation(), expected), 1.0f);
  EXPECT_GT(glm::dot(root.Forward(), glm::normalize(CarBody().Velocity())), 0.99f)
      << "the model faces the travel";
}

TEST_F(CarTest, ASuddenStopTiltsTheRootWithinTheDrivingRange) {
  Load(Level());
  RunFor(7.0);
  ASSERT_NEAR(game::CarMover::ZAcceleration(), 0.0f, 0.1f);
  Car().Stop();
  Step();
  // Braking against the travel: forward in the car's own frame, and at most 30 per step.
  const float jolt = game::CarMover::ZAcceleration();
  // Losing about 5 units per second within one step of 0.02 seconds is a raw change of 250, so the
  // upper limit really comes into play.
  EXPECT_GT(jolt, 1.0f);
  EXPECT_LE(jolt, 30.0f);
  RunFor(1.0);
  EXPECT_NEAR(game::CarMover::ZAcceleration(), 0.0f, 0.1f) << "and it settles again";
}

}  // namespace
}  // namespace driving_test
