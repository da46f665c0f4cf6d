/*
 * Runs coroutines on components and checks when each one starts, resumes and ends. A routine runs
 * up to its first wait inside StartRoutine; after that engine.Frame drives it, so a test starts a
 * routine, advances frames by a chosen time step and compares notes stamped with the frame number.
 * The waits covered are for a frame, scaled and unscaled seconds, a physics step and a condition.
 * The remaining tests cover endings: destroying or deactivating the host, stopping by handle,
 * finishing at once and throwing. Time is read and scaled through static calls, while the engine
 * belongs to the fixture.
 */
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Engine;
using engine::Routine;
using engine::Time;

/// Hosts routines and writes what they do into a list, with the frame number.
class Host : public engine::Component {
 public:
  // Three notes with a frame wait between them, so the stamps show exactly which frame ran which
  // part. With the start in frame 1 they read 1, 2 and 3.
  Routine Steps() {
    Note("step1");
    co_await engine::WaitForFrame();
    Note("step2");
    co_await engine::WaitForFrame();
    Note("step3");
  }
  Routine Seconds(double seconds) {
    co_await engine::WaitForSeconds(seconds);
    Note("elapsed");
    elapsedAt = Time::TimeSinceStart();
  }
  Routine FixedSteps(int count) {
    for (int i = 0; i < count; ++i) {
      co_await engine::WaitForFixedStep();
      Note("step");
    }
  }
  // Has no end of its own, so a tick count that stands still proves the routine was ended from
  // outside. The first tick falls inside StartRoutine, which puts the count one ahead of the
  // frames run since.
  Routine Forever() {
    while (true) {
      ++ticks;
      co_await engine::WaitForFrame();
    }
  }
  // Keeps the pointer, not the value, so that the test can change the answer between frames. The
  // bool must outlive the wait.
  Routine Until(bool* flag) {
    co_await engine::WaitUntil([flag] { return *flag; });
    Note("condition");
  }
  // Waits a frame first so that the exception leaves the routine while the engine resumes it, not
  // while the test is still inside StartRoutine.
  Routine Throws() {
    co_await engine::WaitForFrame();
    throw std::runtime_error("boom");
  }
  void Note(const std::string& what) {
    notes.push_back(what + "@" + std::to_string(Time::FrameCount()));
  }

  std::vector<std::string> notes;
  double elapsedAt = -1.0;
  int ticks = 0;
};

class RoutineTest : public ::testing::Test {
 protected:
  Host* MakeHost() { return engine.CreateObject("host")->AddComponent<Host>(); }
  // A new fixture object is made for each test, so each starts with an engine of its own and frame
  // numbers can be written as constants.
  Engine engine;
};

TEST_F(RoutineTest, FirstStepRunsInsideTheStartingCall) {
  Host* host = MakeHost();
  engine.Frame(0.01);  // frame 1
  host->StartRoutine(host->Steps());
  EXPECT_EQ(host->notes, (std::vector<std::string>{"step1@1"}));
  // Two of these frames carry the remaining steps; the third shows that a finished routine adds
  // nothing more.
  engine.Frame(0.01);
  engine.Frame(0.01);
  engine.Frame(0.01);
  EXPECT_EQ(host->notes, (std::vector<std::string>{"step1@1", "step2@2", "step3@3"}));
}

TEST_F(RoutineTest, FrameWaitStartedBeforeTheFirstFrameResumesInFrameTwo) {
  Host* host = MakeHost();
  host->StartRoutine(host->Steps());  // frame 0: before any frame ran
  engine.Frame(0.01);
  EXPECT_EQ(host->notes, (std::vector<std::string>{"step1@0", "step2@1"}));
}

