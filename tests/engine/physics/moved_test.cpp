// The world syncs only what moved and checks triggers from whichever side moved: these tests move
// things in every way the scene allows (a parent, a grandparent, a new parent, a scale, a layer,
// a teleport, a static trigger onto a resting body) and check that the world sees each move.

#include "physics_fixture.h"

#include <functional>

namespace physics_test {
namespace {

class MovedTest : public PhysicsFixture {
 protected:
  // Whether a ray straight down at x from high above hits the named object.
  std::string HitBelow(float x, uint32_t mask = Physics::kAllLayers, bool triggers = false) {
    RaycastHit hit;
    if (!Physics::Raycast(Vec3(x, 50.0f, 0.0f), Vec3(0.0f, -1.0f, 0.0f), 100.0f, hit, mask,
                          triggers)) {
      return "";
    }
    return hit.collider.Get() ? hit.collider.Get()->GetSceneObject().Name() : "?";
  }
};

// A static box three levels down a hierarchy; each case moves it by a different route after the
// world has built it, and a ray must find it where it now is, both before and after a step.
TEST_F(MovedTest, AStaticColliderFollowsEveryMoveOfItsHierarchy) {
  struct Case {
    const char* name;
    std::function<void(SceneObject& grand, SceneObject& parent, SceneObject& other)> move;
  };
  const Case cases[] = {
      {"grandparent moves",
       [](SceneObject& grand, SceneObject&, SceneObject&) {
         grand.GetTransform().SetPosition(Vec3(10.0f, 0.0f, 0.0f));
       }},
      {"parent moves",
       [](SceneObject&, SceneObject& parent, SceneObject&) {
         parent.GetTransform().SetLocalPosition(Vec3(10.0f, 0.0f, 0.0f));
       }},
      {"parent turns a half turn about z, from x = -10",
       [](SceneObject& grand, SceneObject& parent, SceneObject&) {
         grand.GetTransform().SetPosition(Vec3(-10.0f, 0.0f, 0.0f));
         parent.GetTransform().SetLocalEulerAngles(Vec3(0.0f, 0.0f, 180.0f));
         parent.GetTransform().SetLocalPosition(Vec3(20.0f, 0.0f, 0.0f));
       }},
      {"parent put under an object that stands elsewhere",
       [](SceneObject&, SceneObject& parent, SceneObject& other) {
         parent.GetTransform().SetParent(&other.GetTransform(), false);
       }},
      {"put under an object that moves afterwards",
       [](SceneObject&, SceneObject& parent, SceneObject& other) {
         other.GetTransform().SetPosition(Vec3(0.0f, 0.0f, 30.0f));
         parent.GetTransform().SetParent(&other.GetTransform(), false);
         other.GetTransform().SetPosition(Vec3(10.0f, 0.0f, 0.0f));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneObject* grand = Object("Grand", Vec3(0.0f));
    SceneObject* parent = Object("Parent", Vec3(0.0f));
    parent->GetTransform().SetParent(&grand->GetTransform(), false);
    SceneObject* other = Object("Other", Vec3(10.0f, 0.0f, 0.0f));
    BoxCollider* box = StaticBox("Box", Vec3(0.0f), Vec3(1.0f));
    box->GetTransform().SetParent(&parent->GetTransform(), false);
    Step();
    ASSERT_EQ(HitBelow(0.0f), "Box");

    c.move(*grand, *parent, *other);
    EXPECT_EQ(HitBelow(10.0f), "Box");
    EXPECT_EQ(HitBelow(0.0f), "");
    Step();
    EXPECT_EQ(HitBelow(10.0f), "Box");
    EXPECT_EQ(HitBelow(0.0f), "");
    for (SceneObject* object : {grand, other}) engine.Destroy(object);
    Step();
    EXPECT_EQ(HitBelow(10.0f), "");
  }
}

TEST_F(MovedTest, AScaledParentRebuildsTheShape) {
  SceneObject* parent = Object("Parent", Vec3(0.0f));
  BoxCollider* box = StaticBox("Box", Vec3(0.0f), Vec3(1.0f));
  box->GetTransform().SetParent(&parent->GetTransform(), false);
  Step();
  EXPECT_EQ(HitBelow(2.0f), "");
  parent->GetTransform().SetLocalScale(Vec3(6.0f, 1.0f, 1.0f));
  EXPECT_EQ(HitBelow(2.0f), "Box");
}

TEST_F(MovedTest, ALayerChangeIsSeenByTheNextQuery) {
  BoxCollider* box = StaticBox("Box", Vec3(0.0f), Vec3(1.0f), 8);
  const uint32_t ground = 1u << 8;
  Step();
  ASSERT_EQ(HitBelow(0.0f, ground), "Box");
  box->GetSceneObject().SetLayer(9);
  EXPECT_EQ(HitBelow(0.0f, ground), "");
  EXPECT_EQ(HitBelow(0.0f, 1u << 9), "Box");
}

// A resting body is put into a static trigger and out again from outside the physics (its
// transform is set): enter and exit come in the steps after each move.
TEST_F(MovedTest, ARestingBodyMovedIntoAStaticTriggerEntersAndLeaves) {
  BoxCollider* zone = StaticBox("Zone", Vec3(0.0f), Vec3(1.0f));
  zone->SetIsTrigger(true);
  auto* zoneEvents = zone->GetSceneObject().AddComponent<EventRecorder>();
  Rigidbody* ball = DynamicSphere("Ball", Vec3(5.0f, 0.0f, 0.0f), 0.25f, false);
  Step();
  ball->Sleep();
  Step();
  ASSERT_TRUE(ball->IsSleeping());
  ASSERT_EQ(zoneEvents->Count("enter"), 0);

  ball->GetTransform().SetPosition(Vec3(0.0f));
  uint64_t moved = engine.FixedStepCount();
  Step();
  ASSERT_EQ(zoneEvents->Count("enter"), 1);
  EXPECT_EQ(zoneEvents->First("enter")->step, moved + 1);
  ball->Sleep();
  Step(5);
  ASSERT_TRUE(ball->IsSleeping());
  EXPECT_EQ(zoneEvents->Count("exit"), 0) << "a resting pair stays";
  ball->GetTransform().SetPosition(Vec3(5.0f, 0.0f, 0.0f));
  Step();
  EXPECT_EQ(zoneEvents->Count("exit"), 1);
}

// The other way round: the trigger is moved onto a resting body, and a static collider is moved
// into a trigger that rides on a resting body.
TEST_F(MovedTest, AStaticTriggerOrColliderMovedOntoRestingThingsIsSeen) {
  Rigidbody* ball = DynamicSphere("Ball", Vec3(0.0f), 0.25f, false);
  auto* ballEvents = ball->GetSceneObject().AddComponent<EventRecorder>();
  SceneObject* rider = Object("Rider", Vec3(0.0f));
  rider->GetTransform().SetParent(&ball->GetTransform(), false);
  auto* riderTrigger = rider->AddComponent<SphereCollider>();
  riderTrigger->SetRadius(1.0f);
  riderTrigger->SetIsTrigger(true);
  auto* riderEvents = rider->AddComponent<EventRecorder>();
  BoxCollider* zone = StaticBox("Zone", Vec3(10.0f, 0.0f, 0.0f), Vec3(0.2f));
  zone->SetIsTrigger(true);
  BoxCollider* wall = StaticBox("Wall", Vec3(-10.0f, 0.0f, 0.0f), Vec3(0.2f));
  Step();
  ball->Sleep();
  Step();
  ASSERT_TRUE(ball->IsSleeping());

  zone->GetTransform().SetPosition(Vec3(0.0f));
  Step();
  // The zone meets the ball's sphere, and the rider's trigger, whose events the body's object
  // hears too.
  ASSERT_EQ(ballEvents->Count("enter"), 2);
  for (const auto& e : ballEvents->events) EXPECT_EQ(e.other, "Zone");

  wall->GetTransform().SetPosition(Vec3(0.6f, 0.0f, 0.0f));
  Step();
  ASSERT_EQ(riderEvents->Count("enter"), 2) << "the zone (a trigger too) and the wall";
  EXPECT_EQ(riderEvents->events.back().other, "Wall");
  EXPECT_TRUE(ball->IsSleeping()) << "nothing here woke the ball";
}

// The trigger pass looks from the triggers when they are few and from what moved when that is
// fewer: both must report the same steps. The same flight is flown twice, the second time beside
// forty more triggers.
TEST_F(MovedTest, FewOrManyTriggersReportTheSameSteps) {
  auto fly = [&](float z) {
    auto* zone = StaticBox("Zone", Vec3(0.0f, 0.0f, z), Vec3(1.0f));
    zone->SetIsTrigger(true);
    auto* events = zone->GetSceneObject().AddComponent<EventRecorder>();
    Rigidbody* ball = DynamicSphere("Ball", Vec3(-2.0f, 0.0f, z), 0.25f, false);
    ball->SetVelocity(Vec3(5.0f, 0.0f, 0.0f));
    const uint64_t start = engine.FixedStepCount();
    Step(60);
    std::vector<std::string> seen;
    for (const auto& e : events->events) {
      seen.push_back(e.kind + " " + e.other + " after " + std::to_string(e.step - start));
    }
    return seen;
  };
  const std::vector<std::string> few = fly(0.0f);
  ASSERT_EQ(few.size(), 2u);
  for (int i = 0; i < 40; ++i) {
    auto* far = Object("Far", Vec3(static_cast<float>(i) * 3.0f, 40.0f, 0.0f))
                    ->AddComponent<SphereCollider>();
    far->SetIsTrigger(true);
  }
  EXPECT_EQ(fly(100.0f), few);
}

// A world that is not synced for a long time keeps a bounded list of what moved and still sees
// every move.
TEST_F(MovedTest, ManyMovesBeforeOneSyncAreAllSeen) {
  std::vector<BoxCollider*> boxes;
  for (int i = 0; i < 20; ++i) {
    boxes.push_back(StaticBox("Box" + std::to_string(i), Vec3(0.0f, 0.0f, -100.0f), Vec3(0.5f)));
  }
  Step();
  for (int round = 0; round < 500; ++round) {
    for (int i = 0; i < 20; ++i) {
      boxes[static_cast<size_t>(i)]->GetTransform().SetPosition(
          Vec3(static_cast<float>(i) * 2.0f, 0.0f, static_cast<float>(round % 7)));
    }
  }
  for (int i = 0; i < 20; ++i) {
    boxes[static_cast<size_t>(i)]->GetTransform().SetPosition(
        Vec3(static_cast<float>(i) * 2.0f, 0.0f, 0.0f));
  }
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(HitBelow(static_cast<float>(i) * 2.0f), "Box" + std::to_string(i));
  }
}

/// Moves its object's parent away and destroys it, after the frame's physics step.
struct MoveAndGo : Component {
  void LateUpdate() override {
    Transform* parent = GetTransform().Parent();
    parent->SetPosition(Vec3(4.0f, 3.0f, 0.0f));
    Destroy(&parent->GetSceneObject());
  }
};

// A moved object that is destroyed before the world syncs leaves nothing behind.
TEST_F(MovedTest, AMovedObjectDestroyedBeforeTheSyncIsForgotten) {
  SceneObject* parent = Object("Parent", Vec3(0.0f));
  BoxCollider* box = StaticBox("Box", Vec3(0.0f), Vec3(1.0f));
  box->GetTransform().SetParent(&parent->GetTransform(), false);
  StaticBox("Other", Vec3(4.0f, 0.0f, 0.0f), Vec3(1.0f));
  Step();
  ASSERT_EQ(HitBelow(0.0f), "Box");
  box->GetSceneObject().AddComponent<MoveAndGo>();
  Step(2);
  EXPECT_EQ(HitBelow(4.0f), "Other");
  EXPECT_EQ(HitBelow(0.0f), "");
  EXPECT_EQ(world.ColliderCount(), 1u);
}

// A body below a moving body is carried along with it (its pose comes from the transforms).
TEST_F(MovedTest, AKinematicBodyBelowAFallingBodyIsCarried) {
  Rigidbody* falling = DynamicBox("Falling", Vec3(0.0f, 10.0f, 0.0f), Vec3(0.5f));
  SceneObject* carried = Object("Carried", Vec3(0.0f));
  carried->GetTransform().SetParent(&falling->GetTransform(), false);
  carried->GetTransform().SetLocalPosition(Vec3(3.0f, 0.0f, 0.0f));
  carried->AddComponent<BoxCollider>()->SetSize(Vec3(0.5f));
  carried->AddComponent<Rigidbody>()->SetIsKinematic(true);
  Step(50);
  const float y = falling->GetTransform().Position().y;
  ASSERT_LT(y, 7.0f);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(3.0f, 50.0f, 0.0f), Vec3(0.0f, -1.0f, 0.0f), 100.0f, hit));
  EXPECT_EQ(hit.collider.Get()->GetSceneObject().Name(), "Carried");
  EXPECT_NEAR(hit.point.y, y + 0.25f, 0.05f);
}

}  // namespace
}  // namespace physics_test
