/*
 * Checks how cages pile up on a base point and trail the cart that carries it, mostly through real
 * physics steps of 0.02 s. Most levels are JSON text that a scene source hands to the engine by
 * name; the tests then step frames and read back positions, rates and the list behind the static
 * CageCollector::Cages(). Two tests need no engine: they pin down the static rate formulas, and
 * the stack tests then use BaseRateFor to work out where cages should be. Component types have to
 * be registered before a level naming them is loaded, which the fixture's constructor takes care
 * of.
 */
#include "game/level_objects/cage_collector.h"
#include "game/level_objects/cage_physics.h"
#include "game/level_objects/level_object_components.h"

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/data/scene_files.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "support/engine_harness.h"
#include "support/text_scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::TextScenes;

using engine::SceneObject;
using engine::Vec3;
using game::CageCollector;
using game::CagePhysics;

/// A level with a cart (a real rigid body without gravity) that carries the stack's base point,
/// a collector and `count` cages of local scale y `height`, the first named Cage0.
std::string StackLevel(int count, float height, const std::string& prefix = "Cage") {
  std::ostringstream out;
  // The base lies at world y 1.5, the cart's 1 plus the child's local 0.5, and the height checks
  // count up from there.
  out << R"({"objects": [
    {"name": "Cart", "id": "cart", "position": [0, 1, 0],
     "components": [{"type": "Rigidbody", "useGravity": false},
                    {"type": "BoxCollider", "size": [2, 1, 4]}],
     "children": [{"name": "Base", "id": "base", "position": [0, 0.5, 0]}]},
    {"name": "Collector", "components": [{"type": "CageCollector", "_root": "base"}]})";
  for (int i = 0; i < count; ++i) {
    // Cages start at y -20 and 3 units apart along z, well away from the base, so the position
    // checks pass only if stacking moved them. The comma leads each entry, which keeps the JSON
    // valid for a count of 0 too.
    out << ",\n    {\"name\": \"" << prefix << i << "\", \"position\": [0, -20, " << 3 * i
        << "], \"scale\": [1, " << height << ", 1], \"components\": [{\"type\": \"CagePhysics\"}]}";
  }
  out << "]}";
  return out.str();
}

class CageStackTest : public ::testing::Test {
 protected:
  CageStackTest() {
    engine::physics::Install(engine.Get());
    engine::physics::RegisterPhysicsComponents();
    game::RegisterLevelObjectComponents();
    engine.SetSceneSource(&scenes);
  }

  /// Loads a level alone and runs one frame of one physics step, so every cage has stacked.
  void Load(const std::string& name, const std::string& text) {
    scenes.texts[name] = text;
    ASSERT_TRUE(engine::SceneManager::LoadScene(name));
    Step();
  }
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) engine.Frame(0.02);
  }
  // Looks the cage up by name on each call, so after another load it finds the current level's
  // object. The prefix keeps the cages of two levels apart.
  CagePhysics& Cage(int i, const std::string& prefix = "Cage") {
    SceneObject* object = engine.Find(prefix + std::to_string(i));
    EXPECT_NE(object, nullptr) << prefix << i;
    return *object->GetComponent<CagePhysics>();
  }
  // Goes through the cart, so it fits only levels made by StackLevel.
  engine::Transform& Base() { return *engine.Find("Cart")->GetTransform().Find("Base"); }
  engine::Rigidbody& Cart() { return *engine.Find("Cart")->GetComponent<engine::Rigidbody>(); }

  testing_support::EngineHarness engine;
  TextScenes scenes;
};

