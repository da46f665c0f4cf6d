#include "physics_fixture.h"

#include "engine/base/log.h"

#include <cmath>
#include <stdexcept>

namespace physics_test {
namespace {

// The first step after which a sphere starting at x0 and moving by dx per step reaches x.
int FirstStepAtOrPast(float x0, float dx, float x) {
  return static_cast<int>(std::floor((x - x0) / dx)) + 1;
}

class TriggerTest : public PhysicsFixture {
 protected:
  // A static trigger cube of edge 1 at the origin and a sphere of radius 0.25 flying through it
  // along x at 5 units per second (0.1 per step).
  void FlyThrough() {
    trigger = StaticBox("Gate", Vec3(0.0f), Vec3(1.0f));
    trigger->SetIsTrigger(true);
    gate = trigger->GetSceneObject().AddComponent<EventRecorder>();
    ball = DynamicSphere("Ball", Vec3(x0, 0.0f, 0.0f), 0.25f, false);
    ballEvents = ball->GetSceneObject().AddComponent<EventRecorder>();
    ball->SetVelocity(Vec3(5.0f, 0.0f, 0.0f));
  }
  const float x0 = -2.03f;
  BoxCollider* trigger = nullptr;
  EventRecorder* gate = nullptr;
  Rigidbody* ball = nullptr;
  EventRecorder* ballEvents = nullptr;
};

TEST_F(TriggerTest, EnterAndLeaveComeInTheStepTheyHappen) {
  FlyThrough();
  // The sphere touches the cube once its leading edge passes -0.5 and leaves once its trailing
  // edge passes 0.5.
  int enterStep = FirstStepAtOrPast(x0, 0.1f, -0.5f - 0.25f);
  int exitStep = FirstStepAtOrPast(x0, 0.1f, 0.5f + 0.25f);
  Step(exitStep + 5);

  for (EventRecorder* recorder : {gate, ballEvents}) {
    SCOPED_TRACE(recorder->GetSceneObject().Name());
    ASSERT_EQ(recorder->Count("enter"), 1);
    ASSERT_EQ(recorder->Count("exit"), 1);
    EXPECT_EQ(recorder->First("enter")->step, static_cast<uint64_t>(enterStep));
    EXPECT_EQ(recorder->First("exit")->step, static_cast<uint64_t>(exitStep));
  }
  EXPECT_EQ(gate->First("enter")->other, "Ball");
  EXPECT_EQ(ballEvents->First("enter")->other, "Gate");
  // A trigger never pushes: the ball flew on at its speed.
  EXPECT_NEAR(ball->Velocity().x, 5.0f, 1e-4f);
  EXPECT_EQ(gate->Count("contact"), 0);
}

/// Moves a kinematic body along x by MovePosition every physics step.
struct Slider : Component {
  void FixedUpdate() override {
    auto* body = GetComponent<Rigidbody>();
    body->MovePosition(body->Position() + Vec3(0.1f, 0.0f, 0.0f));
  }
};

TEST_F(TriggerTest, EveryWayOfMovingMeetsTheExactStep) {
  // Each way moves a sphere of radius 0.25 (or the trigger itself) by 0.1 per step through a
  // cube of edge 1, so the same steps are expected every time.
  struct Case {
    const char* name;
    bool kinematic;
    bool moveTrigger;
  };
  const Case cases[] = {
      {"kinematic sphere moved by MovePosition", true, false},
      {"trigger riding on a moving body", false, true},
  };
  const float start = -2.03f;
  int enterStep = FirstStepAtOrPast(start, 0.1f, -0.75f);
  int exitStep = FirstStepAtOrPast(start, 0.1f, 0.75f);
  float z = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    z += 10.0f;
    uint64_t first = engine.FixedStepCount();
    EventRecorder* events = nullptr;
    if (c.moveTrigger) {
      // The trigger cube rides on a body moving +x past a sphere standing still at the origin:
      // the same relative motion.
      Object("Post", Vec3(0.0f, 0.0f, z))->AddComponent<SphereCollider>()->SetRadius(0.25f);
      SceneObject* cart = Object("Cart", Vec3(start, 0.0f, z));
      auto* box = cart->AddComponent<BoxCollider>();
      box->SetIsTrigger(true);
      auto* body = cart->AddComponent<Rigidbody>();
      body->SetUseGravity(false);
      body->SetVelocity(Vec3(5.0f, 0.0f, 0.0f));
      events = cart->AddComponent<EventRecorder>();
    } else {
      auto* gateBox = StaticBox("Gate", Vec3(0.0f, 0.0f, z), Vec3(1.0f));
      gateBox->SetIsTrigger(true);
      events = gateBox->GetSceneObject().AddComponent<EventRecorder>();
      Rigidbody* slider = DynamicSphere("Slider", Vec3(start, 0.0f, z), 0.25f, false);
      slider->SetIsKinematic(true);
      slider->GetSceneObject().AddComponent<Slider>();
    }
    Step(exitStep + 3);
    ASSERT_EQ(events->Count("enter"), 1);
    ASSERT_EQ(events->Count("exit"), 1);
    EXPECT_EQ(events->First("enter")->step - first, static_cast<uint64_t>(enterStep));
    EXPECT_EQ(events->First("exit")->step - first, static_cast<uint64_t>(exitStep));
  }
}

TEST_F(TriggerTest, EventsReachTheColliderObjectAndTheBodyObject) {
  // The body sits on a parent; its trigger collider on a child.
  SceneObject* carrier = Object("Carrier", Vec3(-3.0f, 0.0f, 0.0f));
  auto* body = carrier->AddComponent<Rigidbody>();
  body->SetUseGravity(false);
  SceneObject* sensor = Object("Sensor", Vec3(-3.0f, 0.0f, 0.0f));
  sensor->GetTransform().SetParent(&carrier->GetTransform());
  auto* sensorBox = sensor->AddComponent<BoxCollider>();
  sensorBox->SetSize(Vec3(0.5f));
  sensorBox->SetIsTrigger(true);
  auto* onCarrier = carrier->AddComponent<EventRecorder>();
  auto* onSensor = sensor->AddComponent<EventRecorder>();
  auto* wall = StaticBox("Wall", Vec3(0.0f), Vec3(1.0f));
  auto* onWall = wall->GetSceneObject().AddComponent<EventRecorder>();

  body->SetVelocity(Vec3(5.0f, 0.0f, 0.0f));
  Step(25);
  EXPECT_EQ(onCarrier->Count("enter"), 1);
  EXPECT_EQ(onSensor->Count("enter"), 1);
  EXPECT_EQ(onWall->Count("enter"), 1);
  ASSERT_NE(onWall->First("enter"), nullptr);
  EXPECT_EQ(onWall->First("enter")->other, "Sensor");
  EXPECT_EQ(onCarrier->First("enter")->other, "Wall");
  // The sensor rides with the body: it found the wall where the body took it.
  EXPECT_GT(carrier->GetTransform().Position().x, -1.0f);
}

TEST_F(TriggerTest, RemovedColliderLeavesWithoutALeaveEvent) {
  struct Case {
    const char* name;
    bool destroy;
    float x;
  };
  for (const Case& c : {Case{"deactivated", false, 0.0f}, Case{"destroyed", true, 50.0f}}) {
    SCOPED_TRACE(c.name);
    auto* zone = StaticBox(std::string("Zone ") + c.name, Vec3(c.x, 0.0f, 0.0f), Vec3(4.0f));
    zone->SetIsTrigger(true);
    auto* zoneEvents = zone->GetSceneObject().AddComponent<EventRecorder>();
    Rigidbody* crate = DynamicBox("Crate", Vec3(c.x, 0.0f, 0.0f), Vec3(0.5f), false);
    size_t bodies = world.BodyCount();
    size_t colliders = world.ColliderCount();
    Step();
    ASSERT_EQ(zoneEvents->Count("enter"), 1);

    SceneObject& crateObject = crate->GetSceneObject();
    if (c.destroy) {
      Destroy(&crateObject);
    } else {
      crateObject.SetActive(false);
    }
    Step(2);
    EXPECT_EQ(zoneEvents->Count("exit"), 0);
    EXPECT_EQ(world.BodyCount(), bodies - 1);
    EXPECT_EQ(world.ColliderCount(), colliders - 1);
    if (!c.destroy) {
      // Back in the world, it enters again.
      crateObject.SetActive(true);
      Step();
      EXPECT_EQ(zoneEvents->Count("enter"), 2);
      crateObject.SetActive(false);
    }
  }
}

TEST_F(TriggerTest, TwoStaticCollidersNeverReport) {
  auto* zone = StaticBox("Zone", Vec3(0.0f), Vec3(2.0f));
  zone->SetIsTrigger(true);
  auto* events = zone->GetSceneObject().AddComponent<EventRecorder>();
  StaticBox("Rock", Vec3(0.0f), Vec3(0.5f));
  Step(3);
  EXPECT_TRUE(events->events.empty());
}

TEST_F(TriggerTest, LayersThatDoNotCollideDoNotTrigger) {
  auto* zone = StaticBox("Zone", Vec3(0.0f), Vec3(2.0f), 8);
  zone->SetIsTrigger(true);
  auto* events = zone->GetSceneObject().AddComponent<EventRecorder>();
  DynamicSphere("Spark", Vec3(0.0f), 0.2f, false, 15);
  DynamicSphere("Stone", Vec3(0.3f, 0.0f, 0.0f), 0.2f, false, 9);
  Step(2);
  ASSERT_EQ(events->Count("enter"), 1);
  EXPECT_EQ(events->First("enter")->other, "Stone");
}

TEST_F(TriggerTest, TriggerMovedByItsTransformFindsWhatItNowCovers) {
  auto* zone = StaticBox("Zone", Vec3(10.0f, 0.0f, 0.0f), Vec3(1.0f));
  zone->SetIsTrigger(true);
  auto* events = zone->GetSceneObject().AddComponent<EventRecorder>();
  DynamicBox("Crate", Vec3(0.0f), Vec3(0.5f), false);
  Step(2);
  EXPECT_EQ(events->Count("enter"), 0);
  zone->GetTransform().SetPosition(Vec3(0.2f, 0.0f, 0.0f));
  Step();
  EXPECT_EQ(events->Count("enter"), 1);
  zone->GetTransform().SetPosition(Vec3(-10.0f, 0.0f, 0.0f));
  Step();
  EXPECT_EQ(events->Count("exit"), 1);
}

TEST_F(TriggerTest, HandlerThatThrowsIsLoggedAndOthersStillRun) {
  struct Thrower : Component {
    void OnTriggerEnter(Collider&) override { throw std::runtime_error("boom"); }
  };
  LogCapture log;
  auto* zone = StaticBox("Zone", Vec3(0.0f), Vec3(2.0f));
  zone->SetIsTrigger(true);
  zone->GetSceneObject().AddComponent<Thrower>();
  auto* events = zone->GetSceneObject().AddComponent<EventRecorder>();
  DynamicBox("Crate", Vec3(0.0f), Vec3(0.5f), false);
  Step();
  EXPECT_EQ(events->Count("enter"), 1);
  EXPECT_EQ(log.Count("[physics]"), 1);
  EXPECT_EQ(log.Count("OnTriggerEnter on 'Zone' threw: boom"), 1);
}

TEST_F(TriggerTest, ObjectWithTwoCollidersGetsAnEventPerCollider) {
  auto* zone = StaticBox("Zone", Vec3(0.0f), Vec3(2.0f));
  zone->SetIsTrigger(true);
  auto* events = zone->GetSceneObject().AddComponent<EventRecorder>();
  SceneObject* pair = Object("Pair", Vec3(0.0f));
  pair->AddComponent<BoxCollider>()->SetSize(Vec3(0.2f));
  auto* second = pair->AddComponent<SphereCollider>();
  second->SetRadius(0.1f);
  second->SetCenter(Vec3(0.5f, 0.0f, 0.0f));
  pair->AddComponent<Rigidbody>()->SetUseGravity(false);
  Step();
  EXPECT_EQ(events->Count("enter"), 2);
  // Moving the second part out of the zone ends only its pair.
  second->SetCenter(Vec3(3.0f, 0.0f, 0.0f));
  Step();
  EXPECT_EQ(events->Count("exit"), 1);
}

}  // namespace
}  // namespace physics_test

