/*
 * Checks the secondary driving components, the trunk part, the wobbling body, the key-driven cube
 * and the ray creator, on a real engine with physics. The fixture is its own scene source: a test
 * stores JSON under a name in texts, and Load has the scene manager fetch it back through HasScene
 * and Build. Other tests create their objects in code through the harness. Time passes only when a
 * test calls engine.Frame, directly or through Load and Steps, so moves made between two frames
 * are seen together by the next one.
 */
#include "engine/core/input.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/data/scene_files.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "game/driving/body.h"
#include "game/driving/ray_creator.h"
#include "game/driving/tap_body_components.h"
#include "game/driving/testing_cubes.h"
#include "game/driving/trunk_part.h"
#include "support/engine_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using engine::Quat;
using engine::SceneObject;
using engine::Transform;
using engine::Vec3;

// One frame of this length runs one physics step. The expected numbers rest on it: 50 frames make
// a second, and 5 units per second make 0.1 units a step.
constexpr double kStep = 0.02;

void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The angle between two rotations, in degrees.
float AngleBetween(const Quat& a, const Quat& b) {
  // A quaternion and its negative are the same rotation, hence fabs. Rounding can push the dot
  // product just past 1, where acos gives NaN, hence min. The dot is the cosine of half the angle:
  // for 10 degrees it is about 0.9962, acos gives 5 degrees, and doubling restores 10.
  const float d = std::min(1.0f, std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))));
  return glm::degrees(2.0f * std::acos(d));
}

// Scenes given as JSON text, built by the real scene-file loader, with real Bullet physics.
class BodiesTest : public ::testing::Test, public engine::SceneSource {
 protected:
  // Scene texts name components by type, so the types are registered before a test can load a
  // scene.
  BodiesTest() {
    engine::physics::RegisterPhysicsComponents();
    game::RegisterTapAndBodyComponents();
    engine::physics::Install(engine.Get());
    engine.SetSceneSource(this);
  }
  bool HasScene(const std::string& name) const override { return texts.count(name) > 0; }
  // The name with .json added labels the text in the loader's errors. A name without a text makes
  // at() throw, so HasScene has to be asked first.
  std::optional<std::string> Build(const std::string& name, engine::Scene& scene) override {
    return files.BuildFromText(name + ".json", texts.at(name), scene);
  }
  // LoadScene only requests the load, and the frame after it completes it, so one step of kStep
  // has already run when a test goes on. A failed ASSERT leaves only this function, not the test
  // that called it.
  void Load(const std::string& name) {
    ASSERT_TRUE(engine::SceneManager::LoadScene(name));
    engine.Frame(kStep);
    ASSERT_TRUE(engine::SceneManager::GetSceneByName(name).isLoaded) << name;
  }
  // ASSERT macros cannot be used in a function that returns a value, so a missing object is
  // recorded by EXPECT and the throw then ends the test before a null pointer is used.
  SceneObject& Get(const std::string& name) {
    SceneObject* object = engine.Find(name);
    EXPECT_NE(object, nullptr) << name;
    if (object == nullptr) throw std::runtime_error("no object " + name);
    return *object;
  }
  void Steps(int count) {
    for (int i = 0; i < count; ++i) engine.Frame(kStep);
  }

  testing_support::EngineHarness engine;
  std::map<std::string, std::string> texts;
  engine::data::SceneFiles files{"assets"};
};

// The wall reaches to about x = 1.0 and the crate begins at x = 2.2, so they are apart until the
// car carries the wall along x. There is no floor, so gravity is off for each body. LoosePart
// names no car and stands well away from the others.
constexpr const char* kTrunkScene = R"({"objects": [
  {"name": "Car", "id": "car", "position": [0, 0.5, 0]},
  {"name": "TrunkWall", "position": [0, 0.5, -2], "rotation": [0, 10, 0],
   "components": [
     {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
     {"type": "BoxCollider", "size": [2, 1, 0.2]},
     {"type": "TrunkPart", "_carTransform": {"ref": "car"}}]},
  {"name": "Crate", "position": [2.5, 0.5, -2],
   "components": [
     {"type": "Rigidbody", "useGravity": false, "mass": 1},
     {"type": "SphereCollider", "radius": 0.3}]},
  {"name": "LoosePart", "position": [5, 2, 5],
   "components": [
     {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
     {"type": "BoxCollider", "size": [1, 1, 1]},
     {"type": "TrunkPart"}]}
]})";

