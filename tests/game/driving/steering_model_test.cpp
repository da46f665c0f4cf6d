// The machine's steering figures, which the machine, the autopilot's planner and the level
// generator's route follower all read: a drag of a third of the screen turns the target by 90
// degrees, the target stays within 90 degrees of +z, the heading eases by 4 x dt.

#include "game/driving/steering_model.h"

#include <gtest/gtest.h>

namespace {

using game::SteeringModel;

TEST(SteeringModelTest, ADragOfAThirdOfTheScreenTurnsTheTargetByNinetyDegrees) {
  struct Case {
    const char* what;
    float start;
    float dx;
    float width;
    float target;
  };
  const Case cases[] = {
      {"no drag", 0.0f, 0.0f, 1080.0f, 0.0f},
      {"a third to the right", 0.0f, 360.0f, 1080.0f, 90.0f},
      {"a sixth to the left", 0.0f, -180.0f, 1080.0f, -45.0f},
      {"the same on a narrow screen", 0.0f, -90.0f, 540.0f, -45.0f},
      {"from a heading of 30", 30.0f, -360.0f, 1080.0f, -60.0f},
      {"past the limit on the right", 30.0f, 360.0f, 1080.0f, 90.0f},
      {"past the limit on the left", -80.0f, -540.0f, 1080.0f, -90.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(SteeringModel::TargetHeading(c.start, c.dx, c.width), c.target, 1e-3f);
  }
  EXPECT_FLOAT_EQ(SteeringModel::kDegreesPerWidth, 270.0f);
}

TEST(SteeringModelTest, TheHeadingEasesByFourTimesTheFrameAndNeverOvershoots) {
  EXPECT_FLOAT_EQ(SteeringModel::HeadingEase(1.0f / 60.0f), 4.0f / 60.0f);
  EXPECT_FLOAT_EQ(SteeringModel::HeadingEase(0.25f), 1.0f);
  EXPECT_FLOAT_EQ(SteeringModel::HeadingEase(2.0f), 1.0f);
  EXPECT_FLOAT_EQ(SteeringModel::SpeedUp(2.0f, 0.5f), 2.675f);
}

}  // namespace
