/*
 * Checks how the camera trails the machine, stops following, flies to the end view and sets off
 * the confetti. Each test loads the standard level, moves the machine or calls the controller,
 * runs frames and compares the camera's pose with one worked out from the level's numbers.
 */
#include "road_fixture.h"

#include "engine/render/camera.h"
#include "engine/render/particle_system.h"
#include "game/ui/ui_effects.h"

namespace driving_test {
namespace {

using Type = engine::InputEvent::Type;

class CameraTest : public DrivingFixture {
 protected:
  engine::Transform& Camera() { return engine.Find("Camera")->GetTransform(); }
  game::CameraController& Controller() {
    return *engine.Find("Camera")->GetComponent<game::CameraController>();
  }
};

TEST_F(CameraTest, CoversATenthOfTheRemainingWayPerStep) {
  Load(Level());
  ASSERT_TRUE(game::CameraController::NeedToFollowPlayer());
  const engine::Quat rotation = Camera().Rotation();
  EXPECT_EQ(Camera().Position(), Vec3(0.0f, 8.0f, -8.0f)) << "the machine stands: no lag";
  // Only x changes, so the camera's spot moves to (10, 8, -8). The first step covers 1 of the 10
  // units and the second 0.9 of the 9 left, which gives 1.9.
  machineObject->GetTransform().SetPosition(Vec3(10.0f, 1.0f, 0.0f));
  Step();
  EXPECT_TRUE(engine::math::Approximately(Camera().Position(), Vec3(1.0f, 8.0f, -8.0f), 1e-4f));
  Step();
  EXPECT_TRUE(engine::math::Approximately(Camera().Position(), Vec3(1.9f, 8.0f, -8.0f), 1e-4f));
  EXPECT_EQ(Camera().Rotation(), rotation);
}

TEST_F(CameraTest, KeepsItsOffsetWithoutTurningWhileTheMachineTurns) {
  Load(Level());
  const engine::Quat rotation = Camera().Rotation();
  RunFor(5.0);
  Pointer(Type::PointerDown, 270.0f);
  Step();
  Pointer(Type::PointerMove, 350.0f);
  RunFor(3.0);
  // The run after the release gives the lag time to settle again before it is measured.
  Pointer(Type::PointerUp, 350.0f);
  RunFor(3.0);
  const Vec3 machine = machineObject->GetTransform().Position();
  // The offset is the machine's start (0, 1, 0) less the camera's (0, 8, -8).
  const Vec3 target = machine - Vec3(0.0f, -7.0f, 8.0f);
  // At steady speed the camera trails its spot by 1 / k steps of travel (the spot is read before
  // the step moves the machine): 1 unit at 5 units per second.
  const float lag = glm::distance(Camera().Position(), target);
  EXPECT_NEAR(lag, Machine().ForwardSpeed() * 0.02f / 0.1f, 0.03f);
  EXPECT_NEAR(Camera().Position().y, 8.0f, 1e-3f);
  EXPECT_EQ(Camera().Rotation(), rotation);
}

TEST_F(CameraTest, StopFollowLeavesTheCameraWhereItIs) {
  Load(Level());
  RunFor(4.0);
  game::CameraController::StopFollow();
  const Vec3 still = Camera().Position();
  RunFor(2.0);
  EXPECT_EQ(Camera().Position(), still);
  // While following at 5 units per second the camera is about 9 units behind in z, 8 of offset and
  // 1 of lag. A gap above 10 therefore shows that the machine drove on alone.
  EXPECT_GT(machineObject->GetTransform().Position().z, still.z + 10.0f);
}

TEST_F(CameraTest, EndGameFliesToTheEndViewAndLeavesAHelperEachTime) {
  Load(Level());
  engine::SceneObject* cameraObject = engine.Find("Camera");
  cameraObject->SetTag("MainCamera");
  // The level's camera object has only its controller, so the lens whose field of view EndGame
  // sets is added here.
  auto* lens = cameraObject->AddComponent<engine::render::Camera>();
  engine::Transform& car = carObject->GetTransform();
  Controller().EndGame(car);
  EXPECT_FALSE(game::CameraController::NeedToFollowPlayer());
  EXPECT_EQ(lens->fieldOfView, 90.0f);
  RunFor(1.1);
  const Vec3 end(5.0f, 6.0f, 20.0f);
  EXPECT_TRUE(engine::math::Approximately(Camera().Position(), end, 1e-3f));
  const Vec3 aim = glm::normalize(car.Position() + 2.0f * car.Up() - end);
  EXPECT_GT(glm::dot(Camera().Forward(), aim), 0.999f);
  engine::SceneObject* first = engine.Find("hlper");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetTransform().Position(), end);
  // Renamed so that the next search by name can only find the helper of the second call.
  first->SetName("first hlper");
  Controller().EndGame(car);
  engine::SceneObject* second = engine.Find("hlper");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
}

TEST_F(CameraTest, FireConfittiStartsTheConfettiBelowTheCamera) {
  Load(Level());
  engine::SceneObject* effects = engine.CreateObject("Effects");
  effects->GetTransform().SetParent(&Camera(), false);
  effects->AddComponent<game::UIeffects>();
  engine::SceneObject* burst = engine.CreateObject("Burst");
  burst->GetTransform().SetParent(&effects->GetTransform(), false);
  auto* particles = burst->AddComponent<engine::render::ParticleSystem>();
  // Stopped and checked first, so that playing afterwards can only come from FireConfitti. The
  // particles sit two levels below the camera, under the effects object.
  particles->Stop();
  ASSERT_FALSE(particles->IsPlaying());
  Controller().FireConfitti();
  EXPECT_TRUE(particles->IsPlaying());
}

}  // namespace
}  // namespace driving_test
