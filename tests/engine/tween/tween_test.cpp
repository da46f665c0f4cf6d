/*
 * Drives tweens frame by frame through an engine harness and checks the values they write, the
 * frame they end in and the callbacks they fire. Each test makes its own objects, starts tweens on
 * them, advances time with Frames and then compares positions or counters with numbers worked out
 * by hand. Time passes only when a test asks for a frame, so the results do not depend on the wall
 * clock. Tweens reach their values either through a Transform or through getter and setter
 * lambdas, for which FakeRect supplies the storage.
 */
#include "engine/tween/tween.h"
#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/tween/tween_system.h"
#include "support/engine_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

using namespace engine;

/// A stand-in for a UI rectangle: a component with an anchored position.
struct FakeRect : Component {
  Vec2 anchoredPosition{0.0f};
};

// GoogleTest builds a new fixture for each test, so objects and running tweens do not pass from
// one test to the next through these members.
class TweenTest : public ::testing::Test {
 protected:
  TweenTest() : system(tween::Install(engine.Get())) {}

  /// Frames of 0.05 s.
  void Frames(int count, double dt = 0.05) {
    // With the default step, 20 frames make one second; the frame counts in the tests rest on that
    // conversion.
    for (int i = 0; i < count; ++i) engine.Frame(dt);
  }
  // The reference belongs to the created object, so it may be used only while that object lives.
  Transform& Make(const std::string& name, const Vec3& position = Vec3(0.0f)) {
    Transform& t = engine.CreateObject(name)->GetTransform();
    t.SetPosition(position);
    return t;
  }

  // Must stay declared before system: members are built in declaration order, and the constructor
  // installs the tween system into this harness.
  testing_support::EngineHarness engine;
  TweenSystem& system;
};

TEST_F(TweenTest, EasesAndDurations) {
  struct Case {
    Ease ease;
    float duration;
  };
  // The durations are whole multiples of the 0.05 s step, so the last sampled frame lands on the
  // end of the tween.
  const Case cases[] = {{Ease::Linear, 1.0f},    {Ease::InQuad, 0.5f},  {Ease::OutQuad, 2.0f},
                        {Ease::InOutQuad, 1.0f}, {Ease::InSine, 0.25f}, {Ease::OutSine, 1.5f},
                        {Ease::InOutSine, 1.0f}, {Ease::OutBack, 1.0f}, {Ease::OutBounce, 0.75f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(tween::EaseName(c.ease)) + " over " + std::to_string(c.duration));
    Transform& t = Make("Mover");
    bool done = false;
    Tween::MovePosition(t, Vec3(10.0f, 0.0f, -4.0f), c.duration).SetEase(c.ease).OnComplete([&] {
      done = true;
    });
    // Rounds instead of truncating, because 0.05f is not exact and a quotient just under a whole
    // number would lose a frame. For 0.75 s the result is 15.
    int frames = static_cast<int>(std::lround(c.duration / 0.05f));
    for (int i = 1; i <= frames; ++i) {
      Frames(1);
      // The expected value comes from the same ease function at the elapsed share of time, capped
      // at 1. For 2 s, frame 10 gives 0.5 / 2 = 0.25.
      float e = tween::Evaluate(c.ease, std::min(i * 0.05f / c.duration, 1.0f));
      ASSERT_NEAR(t.Position().x, 10.0f * e, 1e-3f) << "frame " << i;
      ASSERT_NEAR(t.Position().z, -4.0f * e, 1e-3f) << "frame " << i;
    }
    // One spare frame, so this test does not depend on the exact frame of completion;
    // EndsInTheFrameItsDurationIsReached pins that down.
    Frames(1);
    EXPECT_TRUE(done);
    // Compared exactly: the end must be the requested target itself, not an interpolated value
    // close to it.
    EXPECT_EQ(t.Position(), Vec3(10.0f, 0.0f, -4.0f));
  }
  EXPECT_EQ(Tween::ActiveCount(), 0u);
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
  Transform& t = Make("Mover");
  Tween::MoveLocal(t, Vec3(0.0f, 8.0f, 0.0f), 1.0f);
  Frames(10);  // half way in time
  // OutQuad at half time gives 1 - 0.5 * 0.5 = 0.75, so y is 6 of 8. A linear default would give
  // 4.
  EXPECT_NEAR(t.LocalPosition().y, 8.0f * 0.75f, 1e-3f);
}