namespace physics_test {
namespace {

/// Deactivates whatever enters its trigger and drops a new collider in its place.
struct Swallower : Component {
  void OnTriggerEnter(Collider& other) override {
    SceneObject& object = other.GetSceneObject();
    object.SetActive(false);
    SceneObject* marker = engine::CreateObject("Marker");
    marker->GetTransform().SetPosition(object.GetTransform().Position() + Vec3(0.0f, 5.0f, 0.0f));
    marker->AddComponent<SphereCollider>();
    ++swallowed;
  }
  int swallowed = 0;
};

TEST_F(TriggerTest, HandlersMayChangeTheWorldWhileEventsAreDelivered) {
  auto* zone = StaticBox("Zone", Vec3(0.0f), Vec3(4.0f));
  zone->SetIsTrigger(true);
  auto* swallower = zone->GetSceneObject().AddComponent<Swallower>();
  Rigidbody* a = DynamicBox("A", Vec3(-1.0f, 0.0f, 0.0f), Vec3(0.5f), false);
  Rigidbody* b = DynamicBox("B", Vec3(1.0f, 0.0f, 0.0f), Vec3(0.5f), false);
  auto* onA = a->GetSceneObject().AddComponent<EventRecorder>();
  auto* onB = b->GetSceneObject().AddComponent<EventRecorder>();
  Step();
  EXPECT_EQ(swallower->swallowed, 2);
  // Which half of a pair's event comes first is not promised: a crate hears of the zone at
  // most once, and only if its half came before it was swallowed.
  EXPECT_LE(onA->Count("enter"), 1);
  EXPECT_LE(onB->Count("enter"), 1);
  EXPECT_EQ(world.BodyCount(), 0u);
  Step(3);
  EXPECT_EQ(swallower->swallowed, 2);
  EXPECT_EQ(onA->Count("exit") + onB->Count("exit"), 0);
  // The markers joined the world: rays find them.
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(-1, 20, 0), Vec3(0, -1, 0), 50.0f, hit));
  EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Marker");
}

}  // namespace
}  // namespace physics_test
