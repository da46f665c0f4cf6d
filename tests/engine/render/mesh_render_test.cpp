/*
 * Draws small scenes through the whole renderer and checks the pixels that come back, together
 * with the frame's counts of instances, batches, culled items and draw calls. A typical test
 * places a camera and meshes through the fixture, calls RenderFrame, and only then reads pixels or
 * LastFrameStats, because both describe the frame drawn last. A change to a component therefore
 * needs another frame before it can be checked. Colours are compared within a tolerance, and lit
 * scenes mostly by how much brighter one point is than another. Cameras, rays, screenshot files
 * and the drawer's own range checks are tested here as well.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/base/log.h"
#include "engine/core/input.h"
#include "engine/core/trace.h"
#include "engine/render/light.h"
#include "engine/render/mesh_drawer.h"
#include "engine/render/shadow_pass.h"
#include "render_fixture.h"

namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;
using engine::render::Camera;
using engine::render::Light;
using engine::render::MeshRenderer;
using Kind = engine::render::Primitive::Kind;
using render_test::Describe;
using render_test::Near;
using render_test::Rgba;

class MeshRender : public render_test::RenderFixture {};

const Color kRed{0.9f, 0.1f, 0.1f, 1.0f};
// Also the background of a camera that is made without a colour of its own, so in these tests it
// means that nothing was drawn there.
const Color kBlack{0.0f, 0.0f, 0.0f, 1.0f};

TEST_F(MeshRender, AColouredBoxShowsAtTheCentreOfTheView) {
  MakeCamera(Vec3(0.0f, 0.0f, -5.0f), Vec3(0.0f));
  // Without the last argument the mesh is unlit, so its colour reaches the screen unchanged and
  // can be compared directly.
  MakeMesh("Box", Kind::Box, Vec3(0.0f), kRed);
  const auto& shot = RenderFrame();
  ASSERT_EQ(shot.width, kWidth);
  ASSERT_EQ(shot.height, kHeight);
  uint32_t centre = shot.PixelAt(kWidth / 2, kHeight / 2);
  EXPECT_TRUE(Near(centre, kRed)) << Describe(centre);
  // A 1 m box at 5 m under a 60 degree view covers about a sixth of the height: the corners are
  // background.
  for (auto [x, y] :
       {std::pair{2, 2}, {kWidth - 3, 2}, {2, kHeight - 3}, {kWidth - 3, kHeight - 3}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_TRUE(Near(shot.PixelAt(x, y), kBlack)) << Describe(shot.PixelAt(x, y));
  }
}

TEST_F(MeshRender, MultisamplingSmoothsEdgesAndKeepsInteriors) {
  // A box turned 30 degrees has slanted edges; without samples every pixel is box or background,
  // with four some edge pixels fall between.
  MakeCamera(Vec3(0.0f, 0.0f, -4.0f), Vec3(0.0f));
  MakeMesh("Box", Kind::Box, Vec3(0.0f), kRed)
      ->GetTransform()
      .SetRotation(engine::math::Euler(0.0f, 0.0f, 30.0f));
  // Counts the pixels that are neither box nor background, within 2 levels. Such blends can only
  // come from edges here, since the box is unlit and the background is one colour.
  auto between = [](const engine::render::Screenshot& shot) {
    int count = 0;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        uint32_t p = shot.PixelAt(x, y);
        if (!Near(p, kRed, 2) && !Near(p, kBlack, 2)) ++count;
      }
    }
    return count;
  };
  EXPECT_EQ(render_->Multisample(), 0);
  EXPECT_EQ(between(RenderFrame()), 0);
  render_->SetMultisample(4);
  EXPECT_EQ(render_->Multisample(), 4);
  const auto& smooth = RenderFrame();
  EXPECT_GT(between(smooth), 20);
  EXPECT_TRUE(Near(smooth.PixelAt(kWidth / 2, kHeight / 2), kRed));
  EXPECT_TRUE(Near(smooth.PixelAt(2, 2), kBlack));
  // One sample per pixel is the same as no multisampling, so it is reported as 0.
  render_->SetMultisample(1);
  EXPECT_EQ(render_->Multisample(), 0);
}

TEST_F(MeshRender, OnlyFramesWhosePixelsAreReadAreDrawnWhenAskedSo) {
  MakeCamera(Vec3(0.0f, 0.0f, -5.0f), Vec3(0.0f));
  MakeMesh("Box", Kind::Box, Vec3(0.0f), kRed);
  render_->SetDrawOnlyCapturedFrames(true);
  // Nobody reads this frame's pixels, so it runs without a single draw call. RenderFrame below
  // does read them and so brings the drawing back.
  engine_->Frame(1.0 / 60.0);
  EXPECT_EQ(render_->DrawCallsLastFrame(), 0);
  const auto& shot = RenderFrame();
  EXPECT_GT(render_->DrawCallsLastFrame(), 0);
  EXPECT_TRUE(Near(shot.PixelAt(kWidth / 2, kHeight / 2), kRed));
  std::string path = testing::TempDir() + "render_test_only_captured.png";
  render_->ScheduleScreenshot(path, 0.5);
  // 0.3 s falls short of the 0.5 s the screenshot is set for, so the frames up to here stay
  // undrawn. The 0.25 s that follow carry the clock past it, and the file is written from a frame
  // that is drawn for it.
  engine_->RunFor(0.3);
  EXPECT_EQ(render_->DrawCallsLastFrame(), 0);
  engine_->RunFor(0.25);
  EXPECT_EQ(render_->ScreenshotsWritten(), 1);
  EXPECT_FALSE(render_->ScreenshotPending());
}

TEST_F(MeshRender, TheBoxMovesWithItsTransformAndTheCameraSeesRightAsRight) {
  Camera* camera = MakeCamera(Vec3(0.0f, 0.0f, -6.0f), Vec3(0.0f));
  MeshRenderer* box = MakeMesh("Box", Kind::Box, Vec3(1.5f, 0.0f, 0.0f), kRed);
  // At half size the box spans x 1.25 to 1.75, well clear of the view's centre, which has to stay
  // background.
  box->GetTransform().SetLocalScale(Vec3(0.5f));
  const auto& shot = RenderFrame();
  // +x is right on screen: the box lies right of the centre, where the camera says it does.
  Vec3 screen = camera->WorldToScreenPoint(Vec3(1.5f, 0.0f, 0.0f), shot.width, shot.height);
  EXPECT_GT(screen.x, kWidth * 0.5f);
  EXPECT_NEAR(screen.y, kHeight * 0.5f, 1.0f);
  // The z of a screen point is the distance along the view in metres, not a depth from 0 to 1: the
  // camera stands at z -6 and the point at z 0.
  EXPECT_NEAR(screen.z, 6.0f, 1e-4f);
  EXPECT_TRUE(Near(PixelOf(*camera, Vec3(1.5f, 0.0f, 0.0f)), kRed));
  EXPECT_TRUE(Near(shot.PixelAt(kWidth / 2, kHeight / 2), kBlack));
}

TEST_F(MeshRender, OnlyTheOutsideOfASurfaceIsDrawn) {
  // A plane faces up: seen from above it shows, from below it is culled.
  struct Case {
    const char* what;
    float cameraY;
    bool visible;
  };
  for (const Case& c : {Case{"above", 4.0f, true}, Case{"below", -4.0f, false}}) {
    SCOPED_TRACE(c.what);
    // Each case needs an engine without the camera and ground of the one before. The framework has
    // already run SetUp once and will run TearDown after the test, so the pair goes in this order
    // and leaves a live engine behind.
    TearDown();
    SetUp();
    MakeCamera(Vec3(0.0f, c.cameraY, 0.0f), Vec3(0.0f));
    MakeMesh("Ground", Kind::Plane, Vec3(0.0f), kRed)->mesh.size = Vec3(4.0f, 0.0f, 4.0f);
    const auto& shot = RenderFrame();
    uint32_t centre = shot.PixelAt(kWidth / 2, kHeight / 2);
    EXPECT_EQ(Near(centre, kRed), c.visible) << Describe(centre);
  }
}

TEST_F(MeshRender, LightingShadesFacesByTheirAngleToTheLight) {
  MakeCamera(Vec3(0.0f, 3.0f, -6.0f), Vec3(0.0f));
  engine::SceneObject* sun = engine_->CreateObject("Sun");
  // The light travels straight down: the top of the box is lit fully, its front only by ambient.
  sun->GetTransform().SetRotation(engine::math::Euler(90.0f, 0.0f, 0.0f));
  Light* light = sun->AddComponent<Light>();
  // With shadows off, only the angle of a face to the light can change its brightness.
  light->shadows = false;
  const Color white{1.0f, 1.0f, 1.0f, 1.0f};
  auto* lit = MakeMesh("Lit", Kind::Box, Vec3(0.0f), white, true);
  // Twice the unit size puts the faces at 1 m from the centre, so the points read below are the
  // middles of the top and the front.
  lit->GetTransform().SetLocalScale(Vec3(2.0f));
  RenderFrame();
  Camera* camera = render_->ActiveCamera();
  ASSERT_NE(camera, nullptr);
  Rgba top(PixelOf(*camera, Vec3(0.0f, 1.0f, 0.0f)));
  Rgba front(PixelOf(*camera, Vec3(0.0f, 0.0f, -1.0f)));
  EXPECT_GT(top.g, front.g + 40) << "top " << top.g << " front " << front.g;
  EXPECT_GT(front.g, 40);  // ambient keeps the unlit side visible

  // The same box unlit shows its colour as it is on both faces.
  lit->material.lit = false;
  RenderFrame();
  EXPECT_TRUE(Near(PixelOf(*camera, Vec3(0.0f, 1.0f, 0.0f)), white));
  EXPECT_TRUE(Near(PixelOf(*camera, Vec3(0.0f, 0.0f, -1.0f)), white));
}

TEST_F(MeshRender, AnObjectCastsAShadowOnTheGroundUnderIt) {
  MakeCamera(Vec3(0.0f, 8.0f, -6.0f), Vec3(0.0f));
  engine::SceneObject* sun = engine_->CreateObject("Sun");
  sun->GetTransform().SetRotation(engine::math::Euler(90.0f, 0.0f, 0.0f));
  Light* light = sun->AddComponent<Light>();
  light->shadowStrength = 0.8f;
  // Mid grey, so that neither the lit nor the shadowed ground saturates.
  const Color grey{0.5f, 0.5f, 0.5f, 1.0f};
  MakeMesh("Ground", Kind::Plane, Vec3(0.0f), grey, true)->mesh.size = Vec3(20.0f, 0.0f, 20.0f);
  // The box spans y 1.5 to 2.5, and its shadow falls straight down around the origin. The camera
  // still sees the origin: its line of sight passes those heights at z about -1.9 to -1.1, in
  // front of the box, which starts at z -0.5.
  MakeMesh("Floating", Kind::Box, Vec3(0.0f, 2.0f, 0.0f), grey, true);
  RenderFrame();
  EXPECT_TRUE(render_->LastFrameStats().shadowPass);
  Camera* camera = render_->ActiveCamera();
  Rgba under(PixelOf(*camera, Vec3(0.0f, 0.0f, 0.0f)));
  // Beside the shadow, but not where the box itself covers the ground in this view.
  Rgba beside(PixelOf(*camera, Vec3(3.0f, 0.0f, 0.0f)));
  EXPECT_LT(under.g + 60, beside.g) << "under " << under.g << " beside " << beside.g;

  // The same point without shadows must match the open ground, which shows that the darkness came
  // from the shadow and not from the angle or the place.
  light->shadows = false;
  RenderFrame();
  EXPECT_FALSE(render_->LastFrameStats().shadowPass);
  Rgba unshadowed(PixelOf(*camera, Vec3(0.0f, 0.0f, 0.0f)));
  EXPECT_NEAR(unshadowed.g, beside.g, 3);
}

TEST_F(MeshRender, HundredsOfObjectsDrawInAFewInstancedCalls) {
  MakeCamera(Vec3(0.0f, 60.0f, -45.0f), Vec3(0.0f));
  const Kind kinds[] = {Kind::Box, Kind::Sphere, Kind::Cylinder, Kind::Cone, Kind::RoundedBox};
  // The grid has 20 columns and 15 rows, 1.5 m apart. The five kinds take turns, which gives 60 of
  // each, and red rises with i so that no two items share a colour.
  for (int i = 0; i < 300; ++i) {
    Kind kind = kinds[i % 5];
    float x = static_cast<float>(i % 20) * 1.5f - 15.0f;
    float z = static_cast<float>(i / 20) * 1.5f - 10.0f;
    Color color{0.2f + 0.002f * static_cast<float>(i), 0.5f, 0.8f, 1.0f};
    MakeMesh("Item" + std::to_string(i), kind, Vec3(x, 0.0f, z), color, true);
  }
  // The test makes no light of its own, yet the checks below expect a shadow pass.
  RenderFrame();
  const auto& stats = render_->LastFrameStats();
  EXPECT_EQ(stats.meshInstances, 300);
  EXPECT_EQ(stats.culled, 0);
  EXPECT_EQ(stats.meshBatches, 5);
  // Each shape once on screen, and every shape together in one call into the shadow map for
  // each band of the part of it that is read.
  EXPECT_TRUE(stats.shadowPass);
  // The shadow pass adds at least one call and at most one for each band, so the total lies
  // between 6 and 5 + kBands.
  EXPECT_GT(stats.drawCalls, stats.meshBatches);
  EXPECT_LE(stats.drawCalls, stats.meshBatches + engine::render::ShadowPass::kBands);
  EXPECT_LE(render_->DrawCallsLastFrame(), 100);
  // Distinct colours survive the batching: two items of one shape keep their own colours.
  Camera* camera = render_->ActiveCamera();
  Rgba first(PixelOf(*camera, Vec3(-15.0f, 0.5f, -10.0f)));
  // Column 15 of row 14 is item 295, a box like item 0 since both divide by 5. Their reds are 0.79
  // and 0.2. Both points are the middle of a box's top, at y 0.5.
  Rgba later(PixelOf(*camera, Vec3(-15.0f + 1.5f * 15, 0.5f, -10.0f + 1.5f * 14)));
  EXPECT_NE(first.r, later.r);
}

TEST_F(MeshRender, ShapesOfEverySizeShareOneCallAndStillShowTheirOwnSize) {
  // Seen from the front at 10 m: a wide flat box, a tall thin box, two spheres and a cylinder.
  MakeCamera(Vec3(0.0f, 0.0f, -10.0f), Vec3(0.0f));
  const Color kGreen{0.1f, 0.8f, 0.1f, 1.0f};
  const Color kBlue{0.1f, 0.1f, 0.9f, 1.0f};
  // The mesh's own size is set here, not the transform's scale. The renderer has to turn it into a
  // stretch of a shared unit mesh, or each size would need its own call.
  MakeMesh("Wide", Kind::Box, Vec3(0.0f, 2.0f, 0.0f), kRed)->mesh.size = Vec3(4.0f, 0.5f, 1.0f);
  MakeMesh("Tall", Kind::Box, Vec3(0.0f, -2.0f, 0.0f), kGreen)->mesh.size = Vec3(0.5f, 2.0f, 1.0f);
  MakeMesh("Small", Kind::Sphere, Vec3(-2.0f, -2.0f, 0.0f), kBlue)->mesh.radius = 0.25f;
  MakeMesh("Large", Kind::Sphere, Vec3(2.0f, -2.0f, 0.0f), kBlue)->mesh.radius = 0.9f;
  auto* cylinder = MakeMesh("Post", Kind::Cylinder, Vec3(-2.5f, 2.0f, 0.0f), kGreen);
  cylinder->mesh.radius = 0.2f;
  cylinder->mesh.height = 3.0f;
  RenderFrame();
  const auto& stats = render_->LastFrameStats();
  EXPECT_EQ(stats.meshInstances, 5);
  EXPECT_EQ(stats.meshBatches, 3) << "one call each for boxes, spheres and cylinders";
  Camera* camera = render_->ActiveCamera();
  struct Probe {
    const char* what;
    Vec3 at;
    Color expected;
  };
  // The points come in pairs just inside and just outside an edge. The wide box spans x -2 to 2
  // and y 1.75 to 2.25, so 1.8 hits and 2.2 misses. A unit box drawn without its stretch would end
  // at x 0.5 and fail the first probe. The solid points lie on or near the surface facing the
  // camera, so that perspective does not move them off the shape.
  const Probe probes[] = {
      {"the wide box 1.8 m out", {1.8f, 2.0f, -0.5f}, kRed},
      {"past the wide box's end", {2.2f, 2.0f, -0.5f}, kBlack},
      {"the wide box near its top", {0.0f, 2.2f, -0.5f}, kRed},
      {"above the wide box", {0.0f, 2.4f, -0.5f}, kBlack},
      {"the tall box near its top", {0.0f, -1.1f, -0.5f}, kGreen},
      {"beside the tall box", {0.4f, -2.0f, -0.5f}, kBlack},
      {"the small sphere's middle", {-2.0f, -2.0f, -0.25f}, kBlue},
      {"past the small sphere", {-2.0f, -1.6f, 0.0f}, kBlack},
      {"the large sphere 0.7 m up", {2.0f, -1.3f, 0.0f}, kBlue},
      {"the cylinder near its top", {-2.5f, 3.3f, -0.2f}, kGreen},
      {"beside the cylinder", {-2.9f, 2.0f, 0.0f}, kBlack},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    uint32_t pixel = PixelOf(*camera, p.at);
    EXPECT_TRUE(Near(pixel, p.expected, 8)) << Describe(pixel);
  }
}

TEST_F(MeshRender, WhatNeitherTheCameraNorTheShadowMapSeesIsSkipped) {
  // Looking straight down from 20 m, with the light straight down too.
  MakeCamera(Vec3(0.0f, 20.0f, 0.0f), Vec3(0.0f));
  engine::SceneObject* sun = engine_->CreateObject("Sun");
  sun->GetTransform().SetRotation(engine::math::Euler(90.0f, 0.0f, 0.0f));
  sun->AddComponent<Light>()->shadowStrength = 1.0f;
  const Color grey{0.5f, 0.5f, 0.5f, 1.0f};
  auto* ground = MakeMesh("Ground", Kind::Plane, Vec3(0.0f), grey, true);
  ground->mesh.size = Vec3(30.0f, 0.0f, 30.0f);
  // The ground only receives, so any darkening at the centre has to come from the box of the case.
  ground->castShadows = false;
  RenderFrame();
  Camera* camera = render_->ActiveCamera();
  // The brightness of the open ground, against which each case decides whether the centre got
  // darker.
  Rgba open(PixelOf(*camera, Vec3(0.0f)));
  ASSERT_EQ(render_->LastFrameStats().culled, 0);

  struct Case {
    const char* what;
    Vec3 position;
    bool castShadows;
    int culled;
    bool darkensCentre;
  };
  // An item counts as culled only when neither pass uses it. The first two boxes stand in the same
  // place, and only castShadows decides whether the shadow map still needs them.
  const Case cases[] = {
      // Above the camera, out of its view, but between the light and the ground it sees.
      {"behind the camera, casting onto the view", {0.0f, 25.0f, 0.0f}, true, 0, true},
      {"behind the camera, casting nothing", {0.0f, 25.0f, 0.0f}, false, 1, false},
      {"far off to the side", {200.0f, 0.0f, 0.0f}, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* box = MakeMesh("Box", Kind::Box, c.position, grey, true);
    box->GetTransform().SetLocalScale(Vec3(3.0f));
    box->castShadows = c.castShadows;
    RenderFrame();
    EXPECT_EQ(render_->LastFrameStats().culled, c.culled);
    EXPECT_EQ(render_->LastFrameStats().meshInstances, 1) << "only the ground is on screen";
    Rgba centre(PixelOf(*camera, Vec3(0.0f)));
    // Darker means by more than 30 levels, and the result must equal the expectation both ways: a
    // shadow where none belongs fails too.
    EXPECT_EQ(centre.g < open.g - 30, c.darkensCentre) << centre.g << " vs " << open.g;
    // The object goes only at the end of a frame, so the extra frame clears it away before the
    // next case counts its items.
    engine_->Destroy(&box->GetSceneObject());
    RenderFrame();
  }
}

TEST_F(MeshRender, TheSkyFadesFromHorizonToZenithAndFogHidesFarObjects) {
  Camera* camera = MakeCamera(Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 1.0f, 10.0f));
  camera->clearMode = Camera::ClearMode::Sky;
  camera->fieldOfView = 90.0f;
  // The sky and fog settings are a component on the camera's own object.
  auto* settings = camera->GetComponent<engine::render::RenderSettings>();
  settings->skyColor = {0.0f, 0.0f, 1.0f, 1.0f};
  settings->horizonColor = {1.0f, 1.0f, 1.0f, 1.0f};
  settings->fog = true;
  settings->fogStart = 10.0f;
  settings->fogEnd = 50.0f;
  MakeMesh("Near", Kind::Box, Vec3(-2.0f, 1.0f, 5.0f), kRed);
  // Scaled 12 times, the box spans z 54 to 66 and y -5 to 7. Its front already lies beyond fogEnd
  // at 50, so the whole face takes the horizon colour. The near box at z 5 is closer than fogStart
  // at 10 and keeps its red.
  MakeMesh("Far", Kind::Box, Vec3(0.0f, 1.0f, 60.0f), kRed)
      ->GetTransform()
      .SetLocalScale(Vec3(12.0f));
  const auto& shot = RenderFrame();
  // Pixel rows count from the bottom, so kHeight - 2 is close to the top edge.
  Rgba top(shot.PixelAt(kWidth / 2, kHeight - 2));
  Rgba middle(shot.PixelAt(kWidth / 2 + 10, kHeight / 2 + 20));
  EXPECT_LT(top.r, middle.r) << "the sky is bluer toward the top";
  EXPECT_GT(top.b, 200);
  EXPECT_TRUE(Near(PixelOf(*camera, Vec3(-2.0f, 1.0f, 5.0f)), kRed)) << "inside fogStart";
  // The far box is drawn (it hides the sky behind it) but fully fogged.
  EXPECT_TRUE(Near(PixelOf(*camera, Vec3(0.0f, 6.0f, 54.0f)), settings->horizonColor, 4))
      << Describe(PixelOf(*camera, Vec3(0.0f, 6.0f, 54.0f)));
}

TEST_F(MeshRender, WithoutACameraTheFrameIsClearedAndNothingIsDrawn) {
  MakeMesh("Box", Kind::Box, Vec3(0.0f), kRed);
  const auto& shot = RenderFrame();
  EXPECT_EQ(render_->ActiveCamera(), nullptr);
  EXPECT_EQ(render_->DrawCallsLastFrame(), 0);
  // With no camera there are no settings to read, so the expected clear colour comes from a
  // RenderSettings with its default values.
  engine::render::RenderSettings defaults;
  EXPECT_TRUE(Near(shot.PixelAt(kWidth / 2, kHeight / 2), defaults.horizonColor));
}

TEST_F(MeshRender, TheCameraOfTheHighestDepthIsTheOneDrawn) {
  Camera* low = MakeCamera(Vec3(0.0f, 0.0f, -5.0f), Vec3(0.0f));
  // This camera stands at z 5 and looks away from the box at the origin. A black centre means it
  // was the one drawn, and a red centre means it was the other.
  Camera* high = MakeCamera(Vec3(0.0f, 0.0f, 5.0f), Vec3(0.0f, 0.0f, 10.0f), kBlack);
  low->depth = 0.0f;
  high->depth = 1.0f;
  MakeMesh("Box", Kind::Box, Vec3(0.0f), kRed);
  const auto& shot = RenderFrame();
  EXPECT_EQ(render_->ActiveCamera(), high);
  EXPECT_TRUE(Near(shot.PixelAt(kWidth / 2, kHeight / 2), kBlack));
  // Disabling the camera hands the view to the next one by depth, without removing anything.
  high->SetEnabled(false);
  const auto& again = RenderFrame();
  EXPECT_EQ(render_->ActiveCamera(), low);
  EXPECT_TRUE(Near(again.PixelAt(kWidth / 2, kHeight / 2), kRed));
}

TEST_F(MeshRender, AScreenPointRayGoesBackThroughTheWorldPointItCameFrom) {
  Camera* camera = MakeCamera(Vec3(2.0f, 5.0f, -7.0f), Vec3(0.0f, 0.0f, 3.0f));
  const Vec3 points[] = {{0.0f, 0.0f, 3.0f}, {1.0f, 2.0f, 0.0f}, {-3.0f, 0.5f, 10.0f}};
  for (const Vec3& world : points) {
    SCOPED_TRACE(testing::Message() << world.x << " " << world.y << " " << world.z);
    Vec3 screen = camera->WorldToScreenPoint(world, 540, 960);
    Vec3 origin, direction;
    camera->ScreenPointToRay(Vec2(screen.x, screen.y), 540, 960, origin, direction);
    Vec3 toPoint = world - origin;
    // The length of the offset along the ray, which takes a direction of unit length. Being
    // positive puts the point ahead of the origin; what remains after taking this part away is the
    // distance from the ray, which must be under a millimetre.
    float along = glm::dot(toPoint, direction);
    EXPECT_GT(along, 0.0f);
    EXPECT_LT(glm::length(toPoint - direction * along), 1e-3f);
  }
  // The camera looks straight at this point, so it lands in the middle of a 540 by 960 screen.
  Vec3 centre = camera->WorldToScreenPoint(Vec3(0.0f, 0.0f, 3.0f), 540, 960);
  EXPECT_NEAR(centre.x, 270.0f, 0.01f);
  EXPECT_NEAR(centre.y, 480.0f, 0.01f);
  // Without a size the current screen's is used.
  engine::Screen::SetSize(540, 960);
  Vec3 same = camera->WorldToScreenPoint(Vec3(1.0f, 2.0f, 0.0f));
  EXPECT_EQ(same, camera->WorldToScreenPoint(Vec3(1.0f, 2.0f, 0.0f), 540, 960));
}

TEST_F(MeshRender, ScreenshotsAreWrittenAsPngAtTheirTimeAndBadPathsAreReported) {
  MakeCamera(Vec3(0.0f, 0.0f, -5.0f), Vec3(0.0f));
  MakeMesh("Box", Kind::Box, Vec3(0.0f), kRed);
  std::string path = testing::TempDir() + "render_test_shot.png";
  // A file left by an earlier run would let the checks below pass without a new one being written.
  std::remove(path.c_str());
  engine::TraceCapture trace;
  render_->ScheduleScreenshot(path, 0.1);
  // One frame of 1/60 s, about 0.017 s, ends before the screenshot's time.
  engine_->Frame(1.0 / 60.0);
  EXPECT_TRUE(render_->ScreenshotPending()) << "not due before 0.1 s";
  engine_->RunFor(0.1);
  EXPECT_FALSE(render_->ScreenshotPending());
  EXPECT_EQ(render_->ScreenshotsWritten(), 1);
  auto shots = trace.OfKind("screenshot");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0]["path"], path);
  EXPECT_EQ(shots[0]["width"], kWidth);
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // A PNG begins with 8 signature bytes, then 4 for the chunk's length and 4 for its name. Width
  // takes bytes 16 to 19 and height 20 to 23, so 24 bytes are just enough.
  unsigned char header[24] = {};
  ASSERT_EQ(std::fread(header, 1, sizeof(header), file), sizeof(header));
  std::fclose(file);
  EXPECT_EQ(header[1], 'P');
  EXPECT_EQ(header[2], 'N');
  EXPECT_EQ(header[3], 'G');
  // Width and height sit big-endian in the IHDR chunk.
  EXPECT_EQ((header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19], kWidth);
  EXPECT_EQ((header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23], kHeight);

  engine::LogCapture log;
  std::string bad = testing::TempDir() + "no_such_folder/shot.png";
  // Without a time the screenshot is due at the next frame. The folder does not exist, so writing
  // fails: one error naming the path, no increase in the count, and the request is dropped instead
  // of being tried again.
  render_->ScheduleScreenshot(bad);
  engine_->Frame(1.0 / 60.0);
  EXPECT_EQ(log.ErrorCount(), 1);
  EXPECT_EQ(log.Count(bad), 1);
  EXPECT_EQ(render_->ScreenshotsWritten(), 1);
  EXPECT_FALSE(render_->ScreenshotPending());
}

TEST_F(MeshRender, ABatchOutsideTheMeshesOrTheInstancesStopsTheProgram) {
  // In this style the child process starts the test program anew and runs it up to the death
  // statement, instead of going on from a fork, which matters when other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    engine::render::MeshBatcher::Batch batch;
    const char* message;
  };
  // A batch is its mesh, first instance and instance count. The drawer below builds one mesh and
  // uploads two instances, so mesh 3 does not exist, and instances 1 and 2 reach one past the end.
  const Case cases[] = {
      {"a mesh never built", {3, 0, 1}, "never built"},
      {"instances past the data", {0, 1, 2}, "past the uploaded data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The block runs in the child process, and the message has to appear in what it writes to the
    // error stream.
    EXPECT_DEATH(
        {
          engine::render::MeshDrawer drawer;
          engine::render::Primitive box;
          drawer.MeshFor(box.Key(), box);
          drawer.Upload(std::vector<float>(2 * engine::render::MeshBatcher::kInstanceFloats));
          drawer.Draw({c.batch});
        },
        c.message);
  }
}

TEST_F(MeshRender, WhatIsDrawnFollowsComponentsAsTheyStartAndStopRunning) {
  Camera* camera = MakeCamera(Vec3(0.0f, 8.0f, -8.0f), Vec3(0.0f));
  MeshRenderer* a = MakeMesh("A", Kind::Box, Vec3(-2.0f, 0.0f, 0.0f), {1.0f, 0.0f, 0.0f, 1.0f});
  MeshRenderer* b = MakeMesh("B", Kind::Box, Vec3(2.0f, 0.0f, 0.0f), {0.0f, 1.0f, 0.0f, 1.0f});
  struct Step {
    const char* name;
    std::function<void()> act;
    int instances;
    int batches;
  };
  // Declared before the steps because their lambdas capture it by reference: one step fills it,
  // and the last one destroys the object it points to.
  engine::SceneObject* copy = nullptr;
  // The steps build on each other, so their order matters, and the numbers are the instances and
  // batches after each one. When A turns into a sphere, the copy is still a box: two items in two
  // batches. Back as a box, A shares one batch with the copy again.
  const Step steps[] = {
      {"both", [] {}, 2, 1},
      {"A disabled", [&] { a->SetEnabled(false); }, 1, 1},
      {"A enabled again", [&] { a->SetEnabled(true); }, 2, 1},
      {"B's object inactive", [&] { b->GetSceneObject().SetActive(false); }, 1, 1},
      {"B's object active again", [&] { b->GetSceneObject().SetActive(true); }, 2, 1},
      {"a copy of A runs on its own",
       [&] {
         copy = engine_->Instantiate(a->GetSceneObject());
         // The copy is moved away from A so that the two boxes do not coincide.
         copy->GetTransform().SetPosition(Vec3(0.0f, 0.0f, 2.0f));
       },
       3, 1},
      {"B destroyed", [&] { engine_->Destroy(&b->GetSceneObject()); }, 2, 1},
      // The cached mesh follows a change of shape, and a change back.
      {"A a sphere", [&] { a->mesh.kind = Kind::Sphere; }, 2, 2},
      {"A a wider sphere", [&] { a->mesh.radius = 1.0f; }, 2, 2},
      {"A a box again", [&] { a->mesh.kind = Kind::Box; }, 2, 1},
      {"the copy destroyed", [&] { engine_->Destroy(copy); }, 1, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    engine_->Frame(1.0 / 60.0);  // destroys happen at the end of a frame
    RenderFrame();
    EXPECT_EQ(render_->LastFrameStats().meshInstances, step.instances);
    EXPECT_EQ(render_->LastFrameStats().meshBatches, step.batches);
  }
  // A is a box again where it stood, in its own colour.
  Rgba at(PixelOf(*camera, Vec3(-2.0f, 0.5f, 0.0f)));
  EXPECT_GT(at.r, 200);
  EXPECT_LT(at.g, 50);

  // Cameras: the enabled one of the highest depth, whichever started last.
  Camera* second = MakeCamera(Vec3(0.0f, 8.0f, 8.0f), Vec3(0.0f));
  // Raised above the first camera's depth, because depth decides and not the order of creation.
  // ActiveCamera is asked without a frame in between, so it has to follow the change at once.
  second->depth = camera->depth + 1.0f;
  EXPECT_EQ(render_->ActiveCamera(), second);
  second->SetEnabled(false);
  EXPECT_EQ(render_->ActiveCamera(), camera);
  camera->SetEnabled(false);
  EXPECT_EQ(render_->ActiveCamera(), nullptr);
}

}  // namespace