TEST_F(TweenTest, BackAndForthLoopSwingsBetweenTheEnds) {
  // A hand swinging its local x from x to -x, 0.5 s each way, linear, without end.
  Transform& hand = Make("Hand", Vec3(2.0f, 1.0f, 0.0f));
  TweenHandle swing = Tween::MoveAxis(hand, 0, -2.0f, 0.5f, true)
                          .SetEase(Ease::Linear)
                          .SetLoops(-1, LoopType::Yoyo);
  for (int frame = 1; frame <= 60; ++frame) {
    Frames(1);
    float time = frame * 0.05f;
    // The small addition keeps a quotient just under a whole number from counting as the cycle
    // before. Frame 10 is 0.5 s and must give cycle 1.
    float cycle = std::floor(time / 0.5f + 1e-4f);
    float along = time / 0.5f - cycle;
    // At a cycle boundary the addition above can leave this remainder slightly off zero, even
    // negative, so it is set to the exact start of the cycle.
    if (along < 1e-4f) along = 0.0f;
    bool back = static_cast<int>(cycle) % 2 == 1;
    float progress = back ? 1.0f - along : along;
    // Worked example: frame 15 is 0.75 s, so cycle is 1 and along is 0.5. The swing is on its way
    // back with progress 0.5, and x is 2 - 4 * 0.5 = 0.
    ASSERT_NEAR(hand.LocalPosition().x, 2.0f - 4.0f * progress, 2e-3f) << "frame " << frame;
    ASSERT_FLOAT_EQ(hand.LocalPosition().y, 1.0f);
  }
  EXPECT_TRUE(swing.IsActive());
  swing.Kill();
  // Read after the kill, so the exact comparison below shows that no later frame writes to the
  // hand.
  float x = hand.LocalPosition().x;
  Frames(3);
  EXPECT_FALSE(swing.IsActive());
  EXPECT_EQ(hand.LocalPosition().x, x);
}

TEST_F(TweenTest, RestartLoopsRunTheirCountThenCompleteOnce) {
  struct Case {
    LoopType type;
    int loops;
    float end;
  };
  // An even number of yoyo cycles ends at the start, 0, and an odd number at the far end, 6. A
  // restart loop ends at 6 because its last cycle does not jump back.
  for (const Case& c : {Case{LoopType::Restart, 3, 6.0f}, Case{LoopType::Yoyo, 2, 0.0f},
                        Case{LoopType::Yoyo, 3, 6.0f}}) {
    SCOPED_TRACE(std::to_string(c.loops) + (c.type == LoopType::Yoyo ? " yoyo" : " restart"));
    Transform& t = Make("Looper");
    int completed = 0;
    // Lies outside the 0 to 6 path, so a callback that never ran cannot pass for an end value.
    float lastSeen = -1.0f;
    Tween::MovePosition(t, Vec3(6.0f, 0.0f, 0.0f), 0.2f)
        .SetEase(Ease::Linear)
        .SetLoops(c.loops, c.type)
        .OnComplete([&] {
          ++completed;
          // Taken inside the callback to prove that the final position is already written when
          // OnComplete runs.
          lastSeen = t.Position().x;
        });
    Frames(4);  // one cycle
    EXPECT_EQ(completed, 0);
    // After one whole cycle: a restart is back at its start, a yoyo at the far end.
    float expected = c.type == LoopType::Restart ? 0.0f : 6.0f;
    EXPECT_NEAR(t.Position().x, expected, 1e-3f);
    // With the cycle already run, this is one cycle more than the loops need. The surplus would
    // expose a second completion or a further loop.
    Frames(4 * c.loops);
    EXPECT_EQ(completed, 1);
    EXPECT_FLOAT_EQ(lastSeen, c.end);
    EXPECT_FLOAT_EQ(t.Position().x, c.end);
  }
}

