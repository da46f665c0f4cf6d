#include "game/toolkit/debug_aids.h"
#include "engine/base/log.h"
#include "engine/base/profile.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/polyline_renderer.h"
#include "support/engine_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using engine::Vec3;

void ExpectNear(const Vec3& actual, const Vec3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

TEST(DebugAids, PrintListJoinsItemsWithTheSeparator) {
  engine::LogCapture log;
  game::Utils::PrintList(std::vector<int>{1, 2, 3}, ", ");
  game::Utils::PrintList(std::vector<std::string>{"a", "b"}, "|");
  game::Utils::PrintList(std::vector<double>{2.5}, ", ");
  // An empty list still logs one fixed line, so the output shows that the call took place.
  game::Utils::PrintList(std::vector<int>{}, ", ");
  EXPECT_EQ(log.Texts(engine::Log::Level::Info),
            (std::vector<std::string>{"1, 2, 3", "a|b", "2.5", "LIST IS EMPTY!"}));
}

TEST(DebugAids, PrintArrayPrintsLikeAList) {
  engine::LogCapture log;
  const int plain[] = {4, 5, 6};
  game::Utils::PrintArray(plain, "-");
  game::Utils::PrintArray(std::array<char, 2>{'x', 'y'}, "");
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"4-5-6", "xy"}));
}

// Hosts a routine that awaits FrameDelay and notes when it resumes.
class DelayHost : public engine::Component {
 public:
  // Notes the length and the start before suspending, so waitedMs can be read as soon as
  // StartRoutine returns, while resumedAt stays at -1 until the wait is over.
  engine::Routine WaitOneFrameLength() {
    const game::Utils::FrameDelayTask delay = game::Utils::FrameDelay();
    waitedMs = delay.milliseconds;
    startedAt = engine::Time::TimeSinceStart();
    co_await delay;
    resumedAt = engine::Time::TimeSinceStart();
  }
  int waitedMs = -1;
  double startedAt = -1.0;
  double resumedAt = -1.0;
};

