/*
 * Pins down the easing curves by known values, by their fixed ends and by the symmetries within a
 * family. Evaluate takes a curve and a fraction of the running time, where 0 is the start and 1
 * the end. The table of values covers the plain families; Back and Elastic are held by the end,
 * continuity and mirror checks, and Bounce by the end and continuity checks.
 */
#include "engine/tween/ease.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using engine::Ease;
using engine::tween::EaseName;
using engine::tween::Evaluate;

// This list is kept by hand: an ease missing from it is not covered by the end and continuity
// checks.
const Ease kAll[] = {Ease::Linear,    Ease::InQuad,     Ease::OutQuad,    Ease::InOutQuad,
                     Ease::InSine,    Ease::OutSine,    Ease::InOutSine,  Ease::InCubic,
                     Ease::OutCubic,  Ease::InOutCubic, Ease::InBack,     Ease::OutBack,
                     Ease::InOutBack, Ease::InElastic,  Ease::OutElastic, Ease::InOutElastic,
                     Ease::OutBounce};

TEST(EaseTest, KnownValuesOfTheBasicFamilies) {
  const float pi = 3.14159265358979f;
  struct Case {
    Ease ease;
    float t;
    float expected;
  };
  // OutQuad at 0.2 is 1 - 0.8 * 0.8 = 0.36. The InOut forms run the In curve at half size first:
  // InOutQuad at 0.25 is 2 * 0.25 * 0.25 = 0.125, and at 0.75 it is 1 - 0.125 = 0.875.
  const Case cases[] = {
      {Ease::Linear, 0.3f, 0.3f},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::InQuad, 0.2f, 0.04f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::OutQuad, 0.2f, 0.36f},
      {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InOutQuad, 0.5f, 0.5f},
      {Ease::InOutQuad, 0.75f, 0.875f},
      {Ease::InSine, 0.5f, 1.0f - std::cos(pi / 4.0f)},
      {Ease::OutSine, 0.5f, std::sin(pi / 4.0f)},
      {Ease::InOutSine, 0.25f, 0.5f * (1.0f - std::cos(pi / 4.0f))},
      {Ease::InOutSine, 0.5f, 0.5f},
      {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},
      {Ease::InOutCubic, 0.25f, 0.0625f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(EaseName(c.ease)) + " at " + std::to_string(c.t));
    EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-6f);
  }
}

TEST(EaseTest, EveryEaseStartsAtZeroEndsAtOneAndClampsItsInput) {
  for (Ease ease : kAll) {
    SCOPED_TRACE(EaseName(ease));
    // The ends are compared exactly, since a tolerance would hide a curve that stops just short of
    // its target.
    EXPECT_EQ(Evaluate(ease, 0.0f), 0.0f);
    EXPECT_EQ(Evaluate(ease, 1.0f), 1.0f);
    EXPECT_EQ(Evaluate(ease, -0.5f), 0.0f);
    EXPECT_EQ(Evaluate(ease, 2.0f), 1.0f);
    // Continuous: no jumps between close samples, also near the ends.
    float previous = 0.0f;
    // Samples lie 0.001 apart, so the 0.05 limit allows a slope of nearly 50: quick elastic swings
    // pass while a jump fails.
    for (int i = 1; i <= 1000; ++i) {
      float value = Evaluate(ease, i / 1000.0f);
      EXPECT_LT(std::abs(value - previous), 0.05f) << "at " << i / 1000.0f;
      previous = value;
    }
  }
}

TEST(EaseTest, InOutFamiliesAreSymmetricAndTheOthersMonotonic) {
  const Ease symmetric[] = {Ease::InOutQuad, Ease::InOutSine, Ease::InOutCubic, Ease::InOutBack,
                            Ease::InOutElastic};
  for (Ease ease : symmetric) {
    SCOPED_TRACE(EaseName(ease));
    for (float t = 0.05f; t < 0.5f; t += 0.05f) {
      // The curve is symmetric about its middle point: InOutQuad gives 0.125 at 0.25 and 0.875 at
      // 0.75, which add up to 1.
      EXPECT_NEAR(Evaluate(ease, t) + Evaluate(ease, 1.0f - t), 1.0f, 1e-4f) << "at " << t;
    }
  }
  // Back, Elastic and Bounce are left out because they turn back on their way.
  const Ease monotonic[] = {Ease::Linear,   Ease::InQuad,    Ease::OutQuad,   Ease::InOutQuad,
                            Ease::InSine,   Ease::OutSine,   Ease::InOutSine, Ease::InCubic,
                            Ease::OutCubic, Ease::InOutCubic};
  for (Ease ease : monotonic) {
    SCOPED_TRACE(EaseName(ease));
    for (int i = 1; i <= 100; ++i) {
      EXPECT_GE(Evaluate(ease, i / 100.0f), Evaluate(ease, (i - 1) / 100.0f));
    }
  }
  // The In and Out forms mirror each other.
  const std::pair<Ease, Ease> mirrored[] = {{Ease::InQuad, Ease::OutQuad},
                                            {Ease::InSine, Ease::OutSine},
                                            {Ease::InCubic, Ease::OutCubic},
                                            {Ease::InBack, Ease::OutBack},
                                            {Ease::InElastic, Ease::OutElastic}};
  for (const auto& [in, out] : mirrored) {
    SCOPED_TRACE(EaseName(in));
    for (float t = 0.1f; t < 1.0f; t += 0.1f) {
      // InQuad at 0.2 is 0.04; OutQuad at 0.8 is 0.96, and 1 - 0.96 is 0.04 again.
      EXPECT_NEAR(Evaluate(in, t), 1.0f - Evaluate(out, 1.0f - t), 1e-4f) << "at " << t;
    }
  }
  // Back overshoots: below 0 early for In, above 1 late for Out.
  EXPECT_LT(Evaluate(Ease::InBack, 0.2f), 0.0f);
  EXPECT_GT(Evaluate(Ease::OutBack, 0.8f), 1.0f);
}

}  // namespace