TEST(CagePhysicsRates, BaseRateFallsWithThePlaceInTheStack) {
  struct Case {
    int index;
    float rate;
    float tAtFiftySteps;  // clamp(rate * 0.02)
  };
  // From place 1 on the rates fit 70 - 2 * index: place 11 gives 48, place 35 gives 0. Place 0 has
  // its own huge rate, which ties the bottom cage to the base. Place 10 is the last to close its
  // whole gap in one 0.02 s step (50 * 0.02 = 1); from place 35 on the clamp gives 0 and the cage
  // does not follow at all.
  const Case cases[] = {{0, 100000.0f, 1.0f}, {1, 68.0f, 1.0f},  {10, 50.0f, 1.0f},
                        {11, 48.0f, 0.96f},   {20, 30.0f, 0.6f}, {30, 10.0f, 0.2f},
                        {35, 0.0f, 0.0f},     {36, -2.0f, 0.0f}, {50, -30.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("index " + std::to_string(c.index));
    EXPECT_EQ(CagePhysics::BaseRateFor(c.index), c.rate);
    EXPECT_NEAR(std::clamp(CagePhysics::BaseRateFor(c.index) * 0.02f, 0.0f, 1.0f), c.tAtFiftySteps,
                1e-5f);
  }
}

TEST(CagePhysicsRates, RatesInUseEaseTowardTheCarsAcceleration) {
  struct Case {
    const char* what;
    float current, base, acceleration, dt, expected;
  };
  // The rows fit a target of base / (4 * |acceleration|) once the magnitude reaches 1, and the
  // plain base below that. For 60 at acceleration 2 the target is 7.5, so the gap is 52.5 and a
  // 0.02 s step closes 0.2 of it. Loosening uses t = 10 * dt, recovering only t = dt. In the long
  // step t would be 2; it is capped at 1, so the rate lands on 60 / 12 = 5 without overshooting.
  const Case cases[] = {
      {"steady car keeps the base", 60.0f, 60.0f, 0.0f, 0.02f, 60.0f},
      {"just below 1 still aims at the base", 60.0f, 60.0f, 0.99f, 0.02f, 60.0f},
      {"at 1 aims at a quarter, t = 10 dt", 60.0f, 60.0f, 1.0f, 0.02f, 60.0f - 45.0f * 0.2f},
      {"2 aims at an eighth", 60.0f, 60.0f, 2.0f, 0.02f, 60.0f - 52.5f * 0.2f},
      {"braking counts like speeding up", 60.0f, 60.0f, -2.0f, 0.02f, 60.0f - 52.5f * 0.2f},
      {"back to the base with t = dt", 30.0f, 60.0f, 0.0f, 0.02f, 30.0f + 30.0f * 0.02f},
      {"a long step reaches the target at once", 60.0f, 60.0f, 3.0f, 0.2f, 5.0f},
      {"a negative base eases too", -2.0f, -2.0f, 2.0f, 0.02f, -2.0f + 1.75f * 0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(CagePhysics::EasedRate(c.current, c.base, c.acceleration, c.dt), c.expected, 1e-4f);
  }
}

TEST_F(CageStackTest, CagesStackOnTheBaseInOrderOfArrival) {
  Load("Level", StackLevel(4, 0.5f));
  const auto& cages = CageCollector::Cages();
  ASSERT_EQ(cages.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("cage " + std::to_string(i));
    CagePhysics& cage = Cage(i);
    // Cages arrive in the order of the level text, so list entry i has to be the object named with
    // i.
    EXPECT_EQ(cages[static_cast<size_t>(i)].Get(), &cage.GetSceneObject());
    EXPECT_TRUE(cage.IsSimulating());
    engine::Transform* below = i == 0 ? &Base() : &Cage(i - 1).GetTransform();
    EXPECT_EQ(cage.PreviousBox(), below);
    EXPECT_EQ(cage.XLerpBase(), CagePhysics::BaseRateFor(i));
    EXPECT_EQ(cage.CurrentZlerp(), CagePhysics::BaseRateFor(i));
  }
  Step(3);
  // Each cage sits one cage height above the box below it, straight over the base.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("cage " + std::to_string(i));
    const Vec3 p = Cage(i).GetTransform().Position();
    EXPECT_NEAR(p.x, 0.0f, 1e-5f);
    // For cage 0 this is 1.5 + 0.5 = 2, for cage 3 it is 3.5.
    EXPECT_NEAR(p.y, 1.5f + 0.5f * static_cast<float>(i + 1), 1e-5f);
    EXPECT_NEAR(p.z, 0.0f, 1e-5f);
    // Exact equality holds because the first four places have t = 1 and land on their target
    // instead of easing toward it.
    EXPECT_EQ(p, Cage(i).TargetMoveTo());
  }
}

TEST_F(CageStackTest, EachCageFollowsTheBoxBelowAtTheRateOfItsPlace) {
  // Forty cages reach past place 35, so full, partial, zero and negative rates are all covered.
  const int count = 40;
  Load("Level", StackLevel(count, 0.25f));
  Step(5);
  // The cart drives sideways and forward under its own velocity through real physics steps.
  Cart().SetVelocity(Vec3(3.0f, 0.0f, 1.5f));
  // Thirty steps of 0.02 s at 3 units per second take the cart about 1.8 along x; the 1.7 limit
  // below rests on this.
  for (int step = 0; step < 30; ++step) {
    // Old positions are kept because each expected position is an interpolation from where the
    // cage stood before the step.
    std::vector<Vec3> before;
    for (int i = 0; i < count; ++i) before.push_back(Cage(i).GetTransform().Position());
    const Vec3 baseBefore = Base().Position();
    Step();
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE("step " + std::to_string(step) + ", cage " + std::to_string(i));
      // Place 11 closes 0.96 of its gap per step, place 30 only 0.2.
      const float t = std::clamp(CagePhysics::BaseRateFor(i) * 0.02f, 0.0f, 1.0f);
      // The cages step in stack order, so each one reads the box below where that box was just
      // put; the bottom one reads the base before the physics engine moves the cart.
      const Vec3 below = i == 0 ? baseBefore : Cage(i - 1).GetTransform().Position();
      const Vec3 now = Cage(i).GetTransform().Position();
      EXPECT_NEAR(now.x, before[i].x + (below.x - before[i].x) * t, 1e-4f);
      EXPECT_NEAR(now.z, before[i].z + (below.z - before[i].z) * t, 1e-4f);
      // Height never lags.
      EXPECT_NEAR(now.y, below.y + 0.25f, 1e-5f);
    }
  }
  // The cart went on; the lower cages came with it, the top ones (rates 0 and below) stayed.
  EXPECT_GT(Base().Position().x, 1.7f);
  for (int i = 0; i <= 10; ++i) {
    // These cages have t = 1 but copy the base as it was before the cart moved, so they trail by
    // one step: 3 * 0.02 = 0.06, just inside the tolerance.
    EXPECT_NEAR(Cage(i).GetTransform().Position().x, Base().Position().x, 0.07f) << "cage " << i;
  }
  EXPECT_LT(Cage(30).GetTransform().Position().x, Cage(20).GetTransform().Position().x);
  for (int i = 35; i < count; ++i) {
    // Cage 35 began at z 105 and cannot follow at rate 0, so a z of exactly 0 also shows that
    // joining the stack puts a cage over the base outright.
    EXPECT_EQ(Cage(i).GetTransform().Position().x, 0.0f) << "cage " << i;
    EXPECT_EQ(Cage(i).GetTransform().Position().z, 0.0f) << "cage " << i;
  }
}

