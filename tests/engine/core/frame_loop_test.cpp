/*
 * Drives an engine by hand with Frame(dt) and checks what components and input queries see
 * afterwards. Frame turns the given seconds into a capped and scaled frame delta and into fixed
 * steps, which StepCounter counts from its two callbacks. The input tests feed events first and
 * then run a frame, because the down, held and up answers are read after the Frame call that takes
 * the events in. Time and Input are reached through static calls, so the engine made in the test
 * is the one they answer for.
 */
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/time.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::Engine;
using engine::Time;

// Time::DeltaTime() gives the step length inside FixedUpdate and the frame length inside Update.
// Storing the last value from both lets a test compare them once the loop is over.
struct StepCounter : engine::Component {
  void FixedUpdate() override {
    ++steps;
    stepDelta = Time::DeltaTime();
  }
  void Update() override {
    ++frames;
    frameDelta = Time::DeltaTime();
  }
  int steps = 0;
  int frames = 0;
  float stepDelta = 0.0f;
  float frameDelta = 0.0f;
};

TEST(FrameLoopTest, PhysicsStepsFollowScaledTime) {
  struct Case {
    double dt;
    float scale;
    int frames;
    int steps;
  };
  const Case cases[] = {
      {0.02, 1.0f, 50, 50},  // one step a frame
      {1.0 / 60.0, 1.0f, 60, 50},  // 5 steps in 6 frames
      {1.0 / 30.0, 1.0f, 30, 50},  // 5 steps in 3 frames
      {0.01, 1.0f, 100, 50},  // a step every other frame
      {0.02, 2.0f, 50, 100},  // fast forward: two a frame
      {0.02, 0.5f, 100, 50},  // slow motion
      {0.02, 0.0f, 100, 0},  // paused: none
      {1.0, 1.0f, 3, 50},  // each frame cut to 1/3 s: 16.67 steps a frame
      {0.0, 1.0f, 10, 0},  // no time, no steps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("dt " + std::to_string(c.dt) + " scale " + std::to_string(c.scale));
    // A new engine for each row keeps time left over from one row out of the next, and
    // TimeSinceStart below is expected to count from zero.
    Engine engine;
    auto* counter = engine.CreateObject("c")->AddComponent<StepCounter>();
    Time::SetTimeScale(c.scale);
    for (int i = 0; i < c.frames; ++i) engine.Frame(c.dt);
    EXPECT_EQ(counter->steps, c.steps);
    EXPECT_EQ(counter->frames, c.frames);
    // With scale 0 or dt 0 no step runs and stepDelta keeps its initial 0, so the comparison would
    // fail.
    if (c.steps > 0) {
      EXPECT_FLOAT_EQ(counter->stepDelta, 0.02f);  // inside a step the delta is the fixed step
    }
    // The cap applies to the real frame time before the scale does. For dt 1.0 three frames give 3
    // * 1/3 = 1 s, which is 50 steps of 0.02 rather than 150.
    double capped = std::min(c.dt, 1.0 / 3.0);
    EXPECT_NEAR(counter->frameDelta, capped * c.scale, 1e-6);
    EXPECT_NEAR(Time::UnscaledDeltaTime(), capped, 1e-6);
    EXPECT_NEAR(Time::TimeSinceStart(), capped * c.scale * c.frames, 1e-6);
  }
}

TEST(FrameLoopTest, FixedStepIsConfigurable) {
  engine::EngineSettings settings;
  settings.fixedDeltaTime = 0.01f;
  Engine engine(settings);
  auto* counter = engine.CreateObject("c")->AddComponent<StepCounter>();
  // 10 frames of 0.02 s are 0.2 s, or 20 steps of 0.01.
  for (int i = 0; i < 10; ++i) engine.Frame(0.02);
  EXPECT_EQ(counter->steps, 20);
  EXPECT_FLOAT_EQ(counter->stepDelta, 0.01f);
}

TEST(FrameLoopTest, TimeScaleSetInsideAStepStopsTheRemainingSteps) {
  struct Pauser : engine::Component {
    void FixedUpdate() override {
      ++steps;
      Time::SetTimeScale(0.0f);
    }
    int steps = 0;
  };
  Engine engine;
  auto* pauser = engine.CreateObject("p")->AddComponent<Pauser>();
  // 0.1 s has room for five steps of 0.02, but the first sets the scale to zero and the others are
  // dropped.
  engine.Frame(0.1);
  EXPECT_EQ(pauser->steps, 1);
}

TEST(InputTest, PointerStatesFollowTheEvents) {
  using engine::Input;
  using engine::InputEvent;
  Engine engine;
  struct Frame {
    std::vector<InputEvent> events;
    bool down, held, up;
  };
  auto down = [](float x) { return InputEvent{InputEvent::Type::PointerDown, {x, 10.0f}}; };
  auto move = [](float x) { return InputEvent{InputEvent::Type::PointerMove, {x, 10.0f}}; };
  auto up = [](float x) { return InputEvent{InputEvent::Type::PointerUp, {x, 10.0f}}; };
  const Frame frames[] = {
      {{}, false, false, false},
      {{down(100)}, true, true, false},
      {{move(150)}, false, true, false},
      {{}, false, true, false},
      {{up(160)}, false, false, true},
      {{down(5), up(6)}, true, true, true},  // a tap inside one frame
      {{}, false, false, false},
      {{down(1), down(2)}, true, true, false},  // a second down while held is no new press
  };
  int index = 0;
  // The rows run in one engine and build on each other: the third and fourth are held because of
  // the press in the second.
  for (const Frame& f : frames) {
    SCOPED_TRACE("frame " + std::to_string(index++));
    for (const InputEvent& e : f.events) Input::Feed(e);
    engine.Frame(0.01);
    EXPECT_EQ(Input::GetPointerDown(), f.down);
    EXPECT_EQ(Input::GetPointer(), f.held);
    EXPECT_EQ(Input::GetPointerUp(), f.up);
  }
  // The last event was down(2). It counted as no new press, yet it still moved the pointer.
  EXPECT_EQ(Input::PointerPosition(), engine::Vec2(2.0f, 10.0f));
}

TEST(InputTest, KeysGoDownHeldAndUp) {
  using engine::Input;
  using engine::InputEvent;
  using engine::Key;
  Engine engine;
  Input::Feed({InputEvent::Type::KeyDown, {}, Key::Space});
  engine.Frame(0.01);
  EXPECT_TRUE(Input::GetKeyDown(Key::Space));
  EXPECT_TRUE(Input::GetKey(Key::Space));
  EXPECT_FALSE(Input::GetKeyDown(Key::W));
  // A frame without events ends the down state, while held lasts until the key-up event.
  engine.Frame(0.01);
  EXPECT_FALSE(Input::GetKeyDown(Key::Space));
  EXPECT_TRUE(Input::GetKey(Key::Space));
  Input::Feed({InputEvent::Type::KeyUp, {}, Key::Space});
  engine.Frame(0.01);
  EXPECT_TRUE(Input::GetKeyUp(Key::Space));
  EXPECT_FALSE(Input::GetKey(Key::Space));
  EXPECT_EQ(engine::ParseKey("UpArrow"), Key::UpArrow);
  EXPECT_EQ(engine::ParseKey("Escape"), Key::Escape);
  EXPECT_FALSE(engine::ParseKey("Nope").has_value());
}

}  // namespace
