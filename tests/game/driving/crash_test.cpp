/*
 * Checks what follows when the car meets an obstacle or the finish. A crash throws the car and
 * stops the machine at once, while the failure reaches the level monitor 1.5 seconds later, so
 * tests run past that delay before they count failures. The finish stops the machine, lets the car
 * brake and then hands the trunk to the tube. Some tests drive into a real obstacle, others call
 * the collision methods directly.
 */
#include "road_fixture.h"

#include "engine/physics/collider.h"
#include "engine/physics/mesh_collider.h"

namespace driving_test {
namespace {

class CrashTest : public DrivingFixture {
 protected:
  game::CarCollision& Collision() { return *carObject->GetComponent<game::CarCollision>(); }
  // Counts lines equal to the whole text, as each true comparison adds 1.
  static int Count(const engine::LogCapture& log, const std::string& text) {
    int n = 0;
    for (const std::string& line : log.Texts(engine::Log::Level::Info)) n += line == text;
    return n;
  }
};

TEST_F(CrashTest, ObstacleThrowsTheCarStopsTheMachineAndFailsLater) {
  engine::LogCapture log;
  engine::TraceCapture trace;
  Load(Level({.obstacleAhead = 14.0f}));
  double crashTime = -1.0;
  // Ends at the first crash, so the checks below see the state of that very step. The bound keeps
  // a car that misses the rock from looping forever.
  for (int i = 0; i < 600 && crashTime < 0.0; ++i) {
    Step();
    if (Car().WasDTP()) crashTime = engine::Time::TimeSinceStart();
  }
  ASSERT_GT(crashTime, 0.0) << "the car reaches the rock";
  EXPECT_EQ(Count(log, "dtpCalled pre IF"), 1);
  EXPECT_EQ(trace.OfKind("haptic").size(), 1u);
  EXPECT_FALSE(game::RoadCreatorMover::NeedToMove());
  EXPECT_EQ(glm::length(MachineBody().Velocity()), 0.0f);
  EXPECT_TRUE(CarBody().UseGravity());
  EXPECT_EQ(CarBody().Constraints(), 0u);
  EXPECT_GT(CarBody().Velocity().y, 3.0f) << "thrown up";
  // 1.4 seconds is just short of the delay and the further 0.2 goes just past it, so the failure
  // is caught between the two.
  RunFor(1.4);
  EXPECT_EQ(Monitor()->fails, 0);
  RunFor(0.2);
  ASSERT_EQ(Monitor()->fails, 1);
  EXPECT_NEAR(Monitor()->failTime - crashTime, 1.5, 0.03);
}

TEST_F(CrashTest, SecondContactBeforeTheFailOnlyLogsAndFailsOnce) {
  engine::LogCapture log;
  engine::TraceCapture trace;
  Load(Level());
  RunFor(3.0);
  Collision().Collision();
  const float vy = CarBody().Velocity().y;
  // Half a second, well inside the delay, so the second contact comes before the first failure.
  Step(25);
  Collision().Collision();
  EXPECT_EQ(Count(log, "dtpCalled pre IF"), 2);
  EXPECT_EQ(trace.OfKind("haptic").size(), 1u);
  // Gravity alone must have slowed the car since the first contact; another upward impulse would
  // show as a higher speed.
  EXPECT_LT(CarBody().Velocity().y, vy) << "no second impulse";
  // The second contact's delay ends 1.5 seconds from here, so both calls have arrived by the end.
  RunFor(2.0);
  EXPECT_EQ(Monitor()->fails, 1);
  // Both contacts report to the monitor, but just one of them counts as a failure.
  EXPECT_EQ(Monitor()->failCalls, 2);
}

TEST_F(CrashTest, ContactsDoNothingAfterTheEndOrTheFinish) {
  RecordingFinish finish;
  struct Case {
    const char* name;
    bool ended;
    bool finished;
  };
  const Case cases[] = {{"level ended", true, false}, {"car at the finish", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Created inside the loop, so the second case counts from an empty log.
    engine::LogCapture log;
    Load(Level());
    RunFor(3.0);
    if (c.ended) Monitor()->SetIsGameEnded(true);
    if (c.finished) Collision().Finish(finish);
    Collision().Collision();
    EXPECT_FALSE(Car().WasDTP());
    EXPECT_EQ(Count(log, "dtpCalled pre IF"), 0);
    // Longer than the failure delay, so a wrongly scheduled call would have shown up.
    RunFor(2.0);
    EXPECT_EQ(Monitor()->failCalls, 0);
  }
}

TEST_F(CrashTest, OnlyTheCarIsCrashedByAnObstacle) {
  Load(Level());
  // A loose box that is not the car slides into an obstacle.
  scenes.texts["Extra"] = R"({"objects": [
    {"name": "Rock", "position": [20, 0.5, 0], "components": [
       {"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "Obstacle"}]},
    {"name": "Crate", "position": [17, 0.5, 0], "components": [
       {"type": "Rigidbody", "useGravity": false}, {"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}]}]})";
  // Additive, so the level with the car and the monitor stays loaded beside the extra objects.
  ASSERT_TRUE(engine::SceneManager::LoadScene("Extra", engine::LoadSceneMode::Additive));
  Step();
  // The gap from the crate's face at 17.25 to the rock's at 19.5 takes 0.45 seconds. Unhindered,
  // the crate would be at x = 27 after two seconds.
  engine.Find("Crate")->GetComponent<engine::Rigidbody>()->SetVelocity(Vec3(5.0f, 0.0f, 0.0f));
  RunFor(2.0);
  EXPECT_LT(engine.Find("Crate")->GetTransform().Position().x, 20.0f) << "the crate hit the rock";
  EXPECT_FALSE(Car().WasDTP());
  EXPECT_TRUE(game::RoadCreatorMover::NeedToMove());
  EXPECT_EQ(Monitor()->failCalls, 0);
}

TEST_F(CrashTest, ObstacleMovesToItsLayerAndGetsAColliderWhenItHasNone) {
  Load(Level());
  scenes.texts["Extra"] = R"({"objects": [
    {"name": "Bare", "layer": "Default", "position": [30, 0.5, 0], "components": [{"type": "Obstacle"}]},
    {"name": "Boxed", "layer": "Box", "position": [35, 0.5, 0], "components": [
       {"type": "BoxCollider"}, {"type": "Obstacle"}]}]})";
  ASSERT_TRUE(engine::SceneManager::LoadScene("Extra", engine::LoadSceneMode::Additive));
  Step();
  const int obstacles = engine::data::Project::Current().NameToLayer("Obstacles");
  ASSERT_GE(obstacles, 0);
  engine::SceneObject* bare = engine.Find("Bare");
  engine::SceneObject* boxed = engine.Find("Boxed");
  EXPECT_EQ(bare->Layer(), obstacles);
  EXPECT_EQ(boxed->Layer(), obstacles);
  // The bare obstacle gets a mesh collider, while the boxed one keeps its box and gets no second
  // collider.
  EXPECT_NE(bare->GetComponent<engine::MeshCollider>(), nullptr);
  EXPECT_EQ(boxed->GetComponent<engine::MeshCollider>(), nullptr);
}

TEST_F(CrashTest, FinishCallsTheTubeOnceTheCarHasStopped) {
  RecordingFinish finish;
  Load(Level());
  RunFor(6.0);
  const float speed = Car().Speed();
  ASSERT_GE(speed, 5.0f);
  const double reached = engine::Time::TimeSinceStart();
  Collision().Finish(finish);
  EXPECT_TRUE(Collision().Finished());
  EXPECT_FALSE(game::RoadCreatorMover::NeedToMove()) << "the machine's finish runs at once";
  RunFor(2.0);
  EXPECT_EQ(finish.calls, 0);
  RunFor(1.0);
  ASSERT_EQ(finish.calls, 1);
  EXPECT_EQ(finish.lastTrunk, &engine.Find("Trunk")->GetTransform());
  // The car brakes by 2 units per second each second: from speed 5 it stands after 2.5 seconds,
  // between the two checks above.
  EXPECT_NEAR(finish.callTime - reached, speed / 2.0, 0.05);
  EXPECT_LE(Car().Speed(), 0.0f);
}

TEST_F(CrashTest, FinishAtRestCallsTheTubeInTheSameFrame) {
  RecordingFinish finish;
  Load(Level());
  ASSERT_EQ(Car().Speed(), 0.0f);
  // With no speed to lose there is nothing to wait for, so the tube is called before this returns,
  // with no step run.
  Collision().Finish(finish);
  EXPECT_EQ(finish.calls, 1);
  // No guard of its own: a second hand-off calls the tube again.
  Collision().Finish(finish);
  EXPECT_EQ(finish.calls, 2);
}

}  // namespace
}  // namespace driving_test
