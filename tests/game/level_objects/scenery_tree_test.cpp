/*
 * These tests cover two scenery components: the random heading and size given to trees, and
 * AnimatorController, which plays animator states by enumerator. The tree tests rely on the shared
 * engine random generator: they seed it, draw the expected values, seed it again and let the
 * component draw the same ones. The animator tests load a small scene whose states have different
 * positions, so the object's place shows which state is playing. Missing animators must give
 * errors in the log.
 */
#include "game/level_objects/animator_controller.h"
#include "game/level_objects/level_object_components.h"
#include "game/level_objects/tree_random_rotation_and_scale.h"
#include "game/toolkit/enum_helpers.h"

#include "engine/base/log.h"
#include "engine/base/random.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/data/scene_files.h"
#include "engine/platform/animator.h"
#include "engine/platform/platform_components.h"
#include "engine/render/render_components.h"
#include "support/engine_harness.h"
#include "support/text_scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace {

using testing_support::AssetsDir;
using testing_support::TextScenes;

using engine::SceneObject;
using engine::Vec3;

class SceneryTest : public ::testing::Test {
 protected:
  SceneryTest() {
    // Scene texts name components by type string, so all three registrations come before any scene
    // is loaded.
    engine::render::RegisterRenderComponents();
    engine::RegisterPlatformComponents();
    game::RegisterLevelObjectComponents();
    engine.SetSceneSource(&scenes);
  }
  void Load(const std::string& text) {
    scenes.texts["Level"] = text;
    ASSERT_TRUE(engine::SceneManager::LoadScene("Level"));
    engine.Frame(0.02);
  }
  /// A tree made in code with a tilt and a scale; its variation runs as it is added.
  engine::Transform& Tree(const Vec3& euler, const Vec3& scale) {
    SceneObject* tree = engine.CreateObject("Tree");
    tree->GetTransform().SetEulerAngles(euler);
    tree->GetTransform().SetLocalScale(scale);
    // The component goes on last because it works from the angles and scale already on the
    // transform; added earlier, its result would be overwritten by the two setters.
    tree->AddComponent<game::TreeRandomRotationAndScale>();
    return tree->GetTransform();
  }

  testing_support::EngineHarness engine;
  TextScenes scenes;
};

TEST_F(SceneryTest, TreesGetAWholeDegreeHeadingAndOneSizeFactorFromTheGamesRandom) {
  // The same seed gives the same two draws, heading first, then size.
  engine::Random::Seed(1234);
  std::vector<std::pair<int, float>> draws;
  // This loop must make the same calls in the same order as the component. One draw more, or the
  // two swapped, would shift the sequence for this tree and those after it.
  for (int i = 0; i < 300; ++i) {
    const int h = engine::Random::Range(0, 360);
    const float f = engine::Random::Range(0.7f, 1.2f);
    draws.emplace_back(h, f);
  }
  engine::Random::Seed(1234);
  std::set<int> headings;
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE("tree " + std::to_string(i));
    engine::Transform& tree = Tree(Vec3(0.0f), Vec3(1.0f));
    const Vec3 euler = tree.EulerAngles();
    // Angles read back from a rotation carry small errors. A heading of 0 may return as 359.99997,
    // which rounds to 360 and which fmod brings back to 0.
    const float heading = std::fmod(std::round(euler.y), 360.0f);
    EXPECT_NEAR(euler.y, std::round(euler.y), 1e-3f) << "a whole number of degrees";
    EXPECT_EQ(static_cast<int>(heading), draws[static_cast<size_t>(i)].first);
    EXPECT_GE(heading, 0.0f);
    EXPECT_LE(heading, 359.0f);
    headings.insert(static_cast<int>(heading));
    const Vec3 scale = tree.LocalScale();
    EXPECT_FLOAT_EQ(scale.x, draws[static_cast<size_t>(i)].second);
    // Exact equality holds because a unit scale is multiplied by one shared factor; separate draws
    // per axis would fail here.
    EXPECT_EQ(scale.x, scale.y);
    EXPECT_EQ(scale.y, scale.z);
    EXPECT_GE(scale.x, 0.7f);
    EXPECT_LE(scale.x, 1.2f);
  }
  // 300 even draws from 360 headings give about 204 different values on average, so 150 leaves
  // ample room while still catching headings that bunch up.
  EXPECT_GT(headings.size(), 150u) << "headings spread over the circle";
}

