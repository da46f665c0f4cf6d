/*
 * Pins down the order and number of the calls a component gets from creation to destruction, and
 * when references to it go dead. Recorder components write each call into one shared journal as
 * label and call name, and the tests compare it with an expected list after running frames of
 * chosen lengths. A frame of 0.02 s holds one physics step, a shorter one none, so the length
 * decides whether FixedUpdate appears.
 */
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "support/recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Engine;
using engine::Ref;
using engine::SceneObject;
using testing_support::Journal;
using testing_support::JournalOf;
using testing_support::Recorder;

class LifecycleTest : public ::testing::Test {
 protected:
  // The journal is shared by all tests in the process, so entries of an earlier one must be
  // cleared.
  void SetUp() override { Journal().clear(); }

  // The parent is set before the component is added, so under an inactive parent the recorder gets
  // no Awake yet. The label comes after, so under an active one Awake and OnEnable are recorded
  // with the default label "R".
  Recorder* Make(const std::string& name, SceneObject* parent = nullptr) {
    SceneObject* object = engine.CreateObject(name);
    if (parent) object->GetTransform().SetParent(&parent->GetTransform(), false);
    auto* recorder = object->AddComponent<Recorder>();
    recorder->label = name;
    return recorder;
  }

  // Each test gets a fixture of its own and with it a new, empty engine.
  Engine engine;
};

TEST_F(LifecycleTest, CallsComeInTheDocumentedOrderWithinAFrame) {
  // A component added to a running scene gets Awake and OnEnable at once, Start before its
  // first step, and FixedUpdate before Update and LateUpdate in a frame with a physics step.
  SceneObject* object = engine.CreateObject("A");
  auto* recorder = object->AddComponent<Recorder>();
  // Awake ran before the label was set, so it is recorded under the default label.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"R.Awake", "R.OnEnable"}));
  recorder->label = "A";
  Journal().clear();
  engine.Frame(0.02);
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate"}));
}

TEST_F(LifecycleTest, FirstFrameCallComesBeforeTheFirstStepCall) {
  Recorder* recorder = Make("A");
  Journal().clear();
  // At 0.02 s a step, two fit into 0.05 s and 0.01 s is left over. Start must come once, not once
  // a step.
  engine.Frame(0.05);  // two physics steps
  std::vector<std::string> expected = {"A.Start", "A.FixedUpdate", "A.FixedUpdate", "A.Update",
                                       "A.LateUpdate"};
  EXPECT_EQ(Journal(), expected);
  EXPECT_EQ(recorder->fixedUpdates, 2);
}

TEST_F(LifecycleTest, WithoutAStepTheFirstFrameCallComesBeforeUpdate) {
  Make("A");
  Journal().clear();
  // Shorter than one physics step, so FixedUpdate is missing and Start has to come ahead of Update
  // instead.
  engine.Frame(0.01);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"A.Start", "A.Update", "A.LateUpdate"}));
}

TEST_F(LifecycleTest, InactiveObjectIsCreatedOnFirstActivation) {
  SceneObject* parent = engine.CreateObject("P");
  parent->SetActive(false);
  Recorder* child = Make("C", parent);
  child->label = "C";
  EXPECT_TRUE(Journal().empty());
  engine.Frame(0.02);
  EXPECT_TRUE(Journal().empty());
  EXPECT_FALSE(child->IsActiveAndEnabled());
  parent->SetActive(true);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"C.Awake", "C.OnEnable"}));
  // Switched off and on with no frame in between, so OnDisable and OnEnable are recorded while
  // Start is still due.
  parent->SetActive(false);
  parent->SetActive(true);
  engine.Frame(0.02);
  // Awake and Start come once; enable and disable follow every change.
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"C.Awake", "C.OnEnable", "C.OnDisable", "C.OnEnable",
                                      "C.Start", "C.FixedUpdate", "C.Update", "C.LateUpdate"}));
}

