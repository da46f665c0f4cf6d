/*
 * Checks that the free functions of the world header act on whichever Engine is alive at the time.
 * Constructing a local Engine makes it the current one, and the functions' results are then
 * compared with direct calls on that same object. The engine is gone when its test ends, so the
 * test without one finds none current.
 */
#include "engine/core/world.h"

#include "engine/core/engine.h"
#include "engine/core/engine_system.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using engine::Engine;
using engine::SceneObject;

class Marker : public engine::Component {
 public:
  int id = 0;
};

class OtherMarker : public engine::Component {};

class CountingSystem : public engine::EngineSystem {};
class UnusedSystem : public engine::EngineSystem {};

TEST(WorldTest, WithoutAnEngineNothingIsFound) {
  // An engine still current here would make the checks below meaningless, so the test stops at
  // once.
  ASSERT_EQ(Engine::TryCurrent(), nullptr);
  EXPECT_FALSE(engine::EngineRunning());
  EXPECT_EQ(engine::FindSystem<CountingSystem>(), nullptr);
  EXPECT_TRUE(engine::FindObjectsWithTag("Player").empty());
  EXPECT_EQ(engine::CurrentSceneSource(), nullptr);
}

TEST(WorldTest, FindObjectOfTypeAgreesWithTheEngine) {
  // Cases the engine's own search decides: a disabled component, an inactive object, a child
  // before a later root (depth first), and a type nobody has.
  Engine engine;
  EXPECT_TRUE(engine::EngineRunning());
  SceneObject* first = engine.CreateObject("First");
  first->AddComponent<Marker>()->id = 1;
  first->GetComponent<Marker>()->SetEnabled(false);
  SceneObject* hidden = engine.CreateObject("Hidden");
  hidden->AddComponent<Marker>()->id = 2;
  hidden->SetActive(false);
  SceneObject* parent = engine.CreateObject("Parent");
  SceneObject* child = engine.CreateObject("Child");
  child->GetTransform().SetParent(&parent->GetTransform(), false);
  child->AddComponent<Marker>()->id = 3;
  engine.CreateObject("Last")->AddComponent<Marker>()->id = 4;

  Marker* found = engine::FindObjectOfType<Marker>();
  ASSERT_NE(found, nullptr);
  // Id 1 is passed over as disabled and 2 as inactive; 3 is met under Parent before the search
  // reaches the root Last, which holds 4.
  EXPECT_EQ(found->id, 3);
  EXPECT_EQ(found, engine.FindObjectOfType<Marker>());
  EXPECT_EQ(engine::FindObjectOfType<OtherMarker>(), nullptr);

  child->SetActive(false);
  ASSERT_NE(engine::FindObjectOfType<Marker>(), nullptr);
  EXPECT_EQ(engine::FindObjectOfType<Marker>()->id, 4);
}

TEST(WorldTest, FindSystemFindsTheRunningEnginesSystem) {
  Engine engine;
  EXPECT_EQ(engine::FindSystem<CountingSystem>(), nullptr);
  auto* added = engine.AddSystem(std::make_unique<CountingSystem>());
  EXPECT_EQ(engine::FindSystem<CountingSystem>(), added);
  EXPECT_EQ(engine::FindSystem<UnusedSystem>(), nullptr);
}

TEST(WorldTest, TagsAndDestroyGoThroughTheRunningEngine) {
  Engine engine;
  SceneObject* tagged = engine.CreateObject("Tagged");
  tagged->SetTag("Player");
  EXPECT_EQ(engine::FindWithTag("Player"), tagged);
  ASSERT_EQ(engine::FindObjectsWithTag("Player").size(), 1u);
  SceneObject* made = engine::CreateObject("Made");
  EXPECT_EQ(engine.Find("Made"), made);
  engine::Destroy(made);
  // The destroyed object is looked for only after a frame has run; do not expect it gone straight
  // after Destroy.
  engine.Frame(0.02);
  EXPECT_EQ(engine.Find("Made"), nullptr);
  EXPECT_EQ(engine::FindWithTag("Player"), tagged);
}

}  // namespace