TEST_F(TweenTest, IndependentTweensMoveAtTimeScaleZero) {
  Transform& scaled = Make("Scaled");
  Transform& unscaled = Make("Unscaled");
  FakeRect* panel = engine.CreateObject("Panel")->AddComponent<FakeRect>();
  // Left on the default update, this tween follows the time scale; the two below opt out through
  // SetUpdate(true).
  Tween::MovePosition(scaled, Vec3(1.0f, 0.0f, 0.0f), 0.5f);
  Tween::MovePosition(unscaled, Vec3(1.0f, 0.0f, 0.0f), 0.5f).SetUpdate(true);
  Tween::AnchoredMove(
      panel, [panel] { return panel->anchoredPosition; },
      [panel](Vec2 p) { panel->anchoredPosition = p; }, Vec2(0.0f, 300.0f), 0.25f)
      .SetUpdate(true);
  Time::SetTimeScale(0.0f);
  // Ten frames are 0.5 s of unscaled time, enough for both independent tweens to finish, while the
  // scaled one must not leave 0.
  Frames(10);
  EXPECT_EQ(scaled.Position().x, 0.0f);
  EXPECT_FLOAT_EQ(unscaled.Position().x, 1.0f);
  EXPECT_EQ(panel->anchoredPosition, Vec2(0.0f, 300.0f));
  // At half speed the scaled tween takes twice the frames.
  Time::SetTimeScale(0.5f);
  Frames(10);
  // Ten frames at half speed are 0.25 s, half of the 0.5 s duration. The default OutQuad turns
  // that 0.5 into 0.75.
  EXPECT_NEAR(scaled.Position().x, 0.75f, 1e-3f);
  Frames(10);
  EXPECT_FLOAT_EQ(scaled.Position().x, 1.0f);
}

TEST_F(TweenTest, PunchAndShakeEndWhereTheyStarted) {
  Transform& badge = Make("Badge");
  badge.SetLocalScale(Vec3(2.0f));
  FakeRect* rect = engine.CreateObject("Text")->AddComponent<FakeRect>();
  rect->anchoredPosition = Vec2(40.0f, -12.0f);
  Tween::PunchScale(badge, Vec3(0.5f), 1.0f, 10, 1.0f);
  const float strength = 30.0f;
  Tween::AnchoredShake(
      rect, [rect] { return rect->anchoredPosition; },
      [rect](Vec2 p) { rect->anchoredPosition = p; }, 1.0f, strength, 10, 90.0f, false, true);
  float widestScale = 0.0f;
  float widestShake = 0.0f;
  bool everSmaller = false;
  // Stops at 0.95 s, before the 1 s effects end, so that what is measured is the motion and not
  // the restored start value.
  for (int i = 0; i < 19; ++i) {
    Frames(1);
    widestScale = std::max(widestScale, std::abs(badge.LocalScale().x - 2.0f));
    everSmaller = everSmaller || badge.LocalScale().x < 2.0f - 1e-3f;
    // The punch is the same on each axis, so the scale has to stay uniform throughout.
    EXPECT_FLOAT_EQ(badge.LocalScale().x, badge.LocalScale().y);
    float away = glm::length(rect->anchoredPosition - Vec2(40.0f, -12.0f));
    EXPECT_LE(away, strength + 1e-3f);
    widestShake = std::max(widestShake, away);
  }
  // The lower limits here and for the shake rule out an effect that merely stays still, which
  // would satisfy the upper limits and the return to the start.
  EXPECT_GT(widestScale, 0.1f);
  EXPECT_LE(widestScale, 0.5f + 1e-4f);
  EXPECT_TRUE(everSmaller);  // with full elasticity it swings back past the start
  EXPECT_GT(widestShake, 5.0f);
  // Takes the time past 1 s. The start values must then be back exactly, with no residue of the
  // oscillation.
  Frames(2);
  EXPECT_EQ(badge.LocalScale(), Vec3(2.0f));
  EXPECT_EQ(rect->anchoredPosition, Vec2(40.0f, -12.0f));
  EXPECT_EQ(Tween::ActiveCount(), 0u);
}

