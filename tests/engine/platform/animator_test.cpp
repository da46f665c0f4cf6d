/*
 * Loads a small scene from JSON text into a test engine and drives the Animator in it through
 * frames, Play and integer parameters, then reads the result from the transform, the trace and the
 * log. The fixture hands its text scenes to the engine, and a test may swap a text before it
 * loads. Loading takes a frame to finish, so Load has to come before anything that uses the
 * animator. Expected positions, angles and scales are the linear blend between two keys at the
 * time reached.
 */
#include "engine/platform/animator.h"
#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/trace.h"
#include "engine/core/transform.h"
#include "engine/data/scene_files.h"
#include "engine/platform/platform_components.h"
#include "support/engine_harness.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using engine::Animator;
using engine::LogCapture;
using engine::SceneManager;
using engine::TraceCapture;
using engine::Vec3;
using testing_support::EngineHarness;

/// Scenes from JSON texts, built by the real scene file loader.
class TextScenes : public engine::SceneSource {
 public:
  TextScenes() : _files(engine::data::FindAssetsDir("")) {}
  bool HasScene(const std::string& name) const override { return texts.count(name) > 0; }
  std::optional<std::string> Build(const std::string& name, engine::Scene& scene) override {
    // at() throws when the name has no text, so Build may be called just for a name that HasScene
    // accepts.
    return _files.BuildFromText(name + ".json", texts.at(name), scene);
  }
  // Tests change this map directly before a load; Build looks the text up on each call, so the
  // newest one counts.
  std::map<std::string, std::string> texts;

 private:
  engine::data::SceneFiles _files;
};

