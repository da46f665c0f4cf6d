/*
 * Tests a polyline drawn over the ground, both by reading back pixels and by comparing the
 * renderer's upload counters. Each test builds the scene with MakeRoad, gives the road its points,
 * renders a frame and only then looks, since PixelOf and StatsOf report on frames already
 * rendered. Road and ground are unlit, so a probed pixel can be compared directly with one of the
 * two colours. The counters hold the line to two vertices a point and to sending only what
 * changed, while the pixels show that points sent earlier survive.
 */
#include <gtest/gtest.h>

#include "engine/render/polyline_renderer.h"
#include "render_fixture.h"

namespace {

using engine::Color;
using engine::Vec3;
using engine::render::Camera;
using engine::render::PolylineRenderer;
using Kind = engine::render::Primitive::Kind;
using render_test::Describe;
using render_test::Near;

const Color kRoad{0.1f, 0.2f, 0.9f, 1.0f};
const Color kGround{0.95f, 0.95f, 0.95f, 1.0f};

class Polyline : public render_test::RenderFixture {
 protected:
  // A camera high above the origin looking down, a white ground and an unlit road.
  PolylineRenderer* MakeRoad() {
    camera_ = MakeCamera(Vec3(0.0f, 20.0f, 0.0f), Vec3(0.0f));
    MakeMesh("Ground", Kind::Plane, Vec3(0.0f), kGround)->mesh.size = Vec3(100.0f, 0.0f, 100.0f);
    engine::SceneObject* object = engine_->CreateObject("Road");
    auto* road = object->AddComponent<PolylineRenderer>();
    road->width = 1.0f;
    road->color = kRoad;
    road->lit = false;
    return road;
  }
  // Null until MakeRoad sets it, so MakeRoad has to run before any PixelOf(*camera_).
  Camera* camera_ = nullptr;
};

TEST_F(Polyline, TheRoadsColourLiesOnTheGroundWhereItsPointsAre) {
  PolylineRenderer* road = MakeRoad();
  // An L: north along x = -3, then east along z = 4.
  for (Vec3 p : {Vec3(-3.0f, 0.0f, -6.0f), Vec3(-3.0f, 0.0f, 0.0f), Vec3(-3.0f, 0.0f, 4.0f),
                 Vec3(1.0f, 0.0f, 4.0f), Vec3(4.0f, 0.0f, 4.0f)}) {
    road->AddPoint(p);
  }
  RenderFrame();
  // The road reaches 0.5 to each side of its points: x = -3.4 is 0.4 from the centre line and
  // shows road, x = -4 is 1.0 away and shows ground.
  struct Probe {
    Vec3 at;
    bool road;
  };
  const Probe probes[] = {
      {{-3.0f, 0.0f, -6.0f}, true}, {{-3.0f, 0.0f, -2.0f}, true}, {{-3.0f, 0.0f, 4.0f}, true},
      {{-1.0f, 0.0f, 4.0f}, true},  {{3.5f, 0.0f, 4.0f}, true},   {{-3.4f, 0.0f, 1.0f}, true},
      {{-1.5f, 0.0f, 1.0f}, false}, {{0.0f, 0.0f, 0.0f}, false},  {{-3.0f, 0.0f, 6.0f}, false},
      {{2.0f, 0.0f, 5.5f}, false},  {{-4.0f, 0.0f, -3.0f}, false}};
  for (const Probe& probe : probes) {
    SCOPED_TRACE(testing::Message() << "at " << probe.at.x << ", " << probe.at.z);
    uint32_t pixel = PixelOf(*camera_, probe.at);
    EXPECT_TRUE(Near(pixel, probe.road ? kRoad : kGround)) << Describe(pixel);
  }
  EXPECT_EQ(render_->LastFrameStats().polylines, 1);
}

TEST_F(Polyline, AppendingUploadsOnlyTheNewPointsAndTheJointBeforeThem) {
  PolylineRenderer* road = MakeRoad();
  for (int i = 0; i < 1000; ++i) road->AddPoint(Vec3(0.0f, 0.0f, -8.0f + 0.016f * i));
  RenderFrame();
  auto first = render_->StatsOf(*road);
  EXPECT_EQ(first.uploadedPoints, 1000u);
  EXPECT_EQ(first.lastUploadVertices, 2000u);

  // With n > 0 points added, 2 * (n + 1) vertices go up, so 3 points give 8; with none added
  // nothing is sent.
  struct Step {
    int added;
    size_t expectedVertices;
  };
  // Each upload rewrites the previous last point (its joint changed) and writes the new ones.
  for (Step step : {Step{1, 4}, Step{3, 8}, Step{0, 0}, Step{1, 4}}) {
    SCOPED_TRACE(step.added);
    auto before = render_->StatsOf(*road);
    for (int i = 0; i < step.added; ++i) {
      // x cycles through seven values, so no two neighbouring points coincide although z stays at
      // 8.
      road->AddPoint(Vec3(0.1f * static_cast<float>(road->PointCount() % 7), 0.0f, 8.0f));
    }
    RenderFrame();
    auto after = render_->StatsOf(*road);
    EXPECT_EQ(after.uploadedPoints, road->PointCount());
    EXPECT_EQ(after.verticesUploaded - before.verticesUploaded, step.expectedVertices);
  }

  // A new width changes every vertex, so the whole line goes again.
  road->width = 1.5f;
  RenderFrame();
  // The steps above brought the line to 1000 + 1 + 3 + 0 + 1 = 1005 points, hence 2010 vertices.
  EXPECT_EQ(render_->StatsOf(*road).lastUploadVertices, 2 * road->PointCount());

  // Replacing the points sends the whole line again.
  road->SetPoints({Vec3(0.0f, 0.0f, -1.0f), Vec3(0.0f, 0.0f, 1.0f)});
  RenderFrame();
  EXPECT_EQ(render_->StatsOf(*road).lastUploadVertices, 4u);
  EXPECT_TRUE(Near(PixelOf(*camera_, Vec3(0.0f)), kRoad));
  // The old line ran through z = -5, so ground here shows that its segments are no longer drawn.
  EXPECT_TRUE(Near(PixelOf(*camera_, Vec3(0.0f, 0.0f, -5.0f)), kGround));
}

TEST_F(Polyline, TheBufferGrowsInChunksAndKeepsWhatWasDrawnBefore) {
  PolylineRenderer* road = MakeRoad();
  // Points appended a few per frame across several growths of the buffer.
  const int total = 1300;
  int growthsSeen = 0;
  size_t lastCapacity = 0;
  for (int i = 0; i < total; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(total - 1);
    road->AddPoint(Vec3(-6.0f + 12.0f * t, 0.0f, -7.0f + 2.0f * std::sin(t * 6.0f)));
    // This makes 26 uploads: 100 vertices first, then 25 times 2 * 51, together 2650 and under the
    // limit of 2720 below. Sending the whole line each time would take 35100.
    if (i % 50 == 49) {
      RenderFrame();
      auto stats = render_->StatsOf(*road);
      EXPECT_GE(stats.capacityPoints, road->PointCount());
      // lastCapacity starts at 0, so the first allocation counts as a growth too and passes the
      // doubling check at once.
      if (stats.capacityPoints != lastCapacity) {
        ++growthsSeen;
        // Geometric growth: each new buffer at least doubles the last one.
        EXPECT_GE(stats.capacityPoints, 2 * lastCapacity);
        lastCapacity = stats.capacityPoints;
      }
    }
  }
  RenderFrame();
  auto stats = render_->StatsOf(*road);
  // The loop sees the capacity once per frame, so the counts agree only if no single upload grew
  // the buffer twice.
  EXPECT_EQ(stats.growths, growthsSeen);
  EXPECT_GE(stats.growths, 3);
  // Each point went up about once (plus one joint per upload), never the whole line per append.
  EXPECT_LT(stats.verticesUploaded, static_cast<uint64_t>(2 * total + 2 * 2 * 30));
  // The earliest points, copied across every growth, still show.
  for (int i : {0, 100, 600, total - 1}) {
    SCOPED_TRACE(i);
    // Point 0 went up with the first upload, 100 with the third and 600 with the thirteenth, so
    // their pixels depend on the copies made since.
    uint32_t pixel = PixelOf(*camera_, road->Points()[static_cast<size_t>(i)]);
    EXPECT_TRUE(Near(pixel, kRoad)) << Describe(pixel);
  }
}

TEST_F(Polyline, ItKeepsDrawingInWorldSpaceAfterItsObjectIsReparentedOrMoved) {
  PolylineRenderer* road = MakeRoad();
  road->SetPoints({Vec3(2.0f, 0.0f, -3.0f), Vec3(2.0f, 0.0f, 3.0f)});
  RenderFrame();
  ASSERT_TRUE(Near(PixelOf(*camera_, Vec3(2.0f, 0.0f, 0.0f)), kRoad));

  engine::SceneObject* parent = engine_->CreateObject("Level");
  parent->GetTransform().SetPosition(Vec3(-5.0f, 0.0f, 2.0f));
  parent->GetTransform().SetRotation(engine::math::Euler(0.0f, 90.0f, 0.0f));
  road->GetTransform().SetParent(&parent->GetTransform(), false);
  road->GetTransform().SetLocalPosition(Vec3(3.0f, 1.0f, 0.0f));
  RenderFrame();
  // If the transform were applied, the line would run along x at z = -3 or 7, depending on the
  // sense of the turn, and miss this spot.
  EXPECT_TRUE(Near(PixelOf(*camera_, Vec3(2.0f, 0.0f, 0.0f)), kRoad));
  EXPECT_TRUE(Near(PixelOf(*camera_, Vec3(-5.0f, 0.0f, 2.0f)), kGround));
  EXPECT_EQ(road->Points().front(), Vec3(2.0f, 0.0f, -3.0f));
}

TEST_F(Polyline, DrawingALineLeavesTheMeshesOfLaterFramesAsTheyWere) {
  PolylineRenderer* road = MakeRoad();
  road->SetPoints({Vec3(-4.0f, 0.0f, -4.0f), Vec3(4.0f, 0.0f, -4.0f)});
  // Lit shapes, so that a lost normal would change their shade.
  MakeMesh("Ball", Kind::Sphere, Vec3(0.0f, 1.0f, 0.0f), {0.8f, 0.5f, 0.3f, 1.0f}, true)
      ->GetTransform()
      .SetLocalScale(Vec3(4.0f));
  MakeMesh("Block", Kind::Box, Vec3(3.0f, 0.5f, 3.0f), {0.3f, 0.5f, 0.8f, 1.0f}, true);
  // Taken as a copy, because RenderFrame returns a reference to the last capture; a reference here
  // would compare each later frame with itself.
  const auto first = RenderFrame();
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    const auto& later = RenderFrame();
    ASSERT_EQ(later.rgba.size(), first.rgba.size());
    EXPECT_TRUE(later.rgba == first.rgba);
  }
}

TEST_F(Polyline, FewerThanTwoPointsDrawNothingAndAGoneLineFreesItsBuffer) {
  PolylineRenderer* road = MakeRoad();
  road->AddPoint(Vec3(0.0f));
  RenderFrame();
  EXPECT_EQ(render_->LastFrameStats().polylines, 0);
  EXPECT_TRUE(Near(PixelOf(*camera_, Vec3(0.0f)), kGround));
  // The second point makes the first segment, from z = 0 to z = 2, whose middle is probed again at
  // the end.
  road->AddPoint(Vec3(0.0f, 0.0f, 2.0f));
  RenderFrame();
  EXPECT_EQ(render_->LastFrameStats().polylines, 1);

  // The road pointer must not be used after this, as its component goes away with the object.
  engine_->Destroy(&road->GetSceneObject());
  RenderFrame();  // destroyed at the end of this frame
  RenderFrame();
  EXPECT_EQ(render_->LastFrameStats().polylines, 0);
  EXPECT_TRUE(Near(PixelOf(*camera_, Vec3(0.0f, 0.0f, 1.0f)), kGround));
}

}  // namespace