TEST(DebugAids, FrameDelayIsTheFrameDeltaInWholeMilliseconds) {
  struct Case {
    double delta;
    int expectedMs;
  };
  const std::vector<Case> cases = {{0.0175, 17}, {1.0 / 60.0, 16}, {0.02, 20}, {0.0009, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("delta " + std::to_string(c.delta));
    testing_support::EngineHarness engine;
    auto* host = engine.CreateObject("host")->AddComponent<DelayHost>();
    engine.Frame(c.delta);
    EXPECT_EQ(game::Utils::FrameDelay().milliseconds, c.expectedMs);
    host->StartRoutine(host->WaitOneFrameLength());
    EXPECT_EQ(host->waitedMs, c.expectedMs);
    // The wait resumes in the first frame at or after its length of game time.
    for (int i = 0; i < 5 && host->resumedAt < 0.0; ++i) engine.Frame(c.delta);
    ASSERT_GE(host->resumedAt, 0.0);
    EXPECT_GE(host->resumedAt - host->startedAt, c.expectedMs / 1000.0 - 1e-9);
  }
}

TEST(DebugAids, FrameDelayIsRealTimeAndEndsWhileGameTimeIsStopped) {
  testing_support::EngineHarness engine;
  auto* host = engine.CreateObject("host")->AddComponent<DelayHost>();
  engine.Frame(0.02);
  const game::Utils::FrameDelayTask outside = game::Utils::FrameDelay();
  ASSERT_EQ(outside.milliseconds, 20);
  host->StartRoutine(host->WaitOneFrameLength());
  engine::Time::SetTimeScale(0.0f);
  EXPECT_FALSE(outside.IsCompleted());
  // Stopped game time does not hold the delay: one real frame of 20 ms ends it, for a routine
  // that awaits it and for a caller that only polls it.
  engine.Frame(0.02);
  EXPECT_TRUE(outside.IsCompleted());
  EXPECT_GE(host->resumedAt, 0.0);
  EXPECT_EQ(host->resumedAt, host->startedAt) << "game time must not have moved";
  engine::Time::SetTimeScale(1.0f);
}

class DebugLineTest : public ::testing::Test {
 protected:
  // A camera at position; the main camera unless its tag says otherwise.
  engine::render::Camera* CameraAt(const Vec3& position, const std::string& tag = "MainCamera") {
    engine::SceneObject* object = engine.CreateObject("Camera");
    object->SetTag(tag);
    object->GetTransform().SetPosition(position);
    return object->AddComponent<engine::render::Camera>();
  }
  void TearDown() override { engine::SetProfile(engine::Profile::Developer); }
  testing_support::EngineHarness engine;
  engine::LogCapture log;
};

TEST_F(DebugLineTest, WidthUpToOneIsASingleLineWithoutACamera) {
  for (float width : {1.0f, 0.5f, 0.01f}) {
    SCOPED_TRACE("width " + std::to_string(width));
    // No camera exists here, so this also shows that the single-line case is settled before the
    // camera is looked up.
    const auto segments = game::Utils::DebugLineSegments({0, 0, 0}, {0, 0, 4}, width);
    ASSERT_EQ(segments.size(), 1u);
    ExpectNear(segments[0].from, {0, 0, 0});
    ExpectNear(segments[0].to, {0, 0, 4});
  }
  EXPECT_TRUE(log.Texts().empty());
}

TEST_F(DebugLineTest, WideLinesSpreadAcrossTheViewSide) {
  // Line along z, camera straight above its start: the side direction is z x y = -x.
  CameraAt({0, 10, 0});
  const auto three = game::Utils::DebugLineSegments({0, 0, 0}, {0, 0, 4}, 3.0f);
  ASSERT_EQ(three.size(), 3u);
  // Three lines sit at equal steps across the width, from minus half to plus half of it.
  const float offsets[] = {-0.5f, 0.0f, 0.5f};
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE("segment " + std::to_string(k));
    // For k = 0 this is -1 * 3 * -0.5 = 1.5 on x, so the first line lies on the positive x side.
    const Vec3 o = Vec3(-1.0f, 0.0f, 0.0f) * 3.0f * offsets[k];
    ExpectNear(three[k].from, o);
    ExpectNear(three[k].to, Vec3(0, 0, 4) + o);
  }
  // A width of 2.5 makes three lines too, spread over 2.5.
  const auto partial = game::Utils::DebugLineSegments({0, 0, 0}, {0, 0, 4}, 2.5f);
  ASSERT_EQ(partial.size(), 3u);
  // The outer lines sit at half the width: -1 * 2.5 * -0.5 = 1.25. The count is rounded up to 3,
  // but the spread keeps the exact 2.5.
  ExpectNear(partial[0].from, {1.25f, 0, 0});
  ExpectNear(partial[2].from, {-1.25f, 0, 0});
  EXPECT_TRUE(log.Texts().empty());
}

TEST_F(DebugLineTest, NoCameraOrNoWidth) {
  EXPECT_TRUE(game::Utils::DebugLineSegments({0, 0, 0}, {1, 0, 0}, 3.0f).empty());
  EXPECT_EQ(log.Texts(engine::Log::Level::Error),
            std::vector<std::string>{"There is no current camera!"});
  log.Clear();
  // Without a camera a width of 0 or less still stops at the camera check.
  EXPECT_TRUE(game::Utils::DebugLineSegments({0, 0, 0}, {1, 0, 0}, 0.0f).empty());
  EXPECT_EQ(log.ErrorCount(), 1);
  // With a camera present, a width of zero or less gives no segments and logs nothing.
  CameraAt({0, 5, 0});
  log.Clear();
  for (float width : {0.0f, -2.0f}) {
    SCOPED_TRACE("width " + std::to_string(width));
    EXPECT_TRUE(game::Utils::DebugLineSegments({0, 0, 0}, {1, 0, 0}, width).empty());
  }
  EXPECT_TRUE(log.Texts().empty());
}

