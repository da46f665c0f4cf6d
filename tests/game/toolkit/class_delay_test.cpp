/*
 * Drives the two ClassDelay waits, one counted in physics steps and one in scaled game seconds,
 * with an engine that the tests advance frame by frame. The fixture supplies a started host
 * component whose step count acts as the clock. Tests start a wait on a host, run frames and look
 * at whether and when the callback ran. Callbacks capture locals by reference, so the frames that
 * may fire them have to run while those locals are in scope. The time scale is static state, so
 * tests that change it set it back to 1.
 */
#include "game/toolkit/class_delay.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "support/engine_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using game::ClassDelay;

// Counts physics steps, so a test can say after which step a callback ran.
class StepCounter : public engine::Component {
 public:
  void FixedUpdate() override { ++steps; }
  int steps = 0;
};

class ClassDelayTest : public ::testing::Test {
 protected:
  ClassDelayTest() {
    host = engine.CreateObject("host")->AddComponent<StepCounter>();
    engine.Frame(0.0);  // starts the host
  }
  testing_support::EngineHarness engine;  // fixed step 0.02 s
  StepCounter* host = nullptr;
};

TEST_F(ClassDelayTest, WaitsTheGivenNumberOfPhysicsSteps) {
  for (int count : {1, 3, 7}) {
    SCOPED_TRACE("count " + std::to_string(count));
    // The same host serves all three counts, so its counter is not 0 on later rounds and steps are
    // measured from here.
    const int start = host->steps;
    int calledAtStep = -1;
    ClassDelay::DelayFramesCallBack(*host, count, [&] { calledAtStep = host->steps - start; });
    // Still -1 means the callback did not run inside the call; an immediate run would have stored
    // 0.
    EXPECT_EQ(calledAtStep, -1);
    // One frame of 0.02 s is one physics step.
    for (int i = 0; i < count + 2; ++i) engine.Frame(0.02);
    // Two spare frames were run, so a second or late call would show: for count 3, a call in step
    // 4 would leave 4 here.
    EXPECT_EQ(calledAtStep, count);
  }
}

TEST_F(ClassDelayTest, ZeroOrNegativeCountCallsBeforeReturning) {
  for (int count : {0, -5, INT32_MIN}) {
    SCOPED_TRACE("count " + std::to_string(count));
    int calls = 0;
    ClassDelay::Handle handle = ClassDelay::DelayFramesCallBack(*host, count, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(handle.Routine());
    handle.Stop();  // a finished routine: ignored
    // One more frame shows that the immediate call was not queued for later as well.
    engine.Frame(0.02);
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(ClassDelayTest, SecondsWaitInScaledGameTime) {
  struct Case {
    float timeScale;
    double realSecondsBefore;  // no call yet after this much real time
    double realSecondsAfter;  // called by then
  };
  // Two game seconds take 2 / 0.5 = 4 real seconds at half speed, hence the bounds 3.9 and 4.05.
  const std::vector<Case> cases = {{1.0f, 1.9, 2.05}, {0.5f, 3.9, 4.05}};
  for (const Case& c : cases) {
    SCOPED_TRACE("time scale " + std::to_string(c.timeScale));
    engine::Time::SetTimeScale(c.timeScale);
    int calls = 0;
    ClassDelay::DelaySecondCallBack(*host, 2.0f, [&] { ++calls; });
    engine.RunFor(c.realSecondsBefore, 0.01);
    EXPECT_EQ(calls, 0);
    engine.RunFor(c.realSecondsAfter - c.realSecondsBefore, 0.01);
    EXPECT_EQ(calls, 1);
  }
  engine::Time::SetTimeScale(1.0f);
}

TEST_F(ClassDelayTest, StoppedTimeHoldsTheWait) {
  engine::Time::SetTimeScale(0.0f);
  int calls = 0;
  ClassDelay::DelaySecondCallBack(*host, 2.0f, [&] { ++calls; });
  // Ten real seconds at scale 0 add no game time, so the full 2 seconds are still to come once the
  // scale is 1 again.
  engine.RunFor(10.0, 0.05);
  EXPECT_EQ(calls, 0);
  engine::Time::SetTimeScale(1.0f);
  engine.RunFor(2.1, 0.05);
  EXPECT_EQ(calls, 1);
}

// Differs from a step count of 0, which calls back before returning.
TEST_F(ClassDelayTest, ZeroSecondsStillWaitsForALaterFrame) {
  int calls = 0;
  ClassDelay::DelaySecondCallBack(*host, 0.0f, [&] { ++calls; });
  EXPECT_EQ(calls, 0);
  engine.Frame(0.02);
  EXPECT_EQ(calls, 1);
}

TEST_F(ClassDelayTest, AMissingCallbackIsSkipped) {
  ClassDelay::Handle frames = ClassDelay::DelayFramesCallBack(*host, 2, nullptr);
  ClassDelay::Handle seconds = ClassDelay::DelaySecondCallBack(*host, 0.1f, {});
  EXPECT_TRUE(frames.Routine());
  EXPECT_TRUE(seconds.Routine());
  // Half a second outlasts both waits (2 steps are 0.04 s), so each reaches the point where a
  // callback would be called.
  EXPECT_NO_THROW(engine.RunFor(0.5, 0.02));
}

TEST_F(ClassDelayTest, NoCallbackOnceTheHostIsGoneOrStopped) {
  enum class End { DestroyHostObject, DeactivateHostObject, StopHandle };
  for (End end : {End::DestroyHostObject, End::DeactivateHostObject, End::StopHandle}) {
    for (bool bySeconds : {false, true}) {
      SCOPED_TRACE("end " + std::to_string(static_cast<int>(end)) +
                   (bySeconds ? " seconds" : " steps"));
      // Each round gets its own host, because two of the endings destroy or deactivate it.
      auto* own = engine.CreateObject("own host")->AddComponent<StepCounter>();
      engine.Frame(0.02);
      int calls = 0;
      ClassDelay::Handle handle =
          bySeconds ? ClassDelay::DelaySecondCallBack(*own, 0.1f, [&] { ++calls; })
                    : ClassDelay::DelayFramesCallBack(*own, 3, [&] { ++calls; });
      ASSERT_TRUE(handle.Routine());
      // Leaves both kinds of wait unfinished, at 1 of 3 steps or 0.02 of 0.1 s, so the ending
      // strikes in mid-wait.
      engine.Frame(0.02);
      switch (end) {
        case End::DestroyHostObject:
          engine::Destroy(&own->GetSceneObject());
          break;
        case End::DeactivateHostObject:
          own->GetSceneObject().SetActive(false);
          break;
        case End::StopHandle:
          handle.Stop();
          break;
      }
      engine.RunFor(0.5, 0.02);
      EXPECT_EQ(calls, 0);
      // Stopping after the host is gone is harmless.
      handle.Stop();
    }
  }
}

}  // namespace
