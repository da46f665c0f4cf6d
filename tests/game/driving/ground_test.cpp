/*
 * Checks what happens once the machine or the car has no ground beneath it, by loading a small
 * text level, moving or driving an object past the slab's edge and stepping frames. The ground
 * checks set a losing state, and the reactions show in static gates, rigidbody settings, the
 * camera and the recording monitor. A machine fall closes the driving gate and fails the level
 * after a delay, while a car fall drops only the car. Objects exist only after Load, and a moved
 * object needs a further frame before its losing state is read.
 */
#include "road_fixture.h"

#include "engine/physics/collider.h"
#include "game/driving/ground_hit_cheker.h"

namespace driving_test {
namespace {

class GroundTest : public DrivingFixture {
 protected:
  // Looked up afresh on each call because another Load replaces the object; calling it before the
  // first Load would dereference a null pointer.
  bool MachineLosing() {
    return machineObject->GetComponent<game::RoadCreatorGroundOutsideController>()->Losing();
  }
  bool CarLosing() { return carObject->GetComponent<game::CarGroundOutsideController>()->Losing(); }
};

TEST_F(GroundTest, MachineOverTheEdgeDropsAndFailsOneSecondLater) {
  // The ground ends 8 units ahead of the machine.
  Load(Level({.groundLength = 14.0f}));
  double fell = -1.0;
  // At most 10 s. With a 1.5 s wait and 1.35 units per second squared, the machine covers 8 units
  // after about 4.9 s, so running out means no fall was noticed.
  for (int i = 0; i < 500 && fell < 0.0; ++i) {
    Step();
    if (MachineLosing()) fell = engine::Time::TimeSinceStart();
  }
  ASSERT_GT(fell, 0.0);
  EXPECT_GT(machineObject->GetTransform().Position().z, 8.0f);
  EXPECT_FALSE(game::RoadCreatorMover::NeedToMove());
  EXPECT_FALSE(game::CameraController::NeedToFollowPlayer());
  EXPECT_FALSE(Road().NeedToRenderLine());
  EXPECT_TRUE(MachineBody().UseGravity());
  // The level freezes rotation and height, so gravity alone could not pull the machine down while
  // these constraints remained.
  EXPECT_EQ(MachineBody().Constraints(), 0u);
  EXPECT_TRUE(machineObject->GetComponent<engine::BoxCollider>()->IsActiveAndEnabled());
  const Vec3 camera = engine.Find("Camera")->GetTransform().Position();
  const float y = machineObject->GetTransform().Position().y;
  // The two runs bracket the delay: no fail 0.9 s after the fall, exactly one at 1.1 s.
  RunFor(0.9);
  EXPECT_EQ(Monitor()->fails, 0);
  EXPECT_LT(machineObject->GetTransform().Position().y, y - 1.0f) << "falling";
  RunFor(0.2);
  EXPECT_EQ(Monitor()->fails, 1);
  EXPECT_NEAR(Monitor()->failTime - fell, 1.0, 0.03);
  EXPECT_EQ(engine.Find("Camera")->GetTransform().Position(), camera) << "the camera stays";
}

TEST_F(GroundTest, CarOffTheGroundDropsWithoutFailingTheLevel) {
  Load(Level());
  RunFor(6.0);
  ASSERT_FALSE(CarLosing());
  const Vec3 forward = carObject->GetTransform().Forward();
  // The slab is 100 wide, from x -50 to 50, so x 80 has nothing below it.
  carObject->GetTransform().SetPosition(Vec3(80.0f, 0.5f, 0.0f));
  Step();
  EXPECT_TRUE(CarLosing());
  EXPECT_FALSE(Car().NeedToMove());
  EXPECT_TRUE(CarBody().UseGravity());
  EXPECT_EQ(CarBody().Constraints(), 0u);
  // Zeroed, then pushed on along its travel: against its own forward axis.
  const Vec3 v = CarBody().Velocity();
  EXPECT_LT(glm::dot(Vec3(v.x, 0.0f, v.z), forward), -2.0f);
  // Longer than the machine's one-second delay, so a late fail would show. The monitor's failCalls
  // also counts calls made after the game has ended, which fails would hide.
  RunFor(2.0);
  EXPECT_EQ(Monitor()->failCalls, 0);
  EXPECT_TRUE(game::RoadCreatorMover::NeedToMove());
}

TEST_F(GroundTest, OnlyTheGroundLayerCountsAndAnyDistanceDoes) {
  struct Case {
    const char* name;
    float groundTop;
    bool losing;
  };
  const Case cases[] = {{"ground right below", 0.0f, false}, {"ground far below", -200.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(Level({.groundTop = c.groundTop}));
    Step(5);
    EXPECT_EQ(MachineLosing(), c.losing);
    EXPECT_EQ(CarLosing(), c.losing);
  }
  // A box on another layer under the machine is no ground.
  Load(Level());
  scenes.texts["Extra"] = R"({"objects": [
    {"name": "Deck", "layer": "Default", "position": [60, 0, 0], "components": [
       {"type": "BoxCollider", "size": [10, 1, 10]}]}]})";
  ASSERT_TRUE(engine::SceneManager::LoadScene("Extra", engine::LoadSceneMode::Additive));
  Step();
  auto* checker = carObject->GetComponent<game::GroundHitCheker>();
  ASSERT_NE(checker, nullptr);
  EXPECT_EQ(checker->LayerMask(), engine::data::Project::Current().GetMask({"Ground"}));
  // The deck spans x 55 to 65, outside the slab, so it is the only box below. No frame runs before
  // the query, so the check must use the position just set.
  carObject->GetTransform().SetPosition(Vec3(60.0f, 2.0f, 0.0f));
  EXPECT_FALSE(checker->IsOnGround(Vec3(0.0f, -1.0f, 0.0f)));
  carObject->GetTransform().SetPosition(Vec3(0.0f, 2.0f, 0.0f));
  EXPECT_TRUE(checker->IsOnGround(Vec3(0.0f, -1.0f, 0.0f)));
}