TEST_F(TweenTest, ShakeWithSnappingWritesWholePixels) {
  FakeRect* rect = engine.CreateObject("Text")->AddComponent<FakeRect>();
  Tween::AnchoredShake(
      rect, [rect] { return rect->anchoredPosition; },
      [rect](Vec2 p) { rect->anchoredPosition = p; }, 0.5f, 20.0f, 10, 90.0f, true, false);
  // Nine frames are 0.45 s of 0.5 s, so the samples are taken while the shake is still running.
  for (int i = 0; i < 9; ++i) {
    Frames(1);
    // A value equal to its own rounding is whole in both components.
    EXPECT_EQ(rect->anchoredPosition, glm::round(rect->anchoredPosition));
  }
}

TEST_F(TweenTest, DestroyedTargetIsKilledQuietly) {
  LogCapture log;
  SceneObject* object = engine.CreateObject("Doomed");
  Transform& t = object->GetTransform();
  FakeRect* rect = object->AddComponent<FakeRect>();
  bool completed = false;
  int writes = 0;
  // Both tweens run for 1 s and are only a quarter done when the object is destroyed after five
  // frames.
  TweenHandle move = Tween::MovePosition(t, Vec3(5.0f), 1.0f).OnComplete([&] { completed = true; });
  TweenHandle slide = Tween::AnchoredMove(
      rect, [rect] { return rect->anchoredPosition; },
      [rect, &writes](Vec2 p) {
        // Counts the setter calls, since the rectangle itself cannot be read once its object is
        // gone.
        ++writes;
        rect->anchoredPosition = p;
      },
      Vec2(100.0f), 1.0f);
  Frames(5);
  int writesBefore = writes;
  Destroy(object);
  // These 1.5 s outlast the 0.75 s the tweens had left, so a surviving tween would complete and
  // set the flag.
  Frames(30);
  EXPECT_FALSE(move.IsActive());
  EXPECT_FALSE(slide.IsActive());
  EXPECT_FALSE(completed);
  EXPECT_LE(writes, writesBefore + 1);  // at most the frame of the destroy itself
  EXPECT_EQ(Tween::ActiveCount(), 0u);
  // Losing a target is an ordinary end for a tween and must not be logged as an error.
  EXPECT_EQ(log.ErrorCount(), 0);
}

TEST_F(TweenTest, OnCompleteFiresOnceAndKillSkipsIt) {
  Transform& a = Make("A");
  Transform& b = Make("B");
  Transform& c = Make("C");
  int doneA = 0;
  int doneB = 0;
  int doneC = 0;
  Tween::MovePosition(a, Vec3(1.0f), 0.1f).OnComplete([&] { ++doneA; });
  TweenHandle killB = Tween::MovePosition(b, Vec3(1.0f), 0.5f).OnComplete([&] { ++doneB; });
  TweenHandle finishC = Tween::MovePosition(c, Vec3(3.0f), 0.5f).OnComplete([&] { ++doneC; });
  // At 0.1 s the first tween is done, while the other two are a fifth of the way through their 0.5
  // s.
  Frames(2);
  killB.Kill();
  // Passing true finishes the tween on the spot: the end value and the callback are checked before
  // another frame runs.
  finishC.Kill(true);
  EXPECT_EQ(c.Position(), Vec3(3.0f));
  EXPECT_EQ(doneC, 1);
  finishC.Kill(true);  // a dead handle does nothing
  Frames(20);
  EXPECT_EQ(doneA, 1);
  EXPECT_EQ(doneB, 0);
  EXPECT_EQ(doneC, 1);
  // The plain kill left this object part of the way along; a full second has passed since, twice
  // the tween's duration.
  EXPECT_LT(b.Position().x, 1.0f);
}

