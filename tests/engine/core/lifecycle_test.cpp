#include <gtest/gtest.h>
#include "engine/core/engine.h"
TEST(Smoke, Builds) {
  engine::Engine e;
  EXPECT_EQ(e.FixedStepCount(), 0u);
}