TEST_F(CageStackTest, CagesCopyTheRotationOfTheBoxBelow) {
  Load("Level", StackLevel(6, 1.0f));
  Cart().SetAngularVelocity(Vec3(0.0f, 2.0f, 0.0f));
  // At 2 radians per second, 19 steps give about 0.76 radians, or 43 degrees without damping,
  // which leaves room above the 30 checked below.
  Step(19);
  const engine::Quat baseBefore = Base().Rotation();
  Step();
  // The cart has turned by now; a 0.02 s step copies the rotation outright.
  EXPECT_GT(engine::math::EulerAngles(baseBefore).y, 30.0f);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("cage " + std::to_string(i));
    const engine::Quat below = i == 0 ? baseBefore : Cage(i - 1).GetTransform().Rotation();
    // A quaternion and its negative describe the same rotation, hence the absolute value; a dot
    // product near 1 means the two agree.
    EXPECT_GT(std::fabs(glm::dot(Cage(i).GetTransform().Rotation(), below)), 0.99999f);
  }
}

TEST_F(CageStackTest, HeightComesFromTheLocalScaleNotTheEditorValue) {
  // The _height values 5 and 7 are decoys. With the scales, cage 0 sits at 2 + 2 = 4 and cage 1 at
  // 4 + 0.5 = 4.5; using _height would put cage 0 at 7.
  scenes.texts["Level"] = R"({"objects": [
    {"name": "Base", "id": "base", "position": [1, 2, 3]},
    {"name": "Collector", "components": [{"type": "CageCollector", "_root": "base"}]},
    {"name": "Cage0", "scale": [1, 2, 1], "components": [{"type": "CagePhysics", "_height": 5}]},
    {"name": "Cage1", "scale": [1, 0.5, 1], "components": [{"type": "CagePhysics", "_height": 7}]}
  ]})";
  ASSERT_TRUE(engine::SceneManager::LoadScene("Level"));
  Step(2);
  EXPECT_EQ(Cage(0).Height(), 2.0f);
  EXPECT_EQ(Cage(1).Height(), 0.5f);
  EXPECT_NEAR(Cage(0).GetTransform().Position().y, 4.0f, 1e-5f);
  EXPECT_NEAR(Cage(1).GetTransform().Position().y, 4.5f, 1e-5f);
}

