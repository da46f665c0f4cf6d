/*
 * Checks that a CargoChooser leaves exactly one of its variants active on waking, picked by a draw
 * from the shared engine::Random sequence. To know the pick beforehand, tests seed the generator,
 * make the same draw themselves, then seed it again so that the chooser repeats it. Nothing else
 * may draw between that second seeding and the chooser's waking, or the two picks drift apart.
 * Most tests build the chooser in code; the last loads it from scene text and lets physics run, to
 * see that hidden variants stay out of the simulation.
 */
#include "cargo_finish_fixture.h"

#include "engine/base/random.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/data/component_registry.h"
#include "engine/data/scene_files.h"
#include "game/level_objects/cargo_chooser.h"
#include "support/text_scenes.h"

#include <map>
#include <optional>

namespace cargo_test {
namespace {

using testing_support::TextScenes;

using game::CargoChooser;

class CargoChooserTest : public CargoFixture {
 protected:
  /// A chooser whose variants are given before it wakes: it is added to an inactive object,
  /// which then is switched on, as a level scene's objects are created.
  CargoChooser* Chooser(int variants, std::vector<engine::SceneObject*>* made = nullptr) {
    engine::SceneObject* holder = Object("Chooser", Vec3(0.0f));
    // On an active object the chooser could wake as soon as it is added, while its list is still
    // empty.
    holder->SetActive(false);
    auto* chooser = holder->AddComponent<CargoChooser>();
    std::vector<engine::Ref<engine::SceneObject>> list;
    for (int i = 0; i < variants; ++i) {
      engine::SceneObject* variant = Object("Variant" + std::to_string(i), Vec3(0.0f));
      list.emplace_back(variant);
      if (made) made->push_back(variant);
    }
    chooser->SetVariants(list);
    holder->SetActive(true);
    return chooser;
  }
  // Returns the last active index, or -1 if none is active. The index alone does not show that it
  // is the only one, so callers check the count as well.
  static int ActiveIndex(const CargoChooser& chooser, int* activeCount) {
    int index = -1;
    *activeCount = 0;
    for (size_t i = 0; i < chooser.Variants().size(); ++i) {
      if (chooser.Variants()[i]->ActiveInHierarchy()) {
        index = static_cast<int>(i);
        ++*activeCount;
      }
    }
    return index;
  }
};

TEST_F(CargoChooserTest, ExactlyTheDrawnVariantIsLeftActive) {
  struct Case {
    int variants;
    uint32_t seed;
  };
  const Case cases[] = {{1, 1u}, {2, 7u}, {3, 11u}, {4, 2024u}, {5, 99u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.variants) + " variants, seed " + std::to_string(c.seed));
    engine::Random::Seed(c.seed);
    // The upper bound is exclusive, so with one variant the draw can only be 0.
    const int expected = engine::Random::Range(0, c.variants);
    engine::Random::Seed(c.seed);
    CargoChooser* chooser = Chooser(c.variants);
    int active = 0;
    // Variants of earlier cases still exist under the same names, so the check goes through this
    // chooser's own list instead of finding objects by name.
    EXPECT_EQ(ActiveIndex(*chooser, &active), expected);
    EXPECT_EQ(active, 1);
  }
}

TEST_F(CargoChooserTest, EveryVariantIsDrawnAboutEquallyOftenAndTheCountItselfNever) {
  // A fixed seed makes the tallies the same on every run, so the tolerance below cannot fail by
  // chance now and then.
  engine::Random::Seed(5u);
  const int variants = 3;
  const int rounds = 600;
  std::map<int, int> seen;
  for (int i = 0; i < rounds; ++i) {
    CargoChooser* chooser = Chooser(variants);
    int active = 0;
    ++seen[ActiveIndex(*chooser, &active)];
    ASSERT_EQ(active, 1);
    engine::Destroy(&chooser->GetSceneObject());
    // The list is read after its owner was passed to Destroy, so this relies on the removal
    // waiting for the Step below. Clearing up each round keeps 600 rounds from piling up 2400
    // objects.
    for (const auto& variant : chooser->Variants()) engine::Destroy(variant.Get());
    Step();
  }
  EXPECT_EQ(seen.count(variants), 0u);
  EXPECT_EQ(seen.count(-1), 0u);
  for (int i = 0; i < variants; ++i) {
    SCOPED_TRACE("variant " + std::to_string(i));
    // 1/3 of 600 is 200; five standard deviations are about 58.
    EXPECT_NEAR(seen[i], rounds / variants, 58);
  }
}

TEST_F(CargoChooserTest, WithNoVariantsNothingIsDrawnAndTheCarDrivesEmpty) {
  engine::Random::Seed(17u);
  // Notes the first value of this seed, then rewinds. If the chooser drew even once, the final
  // Next would return the second value instead.
  const uint32_t firstDraw = engine::Random::Next();
  engine::Random::Seed(17u);
  CargoChooser* chooser = Chooser(0);
  Step(3);
  EXPECT_TRUE(chooser->IsActiveAndEnabled());
  // The game's random sequence is left where it was.
  EXPECT_EQ(engine::Random::Next(), firstDraw);
}

TEST_F(CargoChooserTest, TheHiddenVariantsOfALevelFileNeverFall) {
  // The scene text names its components by type, so the physics types and the chooser must be
  // registered before LoadScene.
  engine::physics::RegisterPhysicsComponents();
  engine::data::RegisterComponent<CargoChooser>("CargoChooser");
  TextScenes scenes;
  engine.SetSceneSource(&scenes);
  // Three variants of one falling box each; the chooser is created with the scene.
  scenes.texts["Load"] = R"({"objects": [
    {"name": "Chooser", "components": [{"type": "CargoChooser",
      "_cargo": [{"ref": "a"}, {"ref": "b"}, {"ref": "c"}]}]},
    {"name": "A", "id": "a", "position": [0, 10, 0], "children": [{"name": "Item", "layer": "Box",
      "components": [{"type": "Rigidbody"}, {"type": "BoxCollider", "size": [0.4, 0.4, 0.4]}]}]},
    {"name": "B", "id": "b", "position": [3, 10, 0], "children": [{"name": "Item", "layer": "Box",
      "components": [{"type": "Rigidbody"}, {"type": "BoxCollider", "size": [0.4, 0.4, 0.4]}]}]},
    {"name": "C", "id": "c", "position": [6, 10, 0], "children": [{"name": "Item", "layer": "Box",
      "components": [{"type": "Rigidbody"}, {"type": "BoxCollider", "size": [0.4, 0.4, 0.4]}]}]}
  ]})";
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    engine::Random::Seed(seed);
    const int expected = engine::Random::Range(0, 3);
    engine::Random::Seed(seed);
    // Each load creates the level anew, so every seed starts with all three boxes at y 10.
    ASSERT_TRUE(engine::SceneManager::LoadScene("Load"));
    // Thirty steps are 0.6 s; under ordinary gravity of 9.81 a box falls about 1.8, to roughly
    // 8.2, clearly below the limit of 9.
    Step(30);
    engine::SceneObject* holder = engine.Find("Chooser");
    ASSERT_NE(holder, nullptr);
    const auto& variants = holder->GetComponent<CargoChooser>()->Variants();
    ASSERT_EQ(variants.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      engine::SceneObject* variant = variants[static_cast<size_t>(i)].Get();
      ASSERT_NE(variant, nullptr);
      SCOPED_TRACE(variant->Name());
      EXPECT_EQ(variant->ActiveInHierarchy(), i == expected);
      // The body is on the child Item, not on the variant's root, so only the child's height shows
      // a fall.
      const float y = variant->GetTransform().Children()[0]->Position().y;
      if (i == expected) {
        EXPECT_LT(y, 9.0f);
      } else {
        // The body under an inactive parent is not simulated, so it keeps the height given in the
        // scene text.
        EXPECT_FLOAT_EQ(y, 10.0f);
      }
    }
  }
}

}  // namespace
}  // namespace cargo_test