TEST_F(SceneryTest, TheTiltStaysAndTheScaleIsMultiplied) {
  struct Case {
    const char* what;
    Vec3 euler;
    Vec3 scale;
  };
  const Case cases[] = {
      {"upright, unit scale", Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f)},
      {"tilted 10 degrees about x", Vec3(10.0f, 0.0f, 0.0f), Vec3(1.0f)},
      {"tilted about z, turned and stretched", Vec3(0.0f, 45.0f, 350.0f), Vec3(2.0f, 3.0f, 0.5f)},
      {"tilted both ways", Vec3(15.0f, 200.0f, 5.0f), Vec3(0.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The seed is set twice: first to learn the heading and factor the component will draw, then
    // to rewind so that it draws those same two.
    engine::Random::Seed(77);
    const int h = engine::Random::Range(0, 360);
    const float f = engine::Random::Range(0.7f, 1.2f);
    engine::Random::Seed(77);
    engine::Transform& tree = Tree(c.euler, c.scale);
    // Only y is replaced by the drawn heading, while x and z keep the tilt. In the third case the
    // starting 45 degrees give way to h and the 350 about z stays.
    const engine::Quat expected =
        engine::math::Euler(Vec3(c.euler.x, static_cast<float>(h), c.euler.z));
    // Rotations are compared as quaternions because one rotation can have several Euler forms,
    // such as 350 and -10 degrees. A dot product of 1 or -1 means they are the same.
    EXPECT_GT(std::fabs(glm::dot(tree.Rotation(), expected)), 0.99999f);
    const Vec3 scale = tree.LocalScale();
    // With a factor of 0.8, for example, the scale (2, 3, 0.5) becomes (1.6, 2.4, 0.4), so a
    // stretched tree keeps its proportions.
    EXPECT_NEAR(scale.x, c.scale.x * f, 1e-5f);
    EXPECT_NEAR(scale.y, c.scale.y * f, 1e-5f);
    EXPECT_NEAR(scale.z, c.scale.z * f, 1e-5f);
  }
}

TEST_F(SceneryTest, TreeTemplatesVaryEachCopy) {
  // The seed comes before the load because the copies draw their values while the scene is brought
  // up.
  engine::Random::Seed(5);
  Load(R"({"objects": [
    {"template": "TreePine", "name": "A", "position": [3, 0, 10]},
    {"template": "TreePine", "name": "B", "position": [-3, 0, 10]},
    {"template": "TreeRound", "name": "C", "position": [3, 0, 20]},
    {"template": "TreeRound", "name": "D", "position": [-3, 0, 20], "rotation": [10, 0, 0]}
  ]})");
  std::set<float> scales;
  for (const char* name : {"A", "B", "C", "D"}) {
    SCOPED_TRACE(name);
    SceneObject* tree = engine.Find(name);
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(tree->GetComponent<game::TreeRandomRotationAndScale>(), nullptr);
    const Vec3 scale = tree->GetTransform().LocalScale();
    EXPECT_GE(scale.x, 0.7f);
    EXPECT_LE(scale.x, 1.2f);
    EXPECT_EQ(scale.x, scale.z);
    scales.insert(scale.x);
  }
  // A set drops duplicates, so four entries mean that no two copies share a factor, not even two
  // of the same template.
  EXPECT_EQ(scales.size(), 4u) << "every copy got its own size";
  EXPECT_NEAR(engine.Find("D")->GetTransform().EulerAngles().x, 10.0f, 1e-3f);
}

// The states start at different places: Running at the origin, StartFly at y 1 and Dance at x 2.
// The mood parameter starts at 0, so the transition to Dance waits until a test sets it to 2.
constexpr const char* kDancer = R"({"objects": [
  {"name": "Dancer", "id": "dancer", "components": [
    {"type": "Animator", "parameters": [{"name": "mood", "value": 0}],
     "layers": [{"name": "Base", "defaultState": "Running", "states": [
       {"name": "Running", "loop": true, "curves": [{"property": "position", "keys": [
         {"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 0, 1]}]}]},
       {"name": "StartFly", "loop": false, "curves": [{"property": "position", "keys": [
         {"time": 0, "value": [0, 1, 0]}, {"time": 1, "value": [0, 3, 0]}]}]},
       {"name": "Dance", "loop": true, "curves": [{"property": "position", "keys": [
         {"time": 0, "value": [2, 0, 0]}, {"time": 1, "value": [2, 0, 0]}]}]}],
       "transitions": [{"to": "Dance", "parameter": "mood", "equals": 2}]}]},
    {"type": "AnimatorController", "_anim": {"ref": "dancer", "component": "Animator"}}]}
]})";

TEST_F(SceneryTest, AnimatorControllerPlaysStatesByEnumerator) {
  Load(kDancer);
  auto* controller = engine.Find("Dancer")->GetComponent<game::AnimatorController>();
  ASSERT_NE(controller, nullptr);
  engine::Animator* animator = controller->Anim();
  ASSERT_NE(animator, nullptr);
  EXPECT_EQ(animator, engine.Find("Dancer")->GetComponent<engine::Animator>());
  struct Case {
    game::Animations anim;
    const char* state;
    int value;
    Vec3 pose;
  };
  // Running comes last on purpose: the check after the loop needs the animator to be outside
  // Dance, or it would pass without any transition.
  const Case cases[] = {{game::Animations::StartFly, "StartFly", 1, Vec3(0.0f, 1.0f, 0.0f)},
                        {game::Animations::Dance, "Dance", 2, Vec3(2.0f, 0.0f, 0.0f)},
                        {game::Animations::Running, "Running", 0, Vec3(0.0f, 0.0f, 0.0f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(game::EnumName(c.anim), c.state);
    EXPECT_EQ(static_cast<int>(c.anim), c.value);
    controller->Play(c.anim);
    EXPECT_EQ(animator->CurrentState(0), c.state);
    // No frame runs after Play, so the pose must already be the state's first key: StartFly has to
    // stand at y 1, not partway to 3.
    EXPECT_NEAR(glm::length(engine.Find("Dancer")->GetTransform().LocalPosition() - c.pose), 0.0f,
                1e-5f);
  }
  controller->SetInt("mood", 2);
  EXPECT_EQ(animator->GetInteger("mood"), 2);
  EXPECT_EQ(animator->CurrentState(0), "Dance") << "the parameter drove the transition";
}

TEST_F(SceneryTest, AnimatorControllerWithoutAnAnimatorReports) {
  Load(R"({"objects": [{"name": "Statue", "components": [{"type": "AnimatorController"}]}]})");
  auto* controller = engine.Find("Statue")->GetComponent<game::AnimatorController>();
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->Anim(), nullptr);
  // The capture starts after the load, so the two errors counted below come from the two calls
  // alone, in call order.
  engine::LogCapture log;
  controller->Play(game::Animations::Dance);
  controller->SetInt("mood", 1);
  const auto errors = log.Texts(engine::Log::Level::Error);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("no animator to play 'Dance'"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("no animator to set 'mood'"), std::string::npos) << errors[1];
}

}  // namespace