TEST_F(BodiesTest, TrunkPartLeavesAnAnchorAtItsPoseUnderTheCar) {
  texts["Trunk"] = kTrunkScene;
  Load("Trunk");
  SceneObject& car = Get("Car");
  SceneObject& wall = Get("TrunkWall");
  auto* part = wall.GetComponent<game::TrunkPart>();
  ASSERT_NE(part->Target(), nullptr);
  SceneObject& anchor = *part->Target();
  EXPECT_EQ(anchor.Name(), "TrunkWall target");
  EXPECT_EQ(anchor.GetTransform().Parent(), &car.GetTransform());
  // The anchor is a child of the car but keeps the wall's world pose. With the car at (0, 0.5, 0)
  // that makes its local position (0, 0, -2).
  ExpectNear(anchor.GetTransform().Position(), {0, 0.5f, -2}, 1e-5f);
  EXPECT_LT(AngleBetween(anchor.GetTransform().Rotation(), engine::math::Euler({0, 10, 0})), 0.01f);
  EXPECT_EQ(engine.Find("TrunkWall target"), &anchor);
}

TEST_F(BodiesTest, TrunkPartRidesWithTheCarAndPushesWhatItMeets) {
  texts["Trunk"] = kTrunkScene;
  Load("Trunk");
  Transform& car = Get("Car").GetTransform();
  Transform& wall = Get("TrunkWall").GetTransform();
  // Taken before the drive, while the scene's poses still hold. The offset is (0, 0, -2), so with
  // the car at x = 6 and turned 45 degrees the wall belongs near (4.59, 0.5, -1.41).
  const Vec3 localOffset = car.InverseTransformPoint(wall.Position());
  const Vec3 crateStart = Get("Crate").GetTransform().Position();

  // The car drives 6 units along x in 3 seconds while turning 45 degrees.
  for (int i = 1; i <= 150; ++i) {
    // Each pose is worked out from i instead of added up, so no rounding gathers and the last one
    // is exactly 6 units and 45 degrees. It is set before the frame so that this frame's step
    // already follows it.
    car.SetPosition(Vec3(6.0f * i / 150.0f, 0.5f, 0.0f));
    car.SetRotation(engine::math::Euler({0.0f, 45.0f * i / 150.0f, 0.0f}));
    engine.Frame(kStep);
  }
  ExpectNear(wall.Position(), car.TransformPoint(localOffset), 1e-3f);
  // The wall's own 10 degrees and the car's 45 are both about y, so they add up to 55.
  EXPECT_LT(AngleBetween(wall.Rotation(), engine::math::Euler({0, 55, 0})), 0.05f);
  auto* body = Get("TrunkWall").GetComponent<engine::Rigidbody>();
  ExpectNear(body->Position(), wall.Position(), 1e-4f);
  // The crate stood in the wall's way and was pushed along x.
  EXPECT_GT(Get("Crate").GetTransform().Position().x, crateStart.x + 1.0f);
}

TEST_F(BodiesTest, TrunkPartWithoutACarHoldsItsFirstPose) {
  texts["Trunk"] = kTrunkScene;
  Load("Trunk");
  SceneObject& loose = Get("LoosePart");
  SceneObject* anchor = loose.GetComponent<game::TrunkPart>()->Target();
  ASSERT_NE(anchor, nullptr);
  // Without a parent nothing carries the anchor along, so it marks the fixed world pose that the
  // part returns to.
  EXPECT_EQ(anchor->GetTransform().Parent(), nullptr);
  EXPECT_EQ(anchor->Name(), "LoosePart target");
  // Knocked away by a teleport, the part goes back to where it began on the next step.
  loose.GetTransform().SetPosition({-3, 7, 1});
  Steps(2);
  ExpectNear(loose.GetTransform().Position(), {5, 2, 5}, 1e-4f);
}

// A wobbling body built in code: the component sits on "Wobbler", whose children are the root
// point, the trailing point and the part that tilts.
struct Wobbler {
  SceneObject* object;
  Transform* root;
  Transform* top;
  Transform* part;
  game::body* wobble;
};

Wobbler MakeWobbler(testing_support::EngineHarness& engine, float mass) {
  Wobbler w{};
  w.object = engine.CreateObject("Wobbler");
  // The local position is set after the parent, so it counts from the Wobbler object.
  auto child = [&](const char* name, const Vec3& local) {
    SceneObject* c = engine.CreateObject(name);
    c->GetTransform().SetParent(&w.object->GetTransform(), false);
    c->GetTransform().SetLocalPosition(local);
    return &c->GetTransform();
  };
  w.root = child("Root", {0, 0, 0});
  w.top = child("TopStabilizer", {0, 0, 0});
  w.part = child("TopPart", {0, 1, 0});
  // The component is added first and given its points and mass afterwards. No frame runs in
  // between, so all are in place when the first one does.
  w.wobble = w.object->AddComponent<game::body>();
  w.wobble->top_part = w.part;
  w.wobble->top_stabilizer = w.top;
  w.wobble->root_stabilizer = w.root;
  w.wobble->mass = mass;
  return w;
}