TEST_F(TweenTest, NewMoveStartsFromWhereTheTargetIsNow) {
  Transform& t = Make("Tube");
  Tween::MovePosition(t, Vec3(10.0f, 0.0f, 0.0f), 1.0f).SetEase(Ease::Linear);
  Frames(10);
  ASSERT_NEAR(t.Position().x, 5.0f, 1e-3f);
  // The first move is still running towards x = 10, so both tweens write the same position from
  // here on.
  Tween::MovePosition(t, Vec3(5.0f, 4.0f, 0.0f), 1.0f).SetEase(Ease::Linear);
  Frames(5);
  // The second move began at (5, 0, 0); it runs after the first each frame, so it wins.
  EXPECT_NEAR(t.Position().y, 1.0f, 1e-3f);
  EXPECT_NEAR(t.Position().x, 5.0f, 1e-3f);
  // The first move ends after five of these frames at x = 10, but the second goes on writing for
  // fifteen more and decides the final place.
  Frames(20);
  EXPECT_EQ(t.Position(), Vec3(5.0f, 4.0f, 0.0f));
}

TEST_F(TweenTest, AxisMoveLeavesTheOtherAxesFree) {
  Transform& machine = Make("Machine", Vec3(1.0f, 0.0f, 2.0f));
  Tween::MoveAxis(machine, 1, 10.0f, 1.0f);
  for (int i = 0; i < 10; ++i) {
    // Reads the position anew each frame, so x and y go back unchanged and only z advances.
    Vec3 p = machine.Position();
    machine.SetPosition(Vec3(p.x, p.y, p.z + 0.1f));  // something else drives z meanwhile
    Frames(1);
  }
  // Ten steps of 0.1 take z from 2 to 3. A tween that wrote back a stored start position would
  // undo them.
  EXPECT_NEAR(machine.Position().z, 3.0f, 1e-4f);
  EXPECT_NEAR(machine.Position().y, 10.0f * 0.75f, 1e-3f);
  EXPECT_FLOAT_EQ(machine.Position().x, 1.0f);
}

TEST_F(TweenTest, DelayWaitsBeforeTakingTheStartValue) {
  Transform& t = Make("Late");
  Tween::MovePosition(t, Vec3(4.0f, 0.0f, 0.0f), 0.5f).SetEase(Ease::Linear).SetDelay(0.25f);
  Frames(2);
  t.SetPosition(Vec3(2.0f, 0.0f, 0.0f));  // moved before the tween begins
  Frames(3);  // 0.25 s waited: the tween begins from x = 2
  EXPECT_NEAR(t.Position().x, 2.0f, 1e-3f);
  Frames(5);
  // Half of the way from 2 to 4. Had the start been taken when the tween was made, at 0, x would
  // be 2 here.
  EXPECT_NEAR(t.Position().x, 3.0f, 1e-3f);
  Frames(5);
  EXPECT_FLOAT_EQ(t.Position().x, 4.0f);
}

TEST_F(TweenTest, RotateTurnsTheShortWay) {
  Transform& camera = Make("Camera");
  camera.SetEulerAngles(Vec3(0.0f, 350.0f, 0.0f));
  Tween::Rotate(camera, Vec3(0.0f, 10.0f, 0.0f), 1.0f).SetEase(Ease::Linear);
  Frames(10);
  // From 350 to 10 the short way is 20 degrees through 0, so half time faces 0. The long way would
  // face 180.
  EXPECT_NEAR(math::Angle(camera.Rotation(), math::Euler(0.0f, 0.0f, 0.0f)), 0.0f, 0.05f);
  Frames(10);
  EXPECT_NEAR(math::Angle(camera.Rotation(), math::Euler(0.0f, 10.0f, 0.0f)), 0.0f, 0.05f);
}