TEST_F(RoutineTest, SecondsResumeInTheFirstFrameAtOrAfterTheDeadline) {
  struct Case {
    double wait;
    double dt;
    int frame;  // frame in which the routine resumes, started in frame 1
  };
  const Case cases[] = {
      {0.5, 0.1, 6},  // 0.1 + 0.5 = 0.6 reached exactly in frame 6
      {0.55, 0.1, 7},  // 0.65 lies between frames 6 and 7
      {1.5, 1.0 / 60.0, 91},  // a sum of sixtieths that lands a hair short still counts
      {0.0, 0.1, 2},  // never in the frame it began
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("wait " + std::to_string(c.wait) + " dt " + std::to_string(c.dt));
    // The cases share one engine, so frame numbers keep growing and the expected stamp is relative
    // to the case's first frame. The first case resumes in frame 6 and cleans up in frame 7; the
    // second therefore has first = 8 and expects 8 + 7 - 1 = 14.
    Host* host = MakeHost();
    host->notes.clear();
    uint64_t first = Time::FrameCount() + 1;
    engine.Frame(c.dt);
    host->StartRoutine(host->Seconds(c.wait));
    // The cap turns a wait that never ends into a failed size check instead of a hang. The longest
    // case needs 91 frames.
    for (int i = 0; i < 200 && host->notes.empty(); ++i) engine.Frame(c.dt);
    ASSERT_EQ(host->notes.size(), 1u);
    EXPECT_EQ(host->notes[0],
              "elapsed@" + std::to_string(first + static_cast<uint64_t>(c.frame) - 1));
    // Destruction takes effect during a frame, so one more is run to clear the host away before
    // the next case.
    engine.Destroy(&host->GetSceneObject());
    engine.Frame(c.dt);
  }
}

TEST_F(RoutineTest, SecondsNeverElapseAtTimeScaleZero) {
  Host* host = MakeHost();
  host->StartRoutine(host->Seconds(0.1));
  // Scaled time stands still from here on, so 120 frames, two seconds of real steps, bring the 0.1
  // s deadline no closer.
  Time::SetTimeScale(0.0f);
  for (int i = 0; i < 120; ++i) engine.Frame(1.0 / 60.0);
  EXPECT_TRUE(host->notes.empty());
  EXPECT_DOUBLE_EQ(Time::TimeSinceStart(), 0.0);
  Time::SetTimeScale(1.0f);
  // Six sixtieths add up to just the 0.1 s wait; the seventh frame keeps the check clear of
  // rounding.
  for (int i = 0; i < 7; ++i) engine.Frame(1.0 / 60.0);
  EXPECT_EQ(host->notes.size(), 1u);
}

TEST_F(RoutineTest, UnscaledSecondsRunAtTimeScaleZero) {
  struct Pause : engine::Component {
    Routine Wait() {
      co_await engine::WaitForUnscaledSeconds(0.5);
      done = true;
    }
    bool done = false;
  };
  auto* pause = engine.CreateObject("p")->AddComponent<Pause>();
  pause->StartRoutine(pause->Wait());
  Time::SetTimeScale(0.0f);
  // Frames of 0.1 s pass the 0.5 s wait only if the unscaled step is what counts.
  engine.RunFor(0.6, 0.1);
  EXPECT_TRUE(pause->done);
}

TEST_F(RoutineTest, FixedStepWaitsFollowPhysicsSteps) {
  Host* host = MakeHost();
  host->StartRoutine(host->FixedSteps(3));
  // A fixed step is 0.02 s here: 0.05 holds two and leaves 0.01 over. Both notes carry the same
  // frame number because one frame ran both steps.
  engine.Frame(0.05);  // two steps
  EXPECT_EQ(host->notes, (std::vector<std::string>{"step@1", "step@1"}));
  engine.Frame(0.01);  // 0.01 + 0.01 left over = one step
  EXPECT_EQ(host->notes.size(), 3u);
}

