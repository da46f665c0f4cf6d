/*
 * Drives the road-laying machine through its start delay, speed ramp, steering, stop and finish,
 * and checks that the car and roller keep pace with it. Each test loads a text level, feeds
 * pointer events or calls Stop or Finish, then steps frames of 0.02 s and reads speeds, velocities
 * and rotations. Expected times come from the 1.5 s delay, a gain of 1.35 per second and a loss of
 * 2 per second. Events are fed before the frame that is to handle them, and the load itself uses
 * up one frame of the delay.
 */
#include "road_fixture.h"

#include <algorithm>
#include <cmath>

namespace driving_test {
namespace {

using Type = engine::InputEvent::Type;

class MachineTest : public DrivingFixture {};

// Yaw from 0 up to 360 degrees, so a left turn of 45 reads as 315; compare signed angles only
// after mapping values above 180 back below zero.
float Heading(const engine::Transform& t) { return engine::math::WrapAngle360(t.EulerAngles().y); }

TEST_F(MachineTest, WaitsOneAndAHalfSecondsThenRampsToCruise) {
  Load(Level());
  const Vec3 start = machineObject->GetTransform().Position();
  // The load frame counts as the first 0.02 s.
  Step(73);
  // 74 frames make 1.48 s, the last whole frame before the delay of 1.5 s is over.
  EXPECT_EQ(Machine().ForwardSpeed(), 0.0f);
  EXPECT_NEAR(glm::distance(machineObject->GetTransform().Position(), start), 0.0f, 1e-4f);

  double reached = -1.0;
  for (int i = 0; i < 400 && reached < 0.0; ++i) {
    Step();
    // Exact equality: the car must take over the speed within the same frame, not one frame later.
    EXPECT_EQ(Car().Speed(), Machine().ForwardSpeed());
    if (Machine().ForwardSpeed() >= 5.0f) reached = engine::Time::TimeSinceStart();
  }
  ASSERT_GT(reached, 0.0);
  // The ramp needs 5 / 1.35 = 3.70 s, so cruise is due at about 5.20 s; the tolerance is two and a
  // half frames.
  EXPECT_NEAR(reached, 1.5 + 5.0 / 1.35, 0.05);
  // Not capped: at most one frame's increment above the cruise.
  EXPECT_LE(Machine().ForwardSpeed(), 5.0f + 1.35f * 0.02f + 1e-5f);
  Step(20);
  EXPECT_EQ(Machine().ForwardSpeed(), Car().Speed());
  const Vec3 v = MachineBody().Velocity();
  EXPECT_NEAR(glm::length(v), Machine().ForwardSpeed(), 1e-3f);
  EXPECT_GT(glm::dot(glm::normalize(v), machineObject->GetTransform().Forward()), 0.999f);
}

TEST_F(MachineTest, PressTakesTheHeadingIntoTheSteeringRange) {
  struct Case {
    float heading;
    float startAngle;
  };
  // The range is cut between 100 and 101 degrees: 100 is kept, while 101 becomes 101 - 360 = -259
  // and 270 becomes -90.
  const Case cases[] = {{0.0f, 0.0f},      {95.0f, 95.0f},   {100.0f, 100.0f},
                        {101.0f, -259.0f}, {270.0f, -90.0f}, {350.0f, -10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("heading " + std::to_string(c.heading));
    Load(Level());
    machineObject->GetTransform().SetRotation(engine::math::Euler(0.0f, c.heading, 0.0f));
    Pointer(Type::PointerDown, 270.0f);
    Step();
    EXPECT_NEAR(Machine().StartAngle(), c.startAngle, 0.01f);
    // Let go and step once, so that the next case begins with a new press.
    Pointer(Type::PointerUp, 270.0f);
    Step();
  }
}

TEST_F(MachineTest, DragAimsWithinNinetyDegreesOfTheWorldForward) {
  struct Case {
    const char* name;
    float heading;
    float dragPixels;
    float expected;
  };
  // 540 pixels wide: a third of the width (180 pixels) turns the target by 90 degrees.
  const Case cases[] = {
      {"a third to the right", 0.0f, 180.0f, 90.0f},
      {"further right changes nothing", 0.0f, 260.0f, 90.0f},
      {"a sixth to the left", 0.0f, -90.0f, -45.0f},
      {"far left clamps", 0.0f, -400.0f, -90.0f},
      {"clamped about the world, not the press", 60.0f, 180.0f, 90.0f},
      {"from a left heading", -60.0f, -120.0f, -90.0f},
  };
  // Two traces: from heading 60, a drag of 180 pixels asks for 60 + 90 = 150 and is held at 90;
  // from -60, a drag of -120 pixels asks for -120 and is held at -90.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(Level({.heading = c.heading}));
    Pointer(Type::PointerDown, 200.0f);
    Step();
    Pointer(Type::PointerMove, 200.0f + c.dragPixels);
    // Steering works during the start delay, turning the machine in place.
    Step(70);
    // With the load and press frames this is frame 72, or 1.44 s, still inside the start delay,
    // which is why the speed must be 0 below.
    float heading = Heading(machineObject->GetTransform());
    // Maps 270 to -90 so that left turns compare with the signed expectation.
    if (heading > 180.0f) heading -= 360.0f;
    EXPECT_NEAR(heading, c.expected, 0.5f);
    EXPECT_EQ(Machine().ForwardSpeed(), 0.0f);
    // No pitch or roll from steering.
    EXPECT_NEAR(machineObject->GetTransform().Up().y, 1.0f, 1e-4f);
    Pointer(Type::PointerUp, 200.0f + c.dragPixels);
    Step();
  }
}

TEST_F(MachineTest, ReleaseKeepsTheHeadingAndANewPressDoesNotJump) {
  Load(Level());
  Pointer(Type::PointerDown, 100.0f);
  Step();
  Pointer(Type::PointerMove, 160.0f);
  Step(60);
  Pointer(Type::PointerUp, 160.0f);
  Step();
  const float before = Heading(machineObject->GetTransform());
  // 60 pixels of the 180 that make 90 degrees give 30.
  EXPECT_NEAR(before, 30.0f, 0.5f);
  Step(10);
  EXPECT_NEAR(Heading(machineObject->GetTransform()), before, 1e-3f);
  // This press lands 240 pixels from the release. Measured from the first press at 100, it would
  // be a 300 pixel drag and swing the machine to the 90 degree limit, so each press must set its
  // own origin.
  Pointer(Type::PointerDown, 400.0f);
  Step(10);
  EXPECT_NEAR(Heading(machineObject->GetTransform()), before, 1e-3f);
}

TEST_F(MachineTest, StopStopsDeadAndIgnoresPresses) {
  Load(Level());
  RunFor(4.0);
  ASSERT_GT(glm::length(MachineBody().Velocity()), 1.0f);
  Machine().Stop();
  EXPECT_FALSE(game::RoadCreatorMover::NeedToMove());
  EXPECT_EQ(glm::length(MachineBody().Velocity()), 0.0f);
  // Taken after Stop, so any later turning comes from the presses or from a roller still running.
  const engine::Quat rollerBefore = engine.Find("Roller")->GetTransform().Rotation();
  const engine::Quat rotationBefore = machineObject->GetTransform().Rotation();
  Pointer(Type::PointerDown, 100.0f);
  Step();
  // A 300 pixel drag would demand the full 90 degrees if steering were still heard.
  Pointer(Type::PointerMove, 400.0f);
  Step(30);
  EXPECT_LT(glm::length(MachineBody().Velocity()), 1e-4f);
  EXPECT_LT(engine::math::Angle(machineObject->GetTransform().Rotation(), rotationBefore), 1e-3f);
  // The roller is stopped although the speed stays where it was.
  EXPECT_GT(Machine().ForwardSpeed(), 0.0f);
  EXPECT_LT(engine::math::Angle(engine.Find("Roller")->GetTransform().Rotation(), rollerBefore),
            1e-3f);
}

TEST_F(MachineTest, FinishSlowsTheCarAlongToZeroAndLiftsOff) {
  Load(Level());
  RunFor(6.0);
  ASSERT_GE(Machine().ForwardSpeed(), 5.0f);
  const float speedAtFinish = Machine().ForwardSpeed();
  Machine().Finish();
  EXPECT_FALSE(game::RoadCreatorMover::NeedToMove());
  EXPECT_FALSE(game::CameraController::NeedToFollowPlayer());
  int frames = 0;
  float last = speedAtFinish;
  // The slow-down may end one frame below 0; the frame after sets exactly 0.
  while (Machine().ForwardSpeed() != 0.0f && frames < 400) {
    Step();
    ++frames;
    EXPECT_EQ(Car().Speed(), Machine().ForwardSpeed());
    // The floor of 0 allows the last correction: a speed of -0.02 may go up to 0, but no other
    // frame may gain speed.
    EXPECT_LE(Machine().ForwardSpeed(), std::max(last, 0.0f));
    last = Machine().ForwardSpeed();
  }
  EXPECT_EQ(Machine().ForwardSpeed(), 0.0f);
  EXPECT_EQ(Car().Speed(), 0.0f);
  // At 2 units per second lost each second, a speed of 5 takes 2.5 s, about 125 frames.
  EXPECT_NEAR(frames * 0.02, speedAtFinish / 2.0, 0.05);
  EXPECT_FALSE(Road().NeedToRenderLine());
  const size_t points = Road().Points().size();
  RunFor(1.2);
  EXPECT_NEAR(machineObject->GetTransform().Position().y, 10.0f, 0.05f);
  // The laying point has risen 9 units with the machine, far beyond the point spacing, so only an
  // ended road keeps the count unchanged.
  EXPECT_EQ(Road().Points().size(), points);
}

TEST_F(MachineTest, FinishDuringStartUpStillComesToRest) {
  Load(Level());
  // One second into the ramp, so the start-up is still adding speed when Finish begins to take it
  // away.
  RunFor(2.5);
  const float speed = Machine().ForwardSpeed();
  ASSERT_GT(speed, 0.5f);
  Machine().Finish();
  // Both routines change the speed in the same frames: net -0.65 per second.
  Step(50);
  EXPECT_NEAR(Machine().ForwardSpeed(), speed - 0.65f, 0.05f);
  RunFor(speed / 0.65 + 0.2);
  EXPECT_EQ(Machine().ForwardSpeed(), 0.0f);
  EXPECT_EQ(Car().Speed(), 0.0f);
  // Once at rest the start-up does not pick the speed up again.
  RunFor(2.0);
  EXPECT_EQ(Machine().ForwardSpeed(), 0.0f);
  EXPECT_EQ(Car().Speed(), 0.0f);
  EXPECT_FALSE(Road().NeedToRenderLine());
}

TEST_F(MachineTest, RollerTurnsOncePerCircumferenceTravelled) {
  Load(Level());
  engine::Transform& roller = engine.Find("Roller")->GetTransform();
  const engine::Quat atRest = roller.Rotation();
  RunFor(1.0);
  EXPECT_LT(engine::math::Angle(roller.Rotation(), atRest), 1e-3f) << "no turning at speed 0";
  RunFor(5.0);
  ASSERT_GE(Machine().ForwardSpeed(), 5.0f);
  const float speed = Machine().ForwardSpeed();
  const engine::Quat before = roller.LocalRotation();
  // One short frame keeps the turn near 10 degrees. The angle between two rotations cannot show
  // more than half a turn, so a long run would hide full revolutions.
  Step(1, 0.01);
  const float turned = engine::math::Angle(roller.LocalRotation(), before);
  EXPECT_NEAR(turned / 0.01f, 360.0f * speed / 1.7592919f, 2.0f);
  // At cruise that is 5 / 1.7592919 = 2.84 turns a second.
  EXPECT_NEAR(360.0f * 5.0f / 1.7592919f, 1023.0f, 0.5f);
  // About the roller's own x axis.
  EXPECT_NEAR(glm::dot(roller.Right(), Vec3(1.0f, 0.0f, 0.0f)), 1.0f, 1e-3f);
}

// The gate is static and outlives a level, so without this reset a stopped or fallen machine would
// leave the next level unable to move.
TEST_F(MachineTest, ANewMachineOpensTheGateAgain) {
  Load(Level());
  Machine().Stop();
  ASSERT_FALSE(game::RoadCreatorMover::NeedToMove());
  Load(Level());
  EXPECT_TRUE(game::RoadCreatorMover::NeedToMove());
}

TEST_F(MachineTest, EmptyReferencesOfTheLevelDataAreReportedOnceAndSkipped) {
  std::string level = Level();
  const std::string car = R"("_carMover": {"ref": "car", "component": "CarMover"},)";
  const std::string roller = R"("_rollerRotator": {"ref": "machine", "child": "Roller"})";
  // Both texts must match the fixture's level letter for letter; a replace at npos would throw
  // instead of failing with a clear message.
  ASSERT_NE(level.find(car), std::string::npos);
  ASSERT_NE(level.find(roller), std::string::npos);
  // The two kinds of empty reference: a key left out, with its comma so the JSON stays valid, and
  // a key set to null.
  level.replace(level.find(car), car.size(), "");
  level.replace(level.find(roller), roller.size(), R"("_rollerRotator": null)");
  engine::LogCapture log;
  Load(level);
  RunFor(4.0);
  // The machine still drives; only the car is left standing.
  EXPECT_GT(Machine().ForwardSpeed(), 2.0f);
  EXPECT_EQ(Car().Speed(), 0.0f);
  Machine().Stop();
  Step();
  const std::vector<std::string> errors = log.Texts(engine::Log::Level::Error);
  // Two references are empty and Stop runs as well, yet only the first one is named, once.
  ASSERT_EQ(errors.size(), 1u) << "one line per component";
  EXPECT_NE(errors[0].find("RoadCreatorMover on 'Machine'"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("_carMover"), std::string::npos) << errors[0];
  // Stop must still reach the body although the car and roller are absent.
  EXPECT_EQ(glm::length(MachineBody().Velocity()), 0.0f);
}

}  // namespace
}  // namespace driving_test