TEST_F(TweenTest, FloatTweenAndTweensStartedFromCallbacks) {
  float value = 0.0f;
  int secondStarted = 0;
  // There is no target object here, so only the setter receives the value; it writes to a local
  // that outlives both tweens.
  Tween::Float(nullptr, 2.0f, 4.0f, 0.1f, [&](float v) { value = v; })
      .SetEase(Ease::Linear)
      .OnComplete([&] {
        ++secondStarted;
        Tween::Float(nullptr, 4.0f, 0.0f, 0.1f, [&](float v) { value = v; }).SetEase(Ease::Linear);
      });
  Frames(1);
  EXPECT_NEAR(value, 3.0f, 1e-4f);
  Frames(1);
  // Still 4 shows that the new tween was not advanced in the frame that made it, since one step
  // would already give 2.
  EXPECT_FLOAT_EQ(value, 4.0f);
  EXPECT_EQ(secondStarted, 1);
  // The tween made inside the callback waits for the next frame.
  EXPECT_EQ(Tween::ActiveCount(), 1u);
  Frames(1);
  EXPECT_NEAR(value, 2.0f, 1e-4f);
  Frames(1);
  EXPECT_FLOAT_EQ(value, 0.0f);
}

TEST_F(TweenTest, ThrowingCallbacksAreLoggedAndContained) {
  LogCapture log;
  // Lasts a single frame, so the throwing setter and the throwing callback both come up within the
  // two frames below.
  Tween::Float(nullptr, 0.0f, 1.0f, 0.05f, [](float) {
    throw std::runtime_error("bad setter");
  }).OnComplete([] { throw std::runtime_error("bad callback"); });
  EXPECT_NO_THROW(Frames(2));
  EXPECT_GE(log.Count("[tween] a tween's setter threw: bad setter"), 1);
  // The completion callback still runs, exactly once, although the setter threw before it.
  EXPECT_EQ(log.Count("[tween] a tween's OnComplete threw: bad callback"), 1);
  EXPECT_EQ(Tween::ActiveCount(), 0u);
}

TEST_F(TweenTest, KillTweensOfATarget) {
  Transform& a = Make("A");
  Transform& b = Make("B");
  Tween::MovePosition(a, Vec3(1.0f), 1.0f);
  // A second tween of another kind on the same target, to check that the kill goes by target and
  // not by property.
  Tween::Scale(a, Vec3(2.0f), 1.0f);
  Tween::MovePosition(b, Vec3(1.0f), 1.0f);
  EXPECT_EQ(Tween::ActiveCount(), 3u);
  Tween::KillTweensOf(a);
  // Lets b move, which shows that its tween survived, while a must remain exactly where it was
  // made.
  Frames(1);
  EXPECT_EQ(Tween::ActiveCount(), 1u);
  EXPECT_EQ(a.Position(), Vec3(0.0f));
  EXPECT_GT(b.Position().x, 0.0f);
}

}  // namespace

namespace {

TEST_F(TweenTest, EndsInTheFrameItsDurationIsReached) {
  // Sums of float frame deltas come out a hair short of the duration; the tween must still end
  // on time, not a frame late.
  struct Case {
    float duration;
    double dt;
    int frames;
  };
  // The frame counts are duration divided by step, for example 0.65 / 0.05 = 13 and 0.25 * 60 =
  // 15.
  const Case cases[] = {
      {1.0f, 0.02, 50}, {0.25f, 1.0 / 60.0, 15}, {0.65f, 0.05, 13}, {3.0f, 0.1, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.duration) + " s at " + std::to_string(c.dt));
    Transform& t = Make("Mover");
    int doneAt = -1;
    // Declared outside the loop because the callback captures it by reference and reads the number
    // of the frame being run.
    int frame = 0;
    Tween::MovePosition(t, Vec3(5.0f), c.duration).OnComplete([&] { doneAt = frame; });
    // Stops once the callback has run and allows two frames too many, so a late end is reported as
    // a wrong number and not as -1.
    for (frame = 1; frame <= c.frames + 2 && doneAt < 0; ++frame) engine.Frame(c.dt);
    EXPECT_EQ(doneAt, c.frames);
    EXPECT_EQ(t.Position(), Vec3(5.0f));
  }
}

}  // namespace
