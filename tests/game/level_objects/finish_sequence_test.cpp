/*
 * Plays the end of a level on a loaded road: the car touches the finish, confetti bursts, the car
 * comes to rest, the tube drops onto the trunk and sends the load up, and the monitor records the
 * win. SetUp() only registers the component types and writes the scene text; Load() brings the
 * road in and fills the pointers, so a test that uses the car, the finish or the confetti has to
 * call it first. The first test follows the whole chain by noting the time of each stage, and the
 * others try single links of it, such as a foreign body in the trigger or a finish that has no
 * tube.
 */
#include "cargo_finish_fixture.h"

#include "engine/base/random.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/data/component_registry.h"
#include "engine/data/scene_files.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_components.h"
#include "game/driving/car_collision.h"
#include "game/driving/car_mover.h"
#include "game/driving/driving_components.h"
#include "game/driving/tap_body_components.h"
#include "game/level_objects/cargo_finish_components.h"
#include "game/level_objects/finish.h"
#include "game/level_objects/finish_tube.h"
#include "support/text_scenes.h"

#include <map>
#include <optional>

namespace cargo_test {
namespace {

using testing_support::TextScenes;

using engine::render::ParticleSystem;

/// A straight road with the game's machine, car, trunk, load and finish line, as the levels
/// place them; the game monitor of the tests is made in code beside it.
class FinishSequenceTest : public CargoFixture {
 protected:
  // The types have to be registered before Load(), because the scene text refers to them by name.
  void SetUp() override {
    CargoFixture::SetUp();
    engine::physics::RegisterPhysicsComponents();
    engine::render::RegisterRenderComponents();
    game::RegisterDrivingComponents();
    game::RegisterTapAndBodyComponents();
    game::RegisterCargoAndFinishComponents();
    scenes = std::make_unique<TextScenes>(assetsDir);
    engine.SetSceneSource(scenes.get());
    // The monitor is not part of the Road scene, so it outlives the unloading between two rounds
    // and its counts have to be reset by hand.
    monitor = Object("GameMonitor", Vec3(0.0f))->AddComponent<RecordingMonitor>();
    // The road's box is 140 long around z 40, so it reaches from -30 to 110 with its top at height
    // 0, and the finish at z 24 has plenty of road behind it. Machine and car point at each other
    // through the ids "machine" and "rig".
    scenes->texts["Road"] = R"({"objects": [
      {"name": "Road", "layer": "Ground", "position": [0, -0.5, 40],
       "components": [{"type": "BoxCollider", "size": [16, 1, 140]}]},
      {"template": "Machine", "name": "Machine", "id": "machine", "position": [0, 1.0, 0],
       "components": [{"type": "RoadCreatorMover", "_forwardSpeedHelper": 5,
                       "_carMover": {"ref": "rig", "child": "Car", "component": "CarMover"}}]},
      {"template": "Car", "name": "CarRig", "id": "rig",
       "overrides": {"Car": {"components": [
         {"type": "CarMover", "_roadCreator": {"ref": "machine", "component": "RoadPathCreator"}},
         {"type": "CarCollision",
          "_roadMover": {"ref": "machine", "component": "RoadCreatorMover"}}]}}},
      {"template": "FinishLine", "name": "Finish", "position": [0, 0, 24]}
    ]})";
  }
  /// Loads the road beside the monitor.
  void Load(uint32_t seed) {
    // Seeding comes before loading so that whatever the objects draw as they start is the same for
    // the same seed.
    engine::Random::Seed(seed);
    ASSERT_TRUE(engine::SceneManager::LoadScene("Road", engine::LoadSceneMode::Additive));
    Step();
    car = engine.Find("Car");
    machine = engine.Find("Machine");
    finish = engine.Find("Finish");
    ASSERT_NE(car, nullptr);
    ASSERT_NE(machine, nullptr);
    ASSERT_NE(finish, nullptr);
    // The emitters are appended, so the list must be empty before a second Load(); otherwise it
    // would hold four entries and the size check below would fail.
    for (engine::Transform* child : finish->GetTransform().Children()) {
      if (child->GetSceneObject().Name() != "Confetti") continue;
      for (engine::Transform* emitter : child->Children()) {
        confetti.push_back(emitter->GetSceneObject().GetComponent<ParticleSystem>());
      }
    }
    ASSERT_EQ(confetti.size(), 2u);
  }
  // An empty list would also give true, which is why Load() insists on two emitters.
  bool ConfettiPlaying() const {
    for (ParticleSystem* effect : confetti) {
      if (!effect->IsPlaying()) return false;
    }
    return true;
  }

  std::unique_ptr<TextScenes> scenes;
  RecordingMonitor* monitor = nullptr;
  engine::SceneObject* car = nullptr;
  engine::SceneObject* machine = nullptr;
  engine::SceneObject* finish = nullptr;
  std::vector<ParticleSystem*> confetti;
};