TEST_F(GroundTest, UpsideDownCarIsOffTheGround) {
  Load(Level());
  Step(5);
  ASSERT_FALSE(CarLosing());
  // The car stays above the slab; only its own down direction now points at the sky, so the check
  // must follow the car's rotation.
  carObject->GetTransform().SetRotation(engine::math::Euler(180.0f, 0.0f, 0.0f));
  Step();
  EXPECT_TRUE(CarLosing());
}

TEST_F(GroundTest, AfterTheEndTheMachineIsNeverFoundFallingButTheCarIs) {
  Load(Level());
  Step(5);
  Monitor()->SetIsGameEnded(true);
  machineObject->GetTransform().SetPosition(Vec3(-80.0f, 1.0f, 0.0f));
  carObject->GetTransform().SetPosition(Vec3(-80.0f, 0.5f, -3.0f));
  Step(30);
  EXPECT_FALSE(MachineLosing());
  EXPECT_TRUE(CarLosing());
  EXPECT_TRUE(game::RoadCreatorMover::NeedToMove());
}

TEST_F(GroundTest, WithoutAGameMonitorTheMachineStillDrops) {
  Load(Level({.groundLength = 14.0f, .monitor = false}));
  // Guards against a monitor still registered from an earlier test, which would make the rest
  // prove nothing.
  ASSERT_EQ(game::IGameMonitor::Instance(), nullptr);
  // The edge is crossed near 4.9 s, so the run also passes the moment, a second later, when the
  // level would be failed.
  RunFor(8.0);
  EXPECT_TRUE(MachineLosing());
  EXPECT_FALSE(game::RoadCreatorMover::NeedToMove());
  EXPECT_LT(machineObject->GetTransform().Position().y, -5.0f);
}

TEST_F(GroundTest, AFallWithoutTheMoverEndsWithAnErrorLine) {
  Load(Level());
  engine::LogCapture log;
  scenes.texts["Extra"] = R"({"objects": [
    {"name": "Loose", "position": [80, 1, 0], "components": [
       {"type": "Rigidbody", "useGravity": false}, {"type": "CarGroundOutsideController"}]}]})";
  ASSERT_TRUE(engine::SceneManager::LoadScene("Extra", engine::LoadSceneMode::Additive));
  Step(3);
  EXPECT_TRUE(engine.Find("Loose")->GetComponent<game::CarGroundOutsideController>()->Losing());
  const std::vector<std::string> errors = log.Texts(engine::Log::Level::Error);
  // Three frames off the ground give one line, so the reaction is not tried again each frame.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Loose"), std::string::npos);
  EXPECT_NE(errors[0].find("missing component CarMover"), std::string::npos);
  EXPECT_FALSE(engine.Find("Loose")->GetComponent<engine::Rigidbody>()->UseGravity())
      << "the reaction ended there";
}

}  // namespace
}  // namespace driving_test
