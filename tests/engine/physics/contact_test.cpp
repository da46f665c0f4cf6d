/*
 * Drops boxes and spheres onto static ground and checks, through an EventRecorder on the objects,
 * who was told about a contact, how often and with what geometry. The scenes come from the
 * PhysicsFixture helpers, and Step then advances time in fixed 0.02 s steps. The ground boxes are
 * centred at y = -0.5 and 1 unit high, so their top face is at y = 0 and a resting body's height
 * is half its own. Whether two layers meet depends on the current project: the fixture's own, or
 * in the last test the one loaded from the assets folder.
 */
#include "physics_fixture.h"

#include <cstdlib>
#include <string>

namespace physics_test {
namespace {

using ContactTest = PhysicsFixture;

// The crate's bottom starts at 1.5, so it lands after about 0.55 s with roughly 5 units/s of
// downward speed. The 3 s simulated here leave time to settle, and a count of exactly one shows
// that lasting contact doesn't repeat the event.
TEST_F(ContactTest, FallingBoxReportsOneContactEnterToBothSides) {
  auto* ground = StaticBox("Ground", Vec3(0.0f, -0.5f, 0.0f), Vec3(10.0f, 1.0f, 10.0f), 8);
  auto* onGround = ground->GetSceneObject().AddComponent<EventRecorder>();
  Rigidbody* crate = DynamicBox("Crate", Vec3(0.0f, 2.0f, 0.0f), Vec3(1.0f));
  auto* onCrate = crate->GetSceneObject().AddComponent<EventRecorder>();
  Step(150);

  // These counts must hold before First is dereferenced and front is read below, hence ASSERT and
  // not EXPECT.
  ASSERT_EQ(onCrate->Count("contact"), 1);
  ASSERT_EQ(onGround->Count("contact"), 1);
  EXPECT_EQ(onCrate->First("contact")->other, "Ground");
  EXPECT_EQ(onGround->First("contact")->other, "Crate");
  EXPECT_EQ(onCrate->First("contact")->step, onGround->First("contact")->step);

  const Collision& seenByCrate = onCrate->collisions.front();
  EXPECT_EQ(seenByCrate.collider.Get(), ground);
  // The ground has no Rigidbody, so the crate's report names only a collider; the ground's report
  // further down names the crate's body.
  EXPECT_EQ(seenByCrate.rigidbody, nullptr);
  ASSERT_FALSE(seenByCrate.contacts.empty());
  // The normal points from the ground up toward the crate; the crate was falling.
  EXPECT_GT(seenByCrate.normal.y, 0.99f);
  EXPECT_LT(seenByCrate.relativeVelocity.y, -1.0f);
  for (const ContactPoint& point : seenByCrate.contacts) {
    EXPECT_NEAR(point.point.y, 0.0f, 0.05f);
    // Zero or negative separation means that the surfaces touch or overlap.
    EXPECT_LE(point.separation, 0.0f);
  }
  // Each side gets the collision from its own point of view, so the normal and the relative
  // velocity change sign here.
  const Collision& seenByGround = onGround->collisions.front();
  EXPECT_EQ(seenByGround.rigidbody.Get(), crate);
  EXPECT_LT(seenByGround.normal.y, -0.99f);
  EXPECT_GT(seenByGround.relativeVelocity.y, 1.0f);

  // It came to rest on top of the ground.
  EXPECT_NEAR(crate->Position().y, 0.5f, 0.02f);
}

// The fixture switches off collisions between layers 15 and 8, while 9 still meets 8. In 2 s of
// free fall the spark drops almost 20 units, far past the -5 limit. The stone, 2 units to the
// side, stops with its centre one radius above the ground.
TEST_F(ContactTest, LayersThatDoNotCollidePassThrough) {
  StaticBox("Ground", Vec3(0.0f, -0.5f, 0.0f), Vec3(10.0f, 1.0f, 10.0f), 8);
  Rigidbody* spark = DynamicSphere("Spark", Vec3(0.0f, 1.0f, 0.0f), 0.2f, true, 15);
  Rigidbody* stone = DynamicSphere("Stone", Vec3(2.0f, 1.0f, 0.0f), 0.2f, true, 9);
  auto* onSpark = spark->GetSceneObject().AddComponent<EventRecorder>();
  Step(100);
  EXPECT_LT(spark->Position().y, -5.0f);
  EXPECT_NEAR(stone->Position().y, 0.2f, 0.05f);
  EXPECT_EQ(onSpark->Count("contact"), 0);
}

// The matrix stays as the fixture set it; what changes is the stone's layer, from 9 to 15, while
// it already lies on the ground. An existing contact must not keep holding it up.
TEST_F(ContactTest, ChangingTheMatrixAfterwardsTakesEffectWhenTheLayerChanges) {
  StaticBox("Ground", Vec3(0.0f, -0.5f, 0.0f), Vec3(10.0f, 1.0f, 10.0f), 8);
  Rigidbody* stone = DynamicSphere("Stone", Vec3(0.0f, 0.2f, 0.0f), 0.2f, true, 9);
  Step(20);
  EXPECT_NEAR(stone->Position().y, 0.2f, 0.05f);
  // Moved onto a layer that ignores the ground, it falls through.
  stone->GetSceneObject().SetLayer(15);
  // Waking it keeps the result independent of whether the stone has fallen asleep, since a
  // sleeping body would stay where it is.
  stone->WakeUp();
  Step(50);
  EXPECT_LT(stone->Position().y, -1.0f);
}

TEST_F(ContactTest, StackedPartsOfOneBodyDoNotTouchEachOther) {
  SceneObject* car = Object("Car", Vec3(0.0f, 3.0f, 0.0f));
  car->AddComponent<BoxCollider>()->SetSize(Vec3(2.0f, 0.5f, 1.0f));
  auto* cab = car->AddComponent<BoxCollider>();
  cab->SetSize(Vec3(1.0f, 0.5f, 1.0f));
  // The lower box reaches up to 0.25 and the cab starts at 0.45 - 0.25 = 0.2, so the two overlap
  // by 0.05 on purpose. If parts of one body collided, that overlap would add a contact event or
  // push the car around.
  cab->SetCenter(Vec3(0.0f, 0.45f, 0.0f));
  auto* body = car->AddComponent<Rigidbody>();
  auto* events = car->AddComponent<EventRecorder>();
  StaticBox("Ground", Vec3(0.0f, -0.5f, 0.0f), Vec3(10.0f, 1.0f, 10.0f), 8);
  Step(150);
  EXPECT_EQ(events->Count("contact"), 1);
  EXPECT_EQ(events->First("contact")->other, "Ground");
  // The lower part rests on the ground: its bottom face is at 0.
  EXPECT_NEAR(body->Position().y, 0.25f, 0.03f);
}

TEST_F(ContactTest, ContactEnterComesAgainAfterSeparating) {
  StaticBox("Ground", Vec3(0.0f, -0.5f, 0.0f), Vec3(10.0f, 1.0f, 10.0f), 8);
  // Radius and height are both 0.5, so the ball touches the ground from the start and the first
  // event needs no fall.
  Rigidbody* ball = DynamicSphere("Ball", Vec3(0.0f, 0.5f, 0.0f), 0.5f);
  auto* events = ball->GetSceneObject().AddComponent<EventRecorder>();
  Step(10);
  ASSERT_EQ(events->Count("contact"), 1);
  // Thrown up at 6 units/s, the ball is back after 2 * 6 / 9.81 = 1.2 s, well within the 3 s that
  // follow.
  ball->SetVelocity(Vec3(0.0f, 6.0f, 0.0f));
  Step(150);
  EXPECT_EQ(events->Count("contact"), 2);
}

}  // namespace
}  // namespace physics_test