TEST_F(LifecycleTest, DisabledComponentGetsNoFrameCalls) {
  Recorder* recorder = Make("A");
  engine.Frame(0.02);
  recorder->SetEnabled(false);
  // Remembered after a frame has run, so the later checks count only the frames since the
  // component was disabled.
  int updates = recorder->updates;
  engine.Frame(0.02);
  EXPECT_EQ(recorder->updates, updates);
  recorder->SetEnabled(true);
  engine.Frame(0.02);
  EXPECT_EQ(recorder->updates, updates + 1);
  // Enabling a component again must not bring a second Start.
  EXPECT_EQ(JournalOf("A.Start").size(), 1u);
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateWaitsForTheNextFrame) {
  // Adds its recorder in the middle of a frame, and only once, so that the second frame shows what
  // the added one gets.
  struct Spawner : engine::Component {
    void Update() override {
      if (!spawned) {
        spawned = GetSceneObject().AddComponent<Recorder>();
        spawned->label = "S";
      }
    }
    Recorder* spawned = nullptr;
  };
  SceneObject* object = engine.CreateObject("A");
  auto* spawner = object->AddComponent<Spawner>();
  engine.Frame(0.01);
  ASSERT_NE(spawner->spawned, nullptr);
  // The new component has missed this frame's Update, and its LateUpdate is held back too, so that
  // it never comes before Start.
  EXPECT_EQ(spawner->spawned->updates, 0);
  EXPECT_TRUE(JournalOf("S.Start").empty());
  EXPECT_TRUE(JournalOf("S.LateUpdate").empty());
  engine.Frame(0.01);
  EXPECT_EQ(spawner->spawned->updates, 1);
  EXPECT_EQ(JournalOf("S.Start").size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Destroy

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrame) {
  Recorder* parent = Make("P");
  Recorder* child = Make("C", &parent->GetSceneObject());
  // Gets Start out of the way, so that the journal cleared below holds only the calls of the last
  // frame.
  engine.Frame(0.02);
  Ref<SceneObject> parentRef(&parent->GetSceneObject());
  Ref<Recorder> childRef(child);
  Journal().clear();

  engine.Destroy(&parent->GetSceneObject());
  // Still alive and still updated in this frame.
  EXPECT_TRUE(parentRef);
  // A reference stays valid while its object waits to be destroyed; IsDestroyPending tells the two
  // states apart.
  EXPECT_TRUE(parentRef->IsDestroyPending());
  // Destroy was called between frames, so the end it waits for is that of this frame, which still
  // runs in full.
  engine.Frame(0.02);
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(childRef);
  EXPECT_TRUE(childRef == nullptr);
  // Frame calls first, then disable for the subtree, then destroy for the subtree.
  std::vector<std::string> expected = {
      "P.FixedUpdate", "C.FixedUpdate", "P.Update",    "C.Update",    "P.LateUpdate",
      "C.LateUpdate",  "P.OnDisable",   "C.OnDisable", "P.OnDestroy", "C.OnDestroy"};
  EXPECT_EQ(Journal(), expected);
  engine.Frame(0.02);
  // An unchanged count shows that the destroyed components get no further calls.
  EXPECT_EQ(Journal().size(), expected.size());
}

TEST_F(LifecycleTest, DestroyingOneComponentKeepsTheObject) {
  Recorder* a = Make("A");
  // Both recorders sit on the same object, so destroying one must leave the object and the other
  // alone.
  auto* second = a->GetSceneObject().AddComponent<Recorder>();
  second->label = "B";
  engine.Frame(0.02);
  Ref<Recorder> secondRef(second);
  engine.Destroy(second);
  EXPECT_TRUE(secondRef);
  engine.Frame(0.02);
  EXPECT_FALSE(secondRef);
  EXPECT_EQ(a->GetSceneObject().GetComponents<Recorder>().size(), 1u);
  EXPECT_EQ(JournalOf("B.OnDestroy").size(), 1u);
  EXPECT_TRUE(JournalOf("A.OnDestroy").empty());
}

TEST_F(LifecycleTest, DestroyCallThatDestroysMoreIsFollowedInTheSameFrame) {
  // Asks for another destroy from within OnDestroy, while the engine is already working through
  // the pending ones. The request has to be handled before the frame ends, not left for the next.
  struct Chain : engine::Component {
    void OnDestroy() override {
      if (next) Engine::Current().Destroy(next.Get());
    }
    Ref<SceneObject> next;
  };
  SceneObject* a = engine.CreateObject("A");
  SceneObject* b = engine.CreateObject("B");
  a->AddComponent<Chain>()->next = b;
  Ref<SceneObject> bRef(b);
  engine.Destroy(a);
  engine.Frame(0.02);
  EXPECT_FALSE(bRef);
}

TEST_F(LifecycleTest, DelayedDestroyWaitsItsSeconds) {
  Recorder* a = Make("A");
  Ref<Recorder> ref(a);
  // Counted in engine time: after nine frames of 0.05 s, 0.45 s have passed and the object lives.
  // Two more make 0.55 s, past the 0.5 s asked for.
  engine.Destroy(&a->GetSceneObject(), 0.5f);
  engine.RunFor(0.45, 0.05);
  EXPECT_TRUE(ref);
  engine.RunFor(0.1, 0.05);
  EXPECT_FALSE(ref);
}

using LifecycleDeathTest = LifecycleTest;

// The second suite name ends in DeathTest, which googletest runs ahead of ordinary suites. The
// object is destroyed in the parent process, and only the use of the dead reference runs in the
// child.
TEST_F(LifecycleDeathTest, UsingADeadReferenceIsAClearError) {
  Recorder* a = Make("A");
  Ref<Recorder> ref(a);
  engine.Destroy(&a->GetSceneObject());
  engine.Frame(0.02);
  EXPECT_DEATH({ ref->label = "x"; }, "reference to a destroyed");
}

TEST(HandleTest, ReusedSlotDoesNotRevivesOldHandles) {
  Engine engine;
  SceneObject* first = engine.CreateObject("first");
  Ref<SceneObject> old(first);
  // Kept from while the object lived, to compare with the handle of its successor.
  engine::Handle oldHandle = old.GetHandle();
  engine.Destroy(first);
  engine.Frame(0.02);
  SceneObject* second = engine.CreateObject("second");
  // Whether or not the slot was reused, the old handle must stay dead.
  EXPECT_FALSE(old);
  // If the second object took over the freed slot, the handles must still differ, or the old
  // reference would come to point at the new object.
  EXPECT_NE(Ref<SceneObject>(second).GetHandle(), oldHandle);
}

}  // namespace