TEST_F(RoutineTest, RoutineEndsWithItsHost) {
  struct Case {
    const char* name;
    void (*end)(Engine&, Host&);
    bool comesBack;
  };
  const Case cases[] = {
      {"object destroyed", [](Engine& e, Host& h) { e.Destroy(&h.GetSceneObject()); }, false},
      {"component destroyed", [](Engine& e, Host& h) { e.Destroy(&h); }, false},
      {"object deactivated", [](Engine&, Host& h) { h.GetSceneObject().SetActive(false); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host* host = MakeHost();
    // After a destroy the raw pointer must not be followed. The Ref turns false once its object is
    // gone, so the destroy cases ask it and leave the host alone.
    engine::Ref<Host> ref(host);
    host->StartRoutine(host->Forever());
    engine.Frame(0.01);
    // One tick came from StartRoutine and one from the frame.
    EXPECT_EQ(host->ticks, 2);
    c.end(engine, *host);
    engine.Frame(0.01);
    engine.Frame(0.01);
    if (c.comesBack) {
      ASSERT_TRUE(ref);
      EXPECT_EQ(host->ticks, 2);
      // Reactivating does not bring the routine back.
      host->GetSceneObject().SetActive(true);
      engine.Frame(0.01);
      EXPECT_EQ(host->ticks, 2);
      engine.Destroy(&host->GetSceneObject());
      engine.Frame(0.01);
    } else {
      EXPECT_FALSE(ref);
    }
  }
}

TEST_F(RoutineTest, StoppedByHandle) {
  Host* host = MakeHost();
  // Forever is still waiting when StartRoutine returns, so there is something left to stop and the
  // handle is true.
  engine::RoutineHandle handle = host->StartRoutine(host->Forever());
  ASSERT_TRUE(handle);
  engine.Frame(0.01);
  host->StopRoutine(handle);
  host->StopRoutine(handle);  // twice is harmless
  engine.Frame(0.01);
  EXPECT_EQ(host->ticks, 2);
}

TEST_F(RoutineTest, FinishedInTheFirstStepGivesNoHandle) {
  struct Quick : engine::Component {
    Routine Run() {
      ran = true;
      co_return;
    }
    bool ran = false;
  };
  auto* quick = engine.CreateObject("q")->AddComponent<Quick>();
  // Run reaches its end inside this call. An empty handle therefore does not mean that the routine
  // failed to run, which the flag confirms.
  EXPECT_FALSE(quick->StartRoutine(quick->Run()));
  EXPECT_TRUE(quick->ran);
}

TEST_F(RoutineTest, ConditionIsCheckedEveryFrame) {
  Host* host = MakeHost();
  bool flag = false;
  host->StartRoutine(host->Until(&flag));
  engine.Frame(0.01);
  engine.Frame(0.01);
  EXPECT_TRUE(host->notes.empty());
  // Set after frame 2, so the check made in frame 3 is the first to see it.
  flag = true;
  engine.Frame(0.01);
  EXPECT_EQ(host->notes, (std::vector<std::string>{"condition@3"}));
}

TEST_F(RoutineTest, ThrowingRoutineEndsWithAnErrorLine) {
  engine::LogCapture log;
  Host* host = MakeHost();
  host->StartRoutine(host->Throws());
  engine.Frame(0.01);
  // A second frame after the throw shows that the routine is not resumed and the error not logged
  // again.
  engine.Frame(0.01);
  EXPECT_EQ(log.ErrorCount(), 1);
  EXPECT_EQ(log.Count("boom"), 1);
}

TEST_F(RoutineTest, RoutineOnInactiveObjectIsRefused) {
  engine::LogCapture log;
  Host* host = MakeHost();
  host->GetSceneObject().SetActive(false);
  // A refusal comes before the first step: no note is written, the handle is empty and one error
  // is logged.
  EXPECT_FALSE(host->StartRoutine(host->Steps()));
  EXPECT_TRUE(host->notes.empty());
  EXPECT_EQ(log.ErrorCount(), 1);
}

TEST_F(RoutineTest, RoutineThatDeactivatesItsOwnHostStopsCleanly) {
  struct Self : engine::Component {
    Routine Run() {
      co_await engine::WaitForFrame();
      // The routine is ended while its own code is on the stack. The running step goes on to the
      // next wait and is not resumed from there; the component itself still exists, so the test
      // can read its flags afterwards.
      GetSceneObject().SetActive(false);
      after = true;  // the current step still finishes
      co_await engine::WaitForFrame();
      resumedAgain = true;
    }
    bool after = false;
    bool resumedAgain = false;
  };
  auto* self = engine.CreateObject("s")->AddComponent<Self>();
  self->StartRoutine(self->Run());
  engine.RunFor(0.1, 0.01);
  EXPECT_TRUE(self->after);
  EXPECT_FALSE(self->resumedAgain);
}

}  // namespace
