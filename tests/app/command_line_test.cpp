/*
 * Checks how text from the command line is accepted or refused, and when drawing may slow down.
 * The command-line checks return an error text, so an empty result means the value is accepted;
 * tables of inputs pin both that verdict and, for levels and frame deltas, the wording. The pacer
 * cases feed in their own times instead of reading a clock, so the results don't depend on how
 * fast the test runs.
 */
#include "app/command_line.h"
#include "app/idle_pacer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace cl = app::command_line;

TEST(CommandLineChecks, LevelsAreWholeNumbersFromOneToOneBelowTheCeiling) {
  struct Case {
    const char* text;
    bool ok;
  };
  // Both ends are pinned: 2147483646 passes and the next number is refused. Leading zeros are
  // harmless, while a sign, a space, a fraction or trailing letters refuse the whole text.
  const Case cases[] = {
      {"1", true},           {"7", true},
      {"2147483646", true},  {"0001", true},
      {"0", false},          {"-3", false},
      {"abc", false},        {"", false},
      {"2147483647", false}, {"99999999999", false},
      {"1.5", false},        {"+4", false},
      {" 4", false},         {"4x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    const std::string error = cl::CheckLevel(c.text);
    EXPECT_EQ(error.empty(), c.ok) << error;
    if (!c.ok) {
      // One line that says what is wanted, with no 309-digit bound.
      EXPECT_EQ(error,
                std::string("a whole number from 1 to 2147483646 is wanted, got '") + c.text + "'");
    }
  }
}

TEST(CommandLineChecks, NumbersMustBeFiniteAndInRange) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The frame delta: from 1e-4 to the frame loop's cap of a third of a second.
  const Case deltas[] = {
      {"0.016", true}, {"0.0001", true}, {"0.3333", true}, {"1e-3", true},  {"nan", false},
      {"NaN", false},  {"inf", false},   {"-inf", false},  {"1.0", false},  {"0.34", false},
      {"0", false},    {"1e400", false}, {"", false},      {"0.1s", false},
  };
  // The lower bound itself passes. 1e400 is too large for a double, and 0.1s has text left over
  // after the number.
  for (const Case& c : deltas) {
    SCOPED_TRACE(std::string("--dt '") + c.text + "'");
    const std::string error = cl::CheckNumber(c.text, 1e-4, cl::kMaxFrameDelta, "a frame delta");
    EXPECT_EQ(error.empty(), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find("a frame delta from 0.0001 to 0.333333"), std::string::npos) << error;
    }
  }
  const Case seconds[] = {{"10", true}, {"1e-3", true}, {"nan", false},
                          {"0", false}, {"-1", false},  {"inf", false}};
  for (const Case& c : seconds) {
    SCOPED_TRACE(std::string("--seconds '") + c.text + "'");
    // Zero is refused, so the lower end is exclusive here, unlike the frame delta's.
    EXPECT_EQ(cl::CheckPositive(c.text, 1e12, "seconds").empty(), c.ok);
  }
  EXPECT_FALSE(cl::CheckPath("").empty());
  EXPECT_TRUE(cl::CheckPath("data").empty());
}

TEST(IdlePacer, DrawsSlowlyOnlyWhileTimeStandsAndNobodyTouches) {
  struct Case {
    const char* name;
    double sinceActivity;
    float timeScale;
    bool busy;
    bool idle;
  };
  const Case cases[] = {
      {"paused and quiet", 5.0, 0.0f, false, true},
      {"paused, just touched", 0.2, 0.0f, false, false},
      {"paused, quiet for exactly the wait", app::IdlePacer::kQuietSeconds, 0.0f, false, true},
      {"playing", 5.0, 1.0f, false, false},
      {"slow motion", 5.0, 0.1f, false, false},
      {"paused with a screenshot due", 5.0, 0.0f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new pacer for each case keeps one case's activity out of the next.
    app::IdlePacer pacer;
    pacer.OnActivity(100.0);
    // Quiet time is the difference of the two times: 105.0 against 100.0 is five seconds.
    EXPECT_EQ(pacer.Idle(100.0 + c.sinceActivity, c.timeScale, c.busy), c.idle);
  }
  EXPECT_DOUBLE_EQ(app::IdlePacer::Period(true, 60), 1.0 / app::IdlePacer::kIdleFrameRate);
  EXPECT_DOUBLE_EQ(app::IdlePacer::Period(false, 60), 1.0 / 60.0);
  // A rate of 0 gives one second per frame instead of a division by zero.
  EXPECT_DOUBLE_EQ(app::IdlePacer::Period(false, 0), 1.0);
}

}  // namespace