namespace physics_test {
namespace {

TEST_F(ContactTest, TheProjectsCollisionMatrixDecides) {
  const char* assets = std::getenv("CARGOROAD_ASSETS");
  // Has to stop the test here, because building a std::string from a null pointer is undefined.
  ASSERT_NE(assets, nullptr) << "CTest sets CARGOROAD_ASSETS";
  auto project = data::Project::LoadFile(std::string(assets) + "/project.json");
  ASSERT_TRUE(project.Ok()) << project.Error();
  // Replaces the fixture's project before any collider is created; the fixture's destructor puts
  // an empty one in its place afterwards.
  data::Project::SetCurrent(project.Value());
  const data::Project& p = data::Project::Current();
  int ground = p.NameToLayer("Ground");
  int effects = p.NameToLayer("Effects");
  int box = p.NameToLayer("Box");
  ASSERT_GE(ground, 0);
  ASSERT_GE(effects, 0);
  ASSERT_GE(box, 0);
  // Checks the loaded data first, so that a changed matrix fails here and not as a puzzling
  // position after the simulation.
  ASSERT_FALSE(p.LayersCollide(effects, ground));
  ASSERT_TRUE(p.LayersCollide(box, ground));

  StaticBox("Ground", Vec3(0.0f, -0.5f, 0.0f), Vec3(10.0f, 1.0f, 10.0f), ground);
  Rigidbody* confetti = DynamicSphere("Confetti", Vec3(0.0f, 1.0f, 0.0f), 0.1f, true, effects);
  Rigidbody* cargo = DynamicBox("Cargo", Vec3(2.0f, 1.0f, 0.0f), Vec3(0.5f), true, box);
  Step(100);
  EXPECT_LT(confetti->Position().y, -5.0f);
  EXPECT_NEAR(cargo->Position().y, 0.25f, 0.03f);
}

}  // namespace
}  // namespace physics_test