TEST_F(DebugLineTest, WidthsThatAreNotUsableNumbersAreRefused) {
  CameraAt({0, 5, 0});
  // NaN makes ordinary comparisons false, so a plain range test can let it through. 257 is just
  // past the largest accepted width, and negative infinity is refused with an error although
  // finite negative widths are not.
  for (float width : {std::nanf(""), INFINITY, -INFINITY, 257.0f, 1e30f}) {
    SCOPED_TRACE("width " + std::to_string(width));
    log.Clear();
    EXPECT_TRUE(game::Utils::DebugLineSegments({0, 0, 0}, {1, 0, 0}, width).empty());
    EXPECT_EQ(log.ErrorCount(), 1);
  }
  log.Clear();
  // 256 is the inclusive upper limit and gives one segment per unit of width.
  EXPECT_EQ(game::Utils::DebugLineSegments({0, 0, 0}, {1, 0, 0}, 256.0f).size(), 256u);
  // However large, a finite negative width counts as nothing to draw, not as an error.
  EXPECT_TRUE(game::Utils::DebugLineSegments({0, 0, 0}, {1, 0, 0}, -1e30f).empty());
  EXPECT_TRUE(log.Texts().empty());
}

TEST_F(DebugLineTest, OnlyAnEnabledCameraTaggedMainIsTaken) {
  // An untagged camera, and a main camera that is switched off, leave no main camera: the wide
  // line stops at the camera check, in every build type.
  CameraAt({0, 10, 0}, "Untagged")->depth = 5.0f;
  engine::render::Camera* off = CameraAt({0, 10, 0});
  off->SetEnabled(false);
  engine.Frame(1.0 / 60.0);
  EXPECT_EQ(engine::render::Camera::Main(), nullptr);
  game::Utils::DrawLine({0, 0, 0}, {0, 0, 4}, 3.0f);
  EXPECT_EQ(log.Texts(engine::Log::Level::Error),
            std::vector<std::string>{"There is no current camera!"});
  // The first enabled main camera is the one, whatever the depth of the others.
  engine::render::Camera* main = CameraAt({0, 0, -10});
  CameraAt({0, 10, 0});
  engine.Frame(1.0 / 60.0);
  EXPECT_EQ(engine::render::Camera::Main(), main);
  // Seen from straight behind the line's start, the side of a line along x is x x (-z) = +y.
  const auto segments = game::Utils::DebugLineSegments({0, 0, 0}, {4, 0, 0}, 2.0f);
  ASSERT_EQ(segments.size(), 2u);
  ExpectNear(segments[0].from, {0, -1, 0});
}

TEST_F(DebugLineTest, DrawsForOneFrameInTheDeveloperProfileOnly) {
  CameraAt({0, 10, 0});
  engine.Frame(1.0 / 60.0);
  game::Utils::DrawLine({0, 0, 0}, {0, 0, 4}, 3.0f);
  const auto lines = engine.FindObjectsOfType<engine::render::PolylineRenderer>();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]->PointCount(), 2u);
  engine.Frame(1.0 / 60.0);
  EXPECT_TRUE(engine.FindObjectsOfType<engine::render::PolylineRenderer>().empty());

  // A player sees no line, but the checks still run and still say what is wrong.
  engine::SetProfile(engine::Profile::Player);
  game::Utils::DrawLine({0, 0, 0}, {0, 0, 4}, 3.0f);
  EXPECT_TRUE(engine.FindObjectsOfType<engine::render::PolylineRenderer>().empty());
  game::Utils::DrawLine({0, 0, 0}, {0, 0, 4}, INFINITY);
  EXPECT_EQ(log.ErrorCount(), 1);
}

}  // namespace