// Layer 0 drives position and scale, layer 1 drives rotation, so neither writes what the other
// does. Some tests edit this text by searching for exact snippets and replace the first match:
// "time": 0.5 is found in Jump's position curve, not in its scale curve. Changed spacing or order
// here can move or break those edits.
constexpr const char* kRobot = R"({"objects": [{
  "name": "Robot",
  "children": [{
    "name": "Body",
    "position": [0, 0, 0],
    "components": [{
      "type": "Animator",
      "parameters": [{"name": "mood", "value": 0}],
      "layers": [
        {
          "name": "Base",
          "defaultState": "Bob",
          "states": [
            {"name": "Bob", "loop": true, "curves": [
              {"property": "position", "keys": [
                {"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 2, 0]}]}]},
            {"name": "Jump", "loop": false, "curves": [
              {"property": "position", "keys": [
                {"time": 0, "value": [0, 0, 0]}, {"time": 0.5, "value": [0, 4, 0]}]},
              {"property": "scale", "keys": [
                {"time": 0, "value": [1, 1, 1]}, {"time": 0.5, "value": [2, 2, 2]}]}]},
            {"name": "Dance", "loop": true, "speed": 2, "curves": [
              {"property": "position", "keys": [
                {"time": 0, "value": [1, 0, 0]}, {"time": 2, "value": [3, 0, 0]}]}]}
          ],
          "transitions": [
            {"from": "Bob", "to": "Jump", "parameter": "mood", "equals": 1},
            {"to": "Dance", "parameter": "mood", "equals": 2}
          ]
        },
        {
          "name": "Turn",
          "defaultState": "Spin",
          "states": [
            {"name": "Spin", "loop": true, "curves": [
              {"property": "rotation", "keys": [
                {"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 90, 0]}]}]}
          ]
        }
      ]
    }]
  }]
}]})";

class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Component types are registered before a load, since the scene text names Animator by its
    // type string.
    engine::RegisterPlatformComponents();
    scenes.texts["Robot"] = kRobot;
    engine.SetSceneSource(&scenes);
  }
  Animator* Load() {
    SceneManager::LoadScene("Robot");
    // A zero frame completes the load without moving time on.
    engine.Frame(0.0);
    engine::SceneObject* body = engine.Find("Body");
    // A load that failed gives a null pointer here, which is why the tests assert on it before
    // use.
    return body == nullptr ? nullptr : body->GetComponent<Animator>();
  }
  Vec3 Position(Animator* animator) { return animator->GetTransform().LocalPosition(); }

  // Declared before the engine, which gets its address in SetUp: members are destroyed in reverse
  // order, so the scenes outlive the engine.
  TextScenes scenes;
  EngineHarness engine;
};

TEST_F(AnimatorTest, EntersEachLayersDefaultStateAndSaysSoInTheTrace) {
  // Has to be listening before Load, because the default states are entered during the load.
  TraceCapture trace;
  Animator* animator = Load();
  ASSERT_NE(animator, nullptr);
  EXPECT_EQ(animator->CurrentState(0), "Bob");
  EXPECT_EQ(animator->CurrentState(1), "Spin");
  auto events = trace.OfKind("animation");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["object"], "Robot/Body");
  EXPECT_EQ(events[0]["layer"], 0);
  EXPECT_EQ(events[0]["state"], "Bob");
  EXPECT_EQ(events[1]["layer"], 1);
  EXPECT_EQ(events[1]["state"], "Spin");
}

TEST_F(AnimatorTest, ALoopingStateWrapsAndLayersDriveTheirOwnProperties) {
  Animator* animator = Load();
  ASSERT_NE(animator, nullptr);
  struct Step {
    double delta;
    float y;
    float turn;
  };
  // Frames stay under the engine's cap of a third of a second. Times add up: 0.25, 0.5, 0.75,
  // 1.05 (wrapped to 0.05), 1.25 (0.25).
  const Step steps[] = {{0.25, 0.5f, 22.5f},
                        {0.25, 1.0f, 45.0f},
                        {0.25, 1.5f, 67.5f},
                        {0.3, 0.1f, 4.5f},
                        {0.2, 0.5f, 22.5f}};
  // Bob rises 2 units and Spin turns 90 degrees in a second, so y is 2t and the turn is 90t: at
  // 0.25 s that is 0.5 and 22.5. At 1.05 s both have wrapped to 0.05 s, giving 0.1 and 4.5.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.delta);
    engine.Frame(step.delta);
    EXPECT_NEAR(Position(animator).y, step.y, 1e-4f);
    EXPECT_NEAR(animator->GetTransform().LocalEulerAngles().y, step.turn, 1e-3f);
  }
}

TEST_F(AnimatorTest, PlaySwitchesStateFromItsStartAndAOneShotHoldsItsEnd) {
  Animator* animator = Load();
  ASSERT_NE(animator, nullptr);
  engine.Frame(0.3);
  // Started after the load, so the two default-state events are not in it and the single event
  // expected below is the one from Play.
  TraceCapture trace;
  ASSERT_TRUE(animator->Play("Jump"));
  EXPECT_EQ(animator->CurrentState(), "Jump");
  EXPECT_FLOAT_EQ(animator->StateTime(), 0.0f);
  // No frame has run since Play, so Play itself must apply the first keys of the new state; Bob
  // had reached 0.6 by then.
  EXPECT_NEAR(Position(animator).y, 0.0f, 1e-5f);
  engine.Frame(0.25);
  // Halfway through Jump's 0.5 s: half of 4 is 2, and the scale is halfway from 1 to 2.
  EXPECT_NEAR(Position(animator).y, 2.0f, 1e-4f);
  EXPECT_NEAR(animator->GetTransform().LocalScale().x, 1.5f, 1e-4f);
  engine.Frame(0.3);
  engine.Frame(0.3);
  // 0.85 s have passed since Play, beyond the last key at 0.5 s, so the values of that key are
  // held.
  EXPECT_NEAR(Position(animator).y, 4.0f, 1e-5f);
  EXPECT_NEAR(animator->GetTransform().LocalScale().z, 2.0f, 1e-5f);
  // Playing the state that plays already changes nothing.
  ASSERT_TRUE(animator->Play("Jump"));
  // A restart would have put the time back to 0.
  EXPECT_GT(animator->StateTime(), 0.5f);
  auto events = trace.OfKind("animation");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["state"], "Jump");
  EXPECT_EQ(events[0]["layer"], 0);
}

TEST_F(AnimatorTest, UnknownStatesAndLayersAreErrorsThatChangeNothing) {
  Animator* animator = Load();
  ASSERT_NE(animator, nullptr);
  struct Case {
    const char* state;
    int layer;
    const char* mentions;
  };
  // Bob exists on layer 0 but not on layer 1, so the second case shows that states are looked up
  // per layer; 2 is the first index past the two layers.
  const Case cases[] = {
      {"Fly", 0, "no state 'Fly' on layer 0"},
      {"Bob", 1, "no state 'Bob' on layer 1"},
      {"Bob", 2, "no layer 2"},
      {"Bob", -1, "no layer -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mentions);
    LogCapture log;
    EXPECT_FALSE(animator->Play(c.state, c.layer));
    ASSERT_EQ(log.ErrorCount(), 1);
    EXPECT_NE(log.Texts().front().find(c.mentions), std::string::npos) << log.Texts().front();
    EXPECT_NE(log.Texts().front().find("Robot/Body"), std::string::npos);
    EXPECT_EQ(animator->CurrentState(0), "Bob");
    EXPECT_EQ(animator->CurrentState(1), "Spin");
  }
}

TEST_F(AnimatorTest, IntegerParametersFollowTheirTransitions) {
  Animator* animator = Load();
  ASSERT_NE(animator, nullptr);
  struct Step {
    int mood;
    const char* state;
  };
  // 1 leads to Jump only from Bob; 2 leads to Dance from anywhere; 0 leads nowhere.
  const Step steps[] = {{0, "Bob"}, {1, "Jump"}, {0, "Jump"}, {2, "Dance"}, {1, "Dance"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.mood);
    // The transition is taken inside SetInteger: no frame runs in this loop. The animator is kept
    // between steps, so an expected state depends on the steps before it.
    animator->SetInteger("mood", step.mood);
    EXPECT_EQ(animator->GetInteger("mood"), step.mood);
    EXPECT_EQ(animator->CurrentState(), step.state);
    EXPECT_EQ(animator->CurrentState(1), "Spin");
  }
  // Dance runs at twice the speed: 0.5 s of frame time is 1 s into its curve.
  engine.Frame(0.25);
  // Two frames, as one of 0.5 s would go over the frame cap of a third of a second.
  engine.Frame(0.25);
  // Dance goes from x 1 to x 3 in 2 s of curve time, so 1 s in gives 1 + 2 * 0.5 = 2.
  EXPECT_NEAR(Position(animator).x, 2.0f, 1e-4f);
  // This name is not among the scene's parameters; setting it creates it, while reading an unknown
  // one below gives 0 and a log entry.
  animator->SetInteger("fresh", 4);
  EXPECT_EQ(animator->GetInteger("fresh"), 4);
  LogCapture log;
  EXPECT_EQ(animator->GetInteger("missing"), 0);
  EXPECT_EQ(log.Count("no parameter 'missing'"), 1);
}

TEST_F(AnimatorTest, BadAnimatorDataStopsTheLoadWithAClearMessage) {
  struct Case {
    const char* label;
    std::string from;
    std::string to;
    const char* mentions;
  };
  const Case cases[] = {
      {"unknown property", R"("property": "position")", R"("property": "colour")", "colour"},
      {"key time as text", R"("time": 0.5)", R"("time": "half")", "time"},
      {"value of two numbers", R"("value": [0, 4, 0])", R"("value": [0, 4])", "value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new copy for each case, so the text holds one fault at a time.
    std::string text = kRobot;
    size_t at = text.find(c.from);
    // Catches a snippet that no longer occurs in kRobot; replace would throw on that position.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    scenes.texts["Broken"] = text;
    LogCapture log;
    SceneManager::LoadScene("Broken");
    // The load completes in this frame, so the log and scene checks must come after it.
    engine.Frame(0.0);
    ASSERT_EQ(log.ErrorCount(), 1);
    EXPECT_NE(log.Texts().front().find(c.mentions), std::string::npos) << log.Texts().front();
    EXPECT_FALSE(SceneManager::GetSceneByName("Broken").isLoaded);
  }
}

TEST_F(AnimatorTest, AMissingDefaultStateIsAnErrorAndTheLayerStaysIdle) {
  std::string text = kRobot;
  std::string from = R"("defaultState": "Spin")";
  text.replace(text.find(from), from.size(), R"("defaultState": "Nope")");
  // SetUp has stored the normal text already, but nothing is built from it until Load, so this one
  // takes its place.
  scenes.texts["Robot"] = text;
  LogCapture log;
  Animator* animator = Load();
  ASSERT_NE(animator, nullptr);
  EXPECT_EQ(log.Count("no default state 'Nope'"), 1);
  EXPECT_EQ(animator->CurrentState(1), "");
  EXPECT_EQ(animator->CurrentState(0), "Bob");
  engine.Frame(0.25);
  // A running Spin would stand at 22.5 degrees after 0.25 s; an idle layer leaves the rotation
  // alone.
  EXPECT_NEAR(animator->GetTransform().LocalEulerAngles().y, 0.0f, 1e-4f);
}

}  // namespace