TEST_F(BodiesTest, WobbleFirstStepTiltsByTheLag) {
  struct Case {
    float mass;
    Vec3 jump;  // the whole body is moved by this before the step
  };
  // The cases cover a lag along z, along x and along both, with masses that change the follow rate
  // and the tilt. Earlier wobblers stay in the engine under the same names, so the checks use the
  // pointers in w and not a search by name.
  const std::vector<Case> cases = {
      {1.0f, {0, 0, 1}}, {2.0f, {0, 0, 1}}, {0.5f, {1, 0, 0}}, {1.0f, {1, 0, -2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mass " + std::to_string(c.mass));
    Wobbler w = MakeWobbler(engine, c.mass);
    // A frame of no length lets the trailing point start at the root before the jump. The whole
    // jump then counts as lag in the one step that follows.
    engine.Frame(0.0);
    ExpectNear(w.wobble->stabPOS, {0, 0, 0}, 1e-6f);
    w.object->GetTransform().SetPosition(c.jump);
    engine.Frame(kStep);  // one physics step
    // The trailing point moved k1 of the way toward the root; the lag is what is left.
    const float k1 = std::min(1.0f, 3.0f * static_cast<float>(kStep) * c.mass);
    // The trailing point is a child of the moved object and would make the full jump with it,
    // unless the component put it back in world space. For mass 1 and a jump of 1, k1 is 0.06 and
    // the point stands at 0.06.
    ExpectNear(w.top->Position(), c.jump * k1, 1e-5f);
    const Vec3 lag = c.jump * (k1 - 1.0f);
    // Lag along z pitches the part and lag along x rolls it, with the opposite sign. For mass 2
    // and a jump of 1 along z, k1 is 0.12, the lag -0.88 and the pitch -10.56 degrees.
    const Quat expected =
        engine::math::Euler({lag.z * 6.0f * c.mass, 0.0f, lag.x * -6.0f * c.mass});
    EXPECT_LT(AngleBetween(w.part->LocalRotation(), expected), 0.01f);
    // Guards against a part that never tilts. The smallest expected tilt, for mass 0.5, is 2.91
    // degrees.
    EXPECT_GT(AngleBetween(w.part->LocalRotation(), engine::math::Identity()), 0.5f);
  }
}

TEST_F(BodiesTest, WobbleSettlesOnARestingRoot) {
  Wobbler w = MakeWobbler(engine, 1.0f);
  engine.Frame(0.0);
  w.object->GetTransform().SetPosition({0.5f, 0, 1.5f});
  Steps(1000);  // 20 seconds
  ExpectNear(w.top->Position(), w.root->Position(), 1e-3f);
  EXPECT_LT(AngleBetween(w.part->LocalRotation(), engine::math::Identity()), 0.05f);
  // A velocity near zero shows that the point has come to rest and is not just passing the root.
  ExpectNear(w.wobble->stabVEL, {0, 0, 0}, 1e-3f);
}

TEST_F(BodiesTest, WobbleWithMassZeroNeverMovesOrTilts) {
  Wobbler w = MakeWobbler(engine, 0.0f);
  engine.Frame(0.0);
  w.object->GetTransform().SetPosition({2, 0, 3});
  Steps(100);
  // Follow rate and tilt both scale with the mass. At zero the point stays at the world origin
  // although its parent has moved to (2, 0, 3).
  ExpectNear(w.top->Position(), {0, 0, 0}, 1e-6f);
  EXPECT_LT(AngleBetween(w.part->LocalRotation(), engine::math::Identity()), 1e-3f);
}

TEST_F(BodiesTest, WobbleRestartsItsTrailingPointWhenEnabledAgain) {
  Wobbler w = MakeWobbler(engine, 1.0f);
  engine.Frame(0.0);
  w.wobble->SetEnabled(false);
  w.object->GetTransform().SetPosition({4, 0, 4});
  // No frame runs after this, so enabling must itself move stabPOS to the root. Otherwise it would
  // still hold the origin and the body would start with a large lag.
  w.wobble->SetEnabled(true);
  ExpectNear(w.wobble->stabPOS, {4, 0, 4}, 1e-6f);
}

TEST_F(BodiesTest, WobbleReadsItsPointsAndMassFromTheSceneFile) {
  // References go by id and not by name, as "part" is the object Head, and they point to children
  // that come later in the text.
  texts["Wobble"] = R"({"objects": [
    {"name": "Rider", "position": [0, 0, 0],
     "components": [{"type": "body", "mass": 2, "top_part": {"ref": "part"},
                     "top_stabilizer": {"ref": "top"}, "root_stabilizer": {"ref": "root"}}],
     "children": [
       {"name": "Root", "id": "root"},
       {"name": "Top", "id": "top"},
       {"name": "Head", "id": "part", "position": [0, 1, 0]}]}
  ]})";
  Load("Wobble");
  SceneObject& rider = Get("Rider");
  auto* wobble = rider.GetComponent<game::body>();
  ASSERT_NE(wobble, nullptr);
  EXPECT_FLOAT_EQ(wobble->mass, 2.0f);
  EXPECT_EQ(wobble->top_part.Get(), &Get("Head").GetTransform());
  EXPECT_EQ(wobble->top_stabilizer.Get(), &Get("Top").GetTransform());
  EXPECT_EQ(wobble->root_stabilizer.Get(), &Get("Root").GetTransform());
  // Moving the rider forward leaves the trailing point behind: the head pitches, then settles.
  rider.GetTransform().SetPosition({0, 0, 1});
  Steps(1);
  // With mass 2 and a jump of 1 the pitch is about 10.6 degrees, far above this bound.
  EXPECT_GT(AngleBetween(Get("Head").GetTransform().LocalRotation(), engine::math::Identity()),
            1.0f);
  Steps(1000);
  EXPECT_LT(AngleBetween(Get("Head").GetTransform().LocalRotation(), engine::math::Identity()),
            0.05f);
}