TEST_F(CageStackTest, ASecondLevelStartsAFreshStack) {
  Load("Level1", StackLevel(3, 1.0f, "Old"));
  ASSERT_EQ(CageCollector::Cages().size(), 3u);
  Load("Level2", StackLevel(2, 1.0f, "New"));
  const auto& cages = CageCollector::Cages();
  ASSERT_EQ(cages.size(), 2u);
  EXPECT_EQ(cages[0].Get(), &Cage(0, "New").GetSceneObject());
  EXPECT_EQ(Cage(0, "New").PreviousBox(), &Base());
  // The rate of place 0 shows that counting began again. Had the three old cages still counted,
  // this one would be at place 3 with a rate of 64.
  EXPECT_EQ(Cage(0, "New").XLerpBase(), 100000.0f);
  EXPECT_EQ(Cage(1, "New").XLerpBase(), 68.0f);
  Step(2);
  EXPECT_NEAR(Cage(1, "New").GetTransform().Position().y, 3.5f, 1e-5f);
}

TEST_F(CageStackTest, ACageArrivingAfterADestroyedOneRestsOnTheLastLiveCage) {
  Load("Level", StackLevel(3, 1.0f));
  engine::Destroy(&Cage(2).GetSceneObject());
  // The step lets the destruction take effect before the new cage arrives.
  Step();
  SceneObject* late = engine.CreateObject("Late");
  late->GetTransform().SetLocalScale(Vec3(1.0f, 1.0f, 1.0f));
  auto* cage = late->AddComponent<CagePhysics>();
  Step();
  const auto& cages = CageCollector::Cages();
  ASSERT_EQ(cages.size(), 3u);
  EXPECT_EQ(cages[2].Get(), late);
  EXPECT_EQ(cage->PreviousBox(), &Cage(1).GetTransform());
  // The dead entry no longer takes up a place, so the late cage gets index 2: 70 - 2 * 2 = 66. Its
  // height below follows from this too, 1.5 + 3 * 1 = 4.5.
  EXPECT_EQ(cage->XLerpBase(), 66.0f);
  Step();
  EXPECT_NEAR(late->GetTransform().Position().y, 4.5f, 1e-5f);
}

TEST_F(CageStackTest, MisuseIsReportedAndChangesNothing) {
  engine::LogCapture log;
  // A cage in a world without a collector stays idle where it is.
  SceneObject* lonely = engine.CreateObject("Lonely");
  lonely->GetTransform().SetPosition(Vec3(4.0f, 0.0f, 0.0f));
  auto* idle = lonely->AddComponent<CagePhysics>();
  Step(3);
  EXPECT_FALSE(idle->IsSimulating());
  EXPECT_EQ(lonely->GetTransform().Position(), Vec3(4.0f, 0.0f, 0.0f));
  auto errors = log.Texts(engine::Log::Level::Error);
  // One error after three steps: the idle cage reports once, not on every frame. The capture keeps
  // adding up, so the later sizes of 2 and 3 include this entry.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("no CageCollector"), std::string::npos) << errors[0];

  // An object without CagePhysics is refused.
  SceneObject* holder = engine.CreateObject("Holder");
  auto* collector = holder->AddComponent<CageCollector>();
  SceneObject* crate = engine.CreateObject("Crate");
  collector->AddCage(*crate);
  EXPECT_TRUE(CageCollector::Cages().empty());
  errors = log.Texts(engine::Log::Level::Error);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[1].find("'Crate' has no CagePhysics"), std::string::npos) << errors[1];

  // Without a base point the bottom cage stays idle on x and z but is listed.
  collector->AddCage(*lonely);
  ASSERT_EQ(CageCollector::Cages().size(), 1u);
  Step();
  EXPECT_EQ(lonely->GetTransform().Position(), Vec3(4.0f, 0.0f, 0.0f));
  // A cage handed in twice is not stacked on itself.
  collector->AddCage(*lonely);
  EXPECT_EQ(CageCollector::Cages().size(), 1u);
  errors = log.Texts(engine::Log::Level::Error);
  // Only the repeated AddCage added an error; stacking without a base point logged none.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[2].find("'Lonely' is stacked already"), std::string::npos) << errors[2];
}

}  // namespace
