/*
 * Checks the test harness itself: that its engine lives and ends with it, takes the settings
 * given, and answers searches, destroys objects and drives systems as an engine should. The tests
 * build a small scene, advance it with Frame or RunFor and look at what is found or counted. Only
 * one engine may run at a time, so no two harnesses overlap.
 */
#include "support/engine_harness.h"

#include "engine/core/engine_settings.h"
#include "engine/core/engine_system.h"
#include "engine/core/input.h"
#include "engine/core/world.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using engine::SceneObject;
using testing_support::EngineHarness;

// Carries a number by which a search result can be compared without pointers.
class Marker : public engine::Component {
 public:
  int id = 0;
};

// Counts the frames in which the engine reached this system's end-of-frame call.
class CountingSystem : public engine::EngineSystem {
 public:
  void EndOfFrame() override { ++frames; }
  int frames = 0;
};

std::vector<int> Ids(const std::vector<Marker*>& markers) {
  std::vector<int> ids;
  for (const Marker* m : markers) ids.push_back(m->id);
  return ids;
}

TEST(EngineHarnessTest, ItsEngineRunsForAsLongAsTheHarnessLives) {
  // An engine left running by an earlier test would make the harness below fail, so this is ruled
  // out first.
  ASSERT_FALSE(engine::EngineRunning());
  {
    EngineHarness harness;
    EXPECT_TRUE(engine::EngineRunning());
    EXPECT_EQ(&EngineHarness::Current(), &harness);
    SceneObject* made = engine::CreateObject("Made");
    EXPECT_EQ(harness.Find("Made"), made) << "the world's calls reach the harness's engine";
  }
  EXPECT_FALSE(engine::EngineRunning());
  EngineHarness next;
  EXPECT_EQ(next.Find("Made"), nullptr) << "a new harness starts an empty engine";
}

TEST(EngineHarnessTest, TheSettingsGivenAreTheEnginesOwn) {
  engine::EngineSettings settings;
  settings.fixedDeltaTime = 0.05f;
  settings.screenWidth = 390;
  settings.screenHeight = 844;
  EngineHarness harness(settings);
  EXPECT_EQ(harness.Settings().screenWidth, 390);
  EXPECT_EQ(engine::Screen::Width(), 390);
  EXPECT_EQ(engine::Screen::Height(), 844);
  // 0.1 s holds two steps of 0.05 s; at the default 0.02 s there would be five.
  harness.Frame(0.1);
  EXPECT_EQ(harness.FixedStepCount(), 2u) << "a fixed step of 0.05 s, not the default 0.02 s";
  // Four frames of 0.05 s add one step each, which takes the count from 2 to 6.
  harness.RunFor(0.2, 0.05);
  EXPECT_EQ(harness.FixedStepCount(), 6u);
}

// Two markers are off in different ways, one by its own switch and one by its object. The others
// come in the order of the hierarchy, not of their creation: 5 was added last but sits on the
// parent, so it comes before the child's 3 and the later root's 4.
TEST(EngineHarnessTest, SearchesSkipWhatIsOffAndGoDepthFirst) {
  EngineHarness harness;
  SceneObject* first = harness.CreateObject("First");
  first->AddComponent<Marker>()->id = 1;
  first->GetComponent<Marker>()->SetEnabled(false);
  SceneObject* hidden = harness.CreateObject("Hidden");
  hidden->AddComponent<Marker>()->id = 2;
  hidden->SetActive(false);
  SceneObject* parent = harness.CreateObject("Parent");
  SceneObject* child = harness.CreateObject("Child");
  child->GetTransform().SetParent(&parent->GetTransform(), false);
  child->AddComponent<Marker>()->id = 3;
  harness.CreateObject("Last")->AddComponent<Marker>()->id = 4;
  parent->AddComponent<Marker>()->id = 5;

  EXPECT_EQ(Ids(harness.FindObjectsOfType<Marker>()), (std::vector<int>{5, 3, 4}));
  ASSERT_NE(harness.FindObjectOfType<Marker>(), nullptr);
  EXPECT_EQ(harness.FindObjectOfType<Marker>()->id, 5);
  // Switching the parent off hides the child's marker too, though the child was not touched.
  parent->SetActive(false);
  EXPECT_EQ(Ids(harness.FindObjectsOfType<Marker>()), (std::vector<int>{4}));
}

TEST(EngineHarnessTest, DestroyWaitsForTheEndOfTheFrame) {
  EngineHarness harness;
  SceneObject* doomed = harness.CreateObject("Doomed");
  harness.CreateObject("Kept");
  // Counted while the doomed object is still alive, so exactly one fewer is expected after the
  // frame.
  const size_t before = harness.LiveObjectCount();
  harness.Destroy(doomed);
  EXPECT_EQ(harness.Find("Doomed"), doomed);
  harness.Frame(0.02);
  EXPECT_EQ(harness.Find("Doomed"), nullptr);
  EXPECT_NE(harness.Find("Kept"), nullptr);
  EXPECT_EQ(harness.LiveObjectCount(), before - 1);
}

TEST(EngineHarnessTest, AddedSystemsAreFoundAndDriven) {
  EngineHarness harness;
  EXPECT_EQ(harness.GetSystem<CountingSystem>(), nullptr);
  auto* added = harness.AddSystem(std::make_unique<CountingSystem>());
  // Goes through the free function instead of the harness, and both ways must lead to a system
  // that is driven.
  auto* second = testing_support::AddSystem(harness.Get(), std::make_unique<CountingSystem>());
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(harness.GetSystem<CountingSystem>(), added) << "the first of the type";
  harness.Frame(0.02);
  harness.Frame(0.02);
  EXPECT_EQ(static_cast<CountingSystem*>(added)->frames, 2);
  EXPECT_EQ(static_cast<CountingSystem*>(second)->frames, 2);
}

}  // namespace