TEST_F(FinishSequenceTest, TheCarReachingTheFinishStopsThenTheTubeSucksTheLoadAndTheLevelIsWon) {
  for (uint32_t seed : {3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Load(seed);
    const float finishZ = finish->GetTransform().Position().z;
    engine::LogCapture log;
    auto* collision = car->GetComponent<game::CarCollision>();
    auto* mover = car->GetComponent<game::CarMover>();
    ASSERT_NE(collision, nullptr);

    // The machine passes the finish first: nothing happens until the car gets there.
    double confettiAt = -1.0;
    double stoppedAt = -1.0;
    size_t loadAtStop = 0;
    // The limit of 2000 frames is 40 seconds at 0.02 s each; it ends the loop if the win never
    // comes.
    for (int i = 0; i < 40 * 50 && monitor->wins == 0; ++i) {
      Step();
      if (confettiAt < 0.0 && ConfettiPlaying()) {
        confettiAt = engine::Time::TimeSinceStart();
        // The car's own collider touched the trigger; the machine is already past it.
        EXPECT_TRUE(collision->Finished());
        // The car's position is compared, not the front of its collider, so it may be up to 2.5
        // units from the line when the trigger fires.
        EXPECT_LT(std::abs(car->GetTransform().Position().z - finishZ), 2.5f);
        EXPECT_GT(machine->GetTransform().Position().z, finishZ + 1.0f);
      }
      if (confettiAt < 0.0) {
        EXPECT_FALSE(collision->Finished());
      }
      // Waiting for the confetti first keeps a car that has not set off yet from counting as
      // stopped. The load is counted in this frame, before the tube has sent anything off.
      if (stoppedAt < 0.0 && confettiAt > 0.0 && mover->Speed() <= 0.0f) {
        stoppedAt = engine::Time::TimeSinceStart();
        loadAtStop = Live(game::CargoHolder::Cargo()).size();
      }
    }
    ASSERT_GT(confettiAt, 0.0);
    ASSERT_GT(stoppedAt, confettiAt);
    ASSERT_EQ(monitor->wins, 1);
    // Straight driving keeps the whole load; every item is sent up, one "moved" each.
    EXPECT_GT(loadAtStop, 0u);
    EXPECT_EQ(log.Count("moved"), static_cast<int>(loadAtStop));
    // The drop takes a second, then 0.1 s per item (within a frame or two of the waits).
    const double expected = 1.0 + 0.1 * static_cast<double>(loadAtStop);
    EXPECT_NEAR(monitor->winTime - stoppedAt, expected, 0.06);
    EXPECT_EQ(monitor->fails, 0);
    // The tube sits on the trunk; the items fly up toward a point 30 units above it.
    engine::SceneObject* tube = nullptr;
    for (engine::Transform* child : finish->GetTransform().Children()) {
      if (child->GetSceneObject().Name() == "Tube") tube = &child->GetSceneObject();
    }
    ASSERT_NE(tube, nullptr);
    engine::SceneObject* trunkPoint = engine.Find("TrunkPoint");
    ASSERT_NE(trunkPoint, nullptr);
    EXPECT_LT(glm::distance(tube->GetTransform().Position(), trunkPoint->GetTransform().Position()),
              0.05f);
    // An item flies for five seconds and the last one left shortly before the win, so six more
    // seconds let them all arrive.
    engine.RunFor(6.0, 0.02);
    for (const auto& item : *game::CargoHolder::CargoOnFinish()) {
      if (!item) continue;
      SCOPED_TRACE(item->Name());
      // The target is 30 units above the trunk, so a height of 25 is only reached by items that
      // were really carried up.
      EXPECT_GT(item->GetTransform().Position().y, 25.0f);
      EXPECT_EQ(item->GetComponent<engine::Rigidbody>(), nullptr);
    }
    EXPECT_EQ(monitor->wins, 1);

    // The next seed needs a fresh start: a win left over would end the loop above before its first
    // frame, and the emitter pointers belong to the scene that is unloaded here.
    ASSERT_TRUE(engine::SceneManager::UnloadScene("Road"));
    Step(2);
    monitor->wins = 0;
    monitor->winTime = -1.0;
    confetti.clear();
  }
}

TEST_F(FinishSequenceTest, SomethingWithoutACarCollisionEnteringTheFinishChangesNothing) {
  Load(3u);
  // A loose item and an obstacle-like block are pushed through the finish line.
  const float finishZ = finish->GetTransform().Position().z;
  auto* crate = Item("StrayCrate", Vec3(0.0f, 1.0f, finishZ - 4.0f), boxLayer);
  auto* block = Item("Block", Vec3(1.0f, 1.0f, finishZ - 4.0f),
                     engine::data::Project::Current().NameToLayer("Obstacles"));
  // At 8 units a second, 60 steps of 0.02 s cover 9.6 units if nothing slows the bodies, enough to
  // start 4 short of the line and end well past it.
  crate->SetVelocity(Vec3(0.0f, 0.0f, 8.0f));
  block->SetVelocity(Vec3(0.0f, 0.0f, 8.0f));
  Step(60);
  // These two checks prove that both bodies did cross the line; without them the quiet confetti
  // below would prove nothing.
  ASSERT_GT(crate->GetTransform().Position().z, finishZ + 1.0f);
  ASSERT_GT(block->GetTransform().Position().z, finishZ + 1.0f);
  EXPECT_FALSE(confetti[0]->IsPlaying());
  EXPECT_FALSE(confetti[1]->IsPlaying());
  EXPECT_FALSE(car->GetComponent<game::CarCollision>()->Finished());
}

TEST_F(FinishSequenceTest, EveryEntryOfACarFiresTheConfettiAgain) {
  Load(3u);
  const float finishZ = finish->GetTransform().Position().z;
  // A second car that only carries the crash-and-finish component, moved through the line twice.
  engine::SceneObject* visitor = Object("Visitor", Vec3(-1.5f, 1.0f, finishZ - 3.0f),
                                        engine::data::Project::Current().NameToLayer("Car"));
  visitor->AddComponent<engine::BoxCollider>()->SetSize(Vec3(0.8f));
  auto* body = visitor->AddComponent<engine::Rigidbody>();
  // The body is kinematic, so it stays where Put() places it and enters the trigger only when the
  // test wants it to.
  body->SetIsKinematic(true);
  auto* collision = visitor->AddComponent<game::CarCollision>();
  Step();
  ASSERT_FALSE(confetti[0]->IsPlaying());

  Put(body, Vec3(-1.5f, 1.0f, finishZ));
  EXPECT_TRUE(collision->Finished());
  EXPECT_TRUE(ConfettiPlaying());
  // One burst, then the emitters rest while their pieces flutter down.
  Step(30);
  EXPECT_FALSE(confetti[0]->IsPlaying());
  EXPECT_FALSE(confetti[1]->IsPlaying());
  // The visitor has to leave the line before it can enter again; staying inside would not be a new
  // entry.
  Put(body, Vec3(-1.5f, 1.0f, finishZ - 3.0f));
  Put(body, Vec3(-1.5f, 1.0f, finishZ));
  EXPECT_TRUE(ConfettiPlaying());
  // The 30 steps above already took 0.6 s, so a play time under 0.05 s shows that the effect
  // started over and did not just carry on.
  EXPECT_LT(confetti[0]->PlayTime(), 0.05f);
  EXPECT_LT(confetti[1]->PlayTime(), 0.05f);
}

// No road is loaded here. The bare Finish is called directly, and its one error has to name both
// the object and the empty field.
TEST_F(FinishSequenceTest, AFinishWithoutItsTubeSaysSoAndKeepsTheCargo) {
  engine::SceneObject* object = Object("BareFinish", Vec3(0.0f, 0.0f, -50.0f));
  auto* bare = object->AddComponent<game::Finish>();
  engine::SceneObject* trunkPoint = Object("TrunkPoint", Vec3(0.0f, 0.0f, -50.0f));
  engine::LogCapture log;
  bare->CallFinishTube(trunkPoint->GetTransform());
  // Two seconds are longer than the drop of a working tube, so a win or a sent item that came late
  // would still be noticed.
  engine.RunFor(2.0, 0.02);
  ASSERT_EQ(log.ErrorCount(), 1);
  EXPECT_NE(log.Texts(engine::Log::Level::Error)[0].find("BareFinish"), std::string::npos);
  EXPECT_NE(log.Texts(engine::Log::Level::Error)[0].find("_finishTube"), std::string::npos);
  EXPECT_EQ(log.Count("moved"), 0);
  EXPECT_EQ(monitor->wins, 0);
}

TEST_F(FinishSequenceTest, CallFinishTubeStartsTheTubeOfThisFinishAboveTheTrunk) {
  Load(3u);
  auto* finishComponent = finish->GetComponent<game::Finish>();
  ASSERT_NE(finishComponent, nullptr);
  ASSERT_TRUE(finishComponent->Tube());
  engine::SceneObject* spot = Object("Spot", Vec3(2.0f, 0.5f, 7.0f));
  finishComponent->CallFinishTube(spot->GetTransform());
  // The position is read without a Step in between, so the call itself must place the tube: 30
  // units above the spot, 0.5 + 30 = 30.5, with x and z unchanged.
  EXPECT_EQ(finishComponent->Tube()->GetTransform().Position(), Vec3(2.0f, 30.5f, 7.0f));
}

}  // namespace
}  // namespace cargo_test