TEST_F(BodiesTest, TestingCubeMovesFiveUnitsPerSecondWhileUpIsHeld) {
  texts["Cubes"] = R"({"objects": [
    {"name": "Cube", "position": [1, 0, 2],
     "components": [{"type": "Rigidbody", "useGravity": false},
                    {"type": "BoxCollider"}, {"type": "TestingCubes"}]}
  ]})";
  Load("Cubes");
  SceneObject& cube = Get("Cube");
  auto* cubes = cube.GetComponent<game::TestingCubes>();
  Steps(5);
  // Without a key the cube must not drift, so the distance checked below comes from the held key
  // alone.
  ExpectNear(cube.GetTransform().Position(), {1, 0, 2}, 1e-5f);
  EXPECT_FALSE(cubes->IsGoing());

  engine::Input::Feed({engine::InputEvent::Type::KeyDown, {}, engine::Key::UpArrow});
  Steps(50);  // one second held
  EXPECT_TRUE(cubes->IsGoing());
  engine::Input::Feed({engine::InputEvent::Type::KeyUp, {}, engine::Key::UpArrow});
  // The first of these frames still steps with the key held and completes the 50 steps. The other
  // 19 show that the cube then stays put.
  Steps(20);
  EXPECT_FALSE(cubes->IsGoing());
  // A key read in a frame drives the physics steps of the next one: 50 steps of 0.1 units.
  ExpectNear(cube.GetTransform().Position(), {1, 0, 7}, 1e-3f);
}

TEST_F(BodiesTest, RayCreatorMakesNormalisedRaysAndRemovesItself) {
  SceneObject* object = engine.CreateObject("Eye");
  object->GetTransform().SetPosition({1, 2, 3});
  auto* creator = object->AddComponent<game::RayCreator>();
  struct Case {
    Vec3 dir;
    Vec3 expected;
  };
  // A zero direction must stay zero, since dividing by its length would give NaN. The last case
  // has length 5, so (3, 0, -4) becomes (0.6, 0, -0.8).
  const std::vector<Case> cases = {
      {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 5}, {0, 0, 1}}, {{3, 0, -4}, {0.6f, 0, -0.8f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dir.x) + "," + std::to_string(c.dir.z));
    creator->SetDirection(c.dir);
    const game::Ray ray = static_cast<game::IRayCreator&>(*creator).CreateRay();
    ExpectNear(ray.origin, {1, 2, 3}, 1e-6f);
    ExpectNear(ray.direction, c.expected, 1e-6f);
  }
  // The reference turns false once the component is gone, while the plain pointer must not be used
  // after that frame.
  engine::Ref<game::RayCreator> ref = creator;
  creator->Suicide();
  EXPECT_TRUE(ref);  // goes at the end of the frame
  engine.Frame(kStep);
  EXPECT_FALSE(ref);
  // Only the component is removed; its object stays.
  EXPECT_EQ(engine.Find("Eye"), object);
}

}  // namespace

namespace {

TEST_F(BodiesTest, RayCreatorDirectionComesFromTheSceneFile) {
  texts["Rays"] = R"({"objects": [
    {"name": "Eye", "position": [0, 1, 0], "rotation": [0, 90, 0],
     "components": [{"type": "RayCreator", "_dir": [0, 0, 2]}]}
  ]})";
  Load("Rays");
  auto* creator = Get("Eye").GetComponent<game::RayCreator>();
  ASSERT_NE(creator, nullptr);
  // The direction is a world direction: the object's own turn does not change it.
  const game::Ray ray = creator->CreateRay();
  ExpectNear(ray.origin, {0, 1, 0}, 1e-6f);
  // Turned with the object, the direction would be (1, 0, 0). The length of 2 in the file is
  // brought to 1 as well.
  ExpectNear(ray.direction, {0, 0, 1}, 1e-6f);
}

}  // namespace
