/*
 * Checks how UI rectangles and the canvas turn anchors, pivots, offsets and screen settings into
 * places on screen. The first tests call the pure functions UIRect::Solve and
 * Canvas::ComputeScaleFactor with tables of numbers. The others build a scene, add rectangles and
 * compare their screen rectangles in pixels, mostly again after changing the screen, the parent or
 * the rectangle itself. Offsets and sizes are given in reference units, which the canvas scale
 * converts to pixels, and y grows upwards. No frames are run, so a changed value has to show in
 * the next query.
 */
#include "engine/ui/canvas.h"
#include "engine/ui/ui_rect.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using engine::Vec2;
using engine::ui::Canvas;
using engine::ui::Rect;
using engine::ui::RectFrame;
using engine::ui::UIRect;
using ui_testing::UIScene;

// Compares each component on its own, so a failure names the axis that is off.
void ExpectNear(const Vec2& actual, const Vec2& expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// The default tolerance is looser than for points, since these are pixel values that have passed
// through the canvas scale.
void ExpectRectNear(const Rect& actual, const Rect& expected, float tolerance = 1e-2f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.width, expected.width, tolerance);
  EXPECT_NEAR(actual.height, expected.height, tolerance);
}

// The expected size is the parent's size times the anchor span, plus sizeDelta. The expected
// position starts at the parent's lower-left corner, goes to the point the pivot picks between the
// anchors and adds anchoredPosition. For the upper-right case that is (500, 1000) + (-20, -30) =
// (480, 970).
TEST(UIRectLayout, SolvesAnchorsPivotsAndSizeAgainstTheParentFrame) {
  struct Case {
    const char* name;
    RectFrame frame;
    Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    Vec2 localPosition, size;
  };
  // Frame 1000 x 2000 with its pivot in the middle spans (-500, -1000) to (500, 1000).
  const RectFrame middle{{1000, 2000}, {0.5f, 0.5f}};
  // With the pivot in the corner the same frame spans (0, 0) to (1000, 2000), so its middle is at
  // (500, 1000) and not at the origin.
  const RectFrame lowerLeft{{1000, 2000}, {0.0f, 0.0f}};
  const Case cases[] = {
      {"centred",
       middle,
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0, 0},
       {200, 100},
       {0, 0},
       {200, 100}},
      {"centred and moved",
       middle,
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {30, -40},
       {200, 100},
       {30, -40},
       {200, 100}},
      {"upper-right corner, pivot on it",
       middle,
       {1, 1},
       {1, 1},
       {1, 1},
       {-20, -30},
       {200, 100},
       {480, 970},
       {200, 100}},
      {"lower-left corner, pivot in the middle",
       middle,
       {0, 0},
       {0, 0},
       {0.5f, 0.5f},
       {100, 50},
       {200, 100},
       {-400, -950},
       {200, 100}},
      {"stretched over the parent",
       middle,
       {0, 0},
       {1, 1},
       {0.5f, 0.5f},
       {0, 0},
       {0, 0},
       {0, 0},
       {1000, 2000}},
      {"stretched with 50-unit margins",
       middle,
       {0, 0},
       {1, 1},
       {0.5f, 0.5f},
       {0, 0},
       {-100, -100},
       {0, 0},
       {900, 1900}},
      {"stretched across the top, pivot at the top",
       middle,
       {0, 1},
       {1, 1},
       {0.5f, 1},
       {0, -10},
       {0, 150},
       {0, 990},
       {1000, 150}},
      {"stretched left half, pivot lower left",
       middle,
       {0, 0},
       {0.5f, 1},
       {0, 0},
       {10, 20},
       {0, 0},
       {-490, -980},
       {500, 2000}},
      {"parent pivot at its lower left",
       lowerLeft,
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0, 0},
       {200, 100},
       {500, 1000},
       {200, 100}},
      {"no parent frame",
       RectFrame{{0, 0}, {0.5f, 0.5f}},
       {0, 0},
       {1, 1},
       {0.5f, 0.5f},
       {7, 9},
       {40, 30},
       {7, 9},
       {40, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto placement =
        UIRect::Solve(c.frame, c.anchorMin, c.anchorMax, c.pivot, c.anchoredPosition, c.sizeDelta);
    ExpectNear(placement.localPosition, c.localPosition);
    ExpectNear(placement.size, c.size);
  }
}

TEST(CanvasScale, BlendsWidthAndHeightOnALogScale) {
  struct Case {
    Vec2 screen;
    float match;
    float scale;
  };
  const Vec2 reference(1080, 1920);
  // The two ratios are blended by their logarithms, so at match 0.5 the scale is the square root
  // of their product. For 2160 x 960 that is the root of 2 * 0.5, which is 1; a plain average
  // would give 1.25.
  const Case cases[] = {
      {{1080, 1920}, 0.0f, 1.0f},
      {{540, 960}, 0.0f, 0.5f},
      {{540, 960}, 1.0f, 0.5f},
      {{1080, 2340}, 0.0f, 1.0f},
      {{1080, 2340}, 1.0f, 2340.0f / 1920.0f},
      {{1080, 2340}, 0.5f, std::sqrt(2340.0f / 1920.0f)},
      // A screen twice as wide and half as high is balanced at 0.5.
      {{2160, 960}, 0.5f, 1.0f},
      {{1920, 1080}, 0.0f, 1920.0f / 1080.0f},
      // Degenerate sizes keep the scale at 1.
      {{0, 1920}, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.x) + "x" + std::to_string(c.screen.y) + " match " +
                 std::to_string(c.match));
    EXPECT_NEAR(Canvas::ComputeScaleFactor(c.screen, reference, c.match), c.scale, 1e-4f);
  }
}

TEST(CanvasLayout, ExpandKeepsTheWholeReferenceOnScreenAndShrinkFillsIt) {
  using engine::ui::ScreenMatchMode;
  const Vec2 reference(1080, 1920);
  struct Case {
    Vec2 screen;
    float expand;
    float shrink;
  };
  // Tall phones follow the width, short and landscape screens the height.
  const Case cases[] = {{{1080, 1920}, 1.0f, 1.0f},
                        {{1080, 2400}, 1.0f, 1.25f},
                        {{1536, 2048}, 2048.0f / 1920, 1536.0f / 1080},
                        {{1920, 1080}, 1080.0f / 1920, 1920.0f / 1080},
                        {{390, 844}, 390.0f / 1080, 844.0f / 1920},
                        {{0, 844}, 1.0f, 1.0f}};
  // Expand takes the smaller of the two ratios and Shrink the larger. For 1536 x 2048 they are
  // 1.422 by width and 1.067 by height. The match of 0.7 must not affect either.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.x) + "x" + std::to_string(c.screen.y));
    EXPECT_NEAR(Canvas::ComputeScaleFactor(c.screen, reference, ScreenMatchMode::Expand, 0.7f),
                c.expand, 1e-5f);
    EXPECT_NEAR(Canvas::ComputeScaleFactor(c.screen, reference, ScreenMatchMode::Shrink, 0.7f),
                c.shrink, 1e-5f);
    // The blend mode is the old rule, whatever the match says.
    EXPECT_EQ(
        Canvas::ComputeScaleFactor(c.screen, reference, ScreenMatchMode::MatchWidthOrHeight, 0.7f),
        Canvas::ComputeScaleFactor(c.screen, reference, 0.7f));
  }
  // With Expand the canvas holds the reference in both directions on every screen.
  for (const Case& c : cases) {
    // The zero-width case only concerns the fallback scale; no scene is built for it.
    if (c.screen.x <= 0) continue;
    UIScene scene(static_cast<int>(c.screen.x), static_cast<int>(c.screen.y));
    scene.canvas->SetMatchMode(ScreenMatchMode::Expand);
    // At 1920 x 1080 the scale is 0.5625, which makes the canvas about 3413 x 1920 units: wider
    // than the reference and just as high.
    EXPECT_GE(scene.canvas->Size().x, 1080.0f - 1e-2f);
    EXPECT_GE(scene.canvas->Size().y, 1920.0f - 1e-2f);
  }
}

TEST(CanvasLayout, InsetsChangedWhileRunningMoveAnchoredRectangles) {
  UIScene scene(1080, 2400);
  // Pinned to the upper-left corner by its centre. The centre lies at (110, 2290), and half of 150
  // less on each axis gives the lower-left corner (35, 2215).
  UIRect* corner = scene.AddRect("Corner", {0, 1}, {0, 1}, {0.5f, 0.5f}, {110, -110}, {150, 150});
  ExpectRectNear(corner->ScreenRect(), Rect{35, 2400 - 185, 150, 150});
  // The insets are left, bottom, right and top. The left one moves the rectangle 40 pixels to the
  // right and the top one moves it 130 down.
  engine::Screen::SetSafeArea(engine::Vec4(40, 0, 0, 130));
  ExpectRectNear(corner->ScreenRect(), Rect{75, 2400 - 130 - 185, 150, 150});
  // Turns the screen to landscape, where the notch insets lie at the sides. The scale comes from
  // the full width of 2400, not from the 2140 pixels left between the insets.
  engine::Screen::SetSize(2400, 1080);
  engine::Screen::SetSafeArea(engine::Vec4(130, 0, 130, 0));
  const float s = 2400.0f / 1080.0f;  // match width: the landscape canvas follows its width
  ExpectRectNear(corner->ScreenRect(),
                 Rect{130 + (110 - 75) * s, 1080 - (110 + 75) * s, 150 * s, 150 * s});
}

TEST(CanvasLayout, PlacesACornerPanelInPixelsForEachScreenSize) {
  // A 200 x 100 panel pinned 20 units from the right and 30 from the top, in reference units.
  struct Case {
    int width, height;
    float match;
  };
  const Case cases[] = {{1080, 1920, 0}, {540, 960, 0},   {1080, 2340, 0},
                        {720, 1280, 1},  {1080, 2340, 1}, {1440, 2560, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    UIScene scene(c.width, c.height);
    scene.canvas->SetMatchWidthOrHeight(c.match);
    UIRect* panel = scene.AddRect("Panel", {1, 1}, {1, 1}, {1, 1}, {-20, -30}, {200, 100});
    // Takes the expected scale from the static function, which CanvasScale checks on its own, so
    // this test is about the placement.
    float s = Canvas::ComputeScaleFactor(
        Vec2(static_cast<float>(c.width), static_cast<float>(c.height)), Vec2(1080, 1920), c.match);
    // The anchor and the pivot are both the upper-right corner, so only the scaled margins
    // separate the two. At 540 x 960 the scale is 0.5, the corner is (530, 945) and the panel is
    // {430, 895, 100, 50}.
    float right = static_cast<float>(c.width) - 20.0f * s;
    float top = static_cast<float>(c.height) - 30.0f * s;
    ExpectRectNear(panel->ScreenRect(), Rect{right - 200 * s, top - 100 * s, 200 * s, 100 * s});
    // The transform holds the pivot's place on screen.
    ExpectNear(Vec2(panel->GetTransform().Position()), Vec2(right, top), 1e-2f);
  }
}

TEST(CanvasLayout, SafeAreaInsetsShrinkTheCoveredArea) {
  UIScene scene(1080, 2340);
  engine::Screen::SetSafeArea(engine::Vec4(10, 60, 30, 120));  // left, bottom, right, top
  UIRect* fill = scene.AddRect("Fill", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // The insets take 10 + 30 from the width and 60 + 120 from the height, leaving 1040 x 2160
  // pixels that start at (10, 60).
  ExpectRectNear(fill->ScreenRect(), Rect{10, 60, 1080 - 40, 2340 - 180});
  // With the insets ignored, the same rectangle has to cover the whole screen again.
  scene.canvas->SetApplySafeArea(false);
  ExpectRectNear(fill->ScreenRect(), Rect{0, 0, 1080, 2340});
}

TEST(CanvasLayout, NestedRectanglesFollowTheirParents) {
  UIScene scene(540, 960);  // scale 0.5
  // A bottom bar across the screen, 300 units high, and a button centred in its right half.
  UIRect* bar = scene.AddRect("Bar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 300});
  // Spans the right half of the bar, 540 x 300 units. The size delta of -40 leaves 20 units free
  // on each side, so it is 500 x 260 units, or 250 x 130 pixels.
  UIRect* button = scene.AddRect("Button", {0.5f, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -40},
                                 &bar->GetSceneObject());
  ExpectRectNear(bar->ScreenRect(), Rect{0, 0, 540, 150});
  // Its left edge is at 540 + 20 units: 280 pixels.
  ExpectRectNear(button->ScreenRect(), Rect{280, 10, 250, 130});
  // Moving the parent moves the child with it.
  bar->SetAnchoredPosition({0, 100});
  // The bar went up 100 units, which is 50 pixels at scale 0.5.
  ExpectRectNear(button->ScreenRect(), Rect{280, 10 + 50, 250, 130});
}

TEST(CanvasLayout, AnchoredPositionIsKeptWhenTheScreenChanges) {
  UIScene scene(1080, 1920);
  UIRect* corner = scene.AddRect("Corner", {1, 1}, {1, 1}, {1, 1}, {-20, -30}, {200, 100});
  // Only the height grows. The canvas follows the width, so the scale stays at 1 and the panel
  // keeps its size.
  engine::Screen::SetSize(1080, 2340);
  ExpectNear(corner->AnchoredPosition(), Vec2(-20, -30));
  // The upper edge is 30 below the new height of 2340, and the panel is 100 high, so its bottom is
  // at 2210.
  ExpectRectNear(corner->ScreenRect(), Rect{860, 2210, 200, 100});
}

TEST(CanvasLayout, MovingTheTransformMovesTheAnchoredPosition) {
  UIScene scene(1080, 1920);
  UIRect* panel =
      scene.AddRect("Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100});
  // The anchor is the middle of the screen, (540, 960), and the scale is 1, so the pixel offset
  // from there is the expected anchored position.
  panel->GetTransform().SetPosition({540 + 70, 960 - 25, 0});
  ExpectNear(panel->AnchoredPosition(), Vec2(70, -25));
  // And the other way: the anchored position moves the transform.
  panel->SetAnchoredPosition({-100, 200});
  ExpectNear(Vec2(panel->GetTransform().Position()), Vec2(440, 1160));
}

TEST(CanvasLayout, ReparentingKeepingTheWorldPositionKeepsTheScreenPlace) {
  UIScene scene(540, 960);
  UIRect* holder = scene.AddRect("Holder", {0, 1}, {0, 1}, {0, 1}, {100, -100}, {300, 300});
  // A copy made outside the canvas, at a screen point, then put under the holder.
  engine::SceneObject* loose = scene.Engine().CreateObject("Popup");
  // Has no canvas above it yet, so its position is a plain world position until it is put under
  // the holder.
  auto* popup = loose->AddComponent<UIRect>();
  popup->SetSizeDelta({80, 40});
  loose->GetTransform().SetPosition({200, 700, 0});
  // The second argument asks to keep the world position, so the anchored position has to be worked
  // out anew in the holder's frame.
  loose->GetTransform().SetParent(&holder->GetTransform(), true);
  Rect rect = popup->ScreenRect();
  // The canvas scale (0.5) now applies through the parent's transform, and the world place
  // stays put.
  ExpectNear(rect.Center(), Vec2(200, 700), 1e-2f);
  // Its anchored position is measured in the holder's frame: the holder's middle is at
  // (50 + 75, 960 - 50 - 75) pixels, and a unit there is half a pixel.
  ExpectNear(popup->AnchoredPosition(), Vec2((200 - 125) * 2.0f, (700 - 835) * 2.0f), 1e-2f);
}

TEST(CanvasLayout, TransformScaleScalesTheRectangleAboutItsPivot) {
  UIScene scene(1080, 1920);
  UIRect* panel = scene.AddRect("Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 50});
  panel->GetTransform().SetLocalScale({1.5f, 1.5f, 1.0f});
  // The pivot is the lower-left corner, so that corner stays at (540, 960) while 100 x 50 grows to
  // 150 x 75.
  ExpectRectNear(panel->ScreenRect(), Rect{540, 960, 150, 75});
  // The scaled right edge is at 690 and the unscaled one would be at 640, so this point is inside
  // only if the hit test applies the scale.
  EXPECT_TRUE(panel->ContainsScreenPoint({685, 1030}));
  EXPECT_FALSE(panel->ContainsScreenPoint({695, 1030}));
  EXPECT_FALSE(panel->ContainsScreenPoint({539, 1000}));
}

TEST(CanvasLayout, ChangingAnchorsOrPivotKeepsTheAnchoredPosition) {
  UIScene scene(1080, 1920);
  UIRect* panel =
      scene.AddRect("Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 10}, {100, 100});
  // Between the two calls the anchors are apart and the rectangle is stretched. Once they meet
  // again, the size is the size delta alone, 100 x 100.
  panel->SetAnchorMin({0, 0});
  panel->SetAnchorMax({0, 0});
  ExpectNear(panel->AnchoredPosition(), Vec2(10, 10));
  // The pivot is now 10 units from the lower-left corner of the screen, and half of the size
  // reaches back from it to -40.
  ExpectRectNear(panel->ScreenRect(), Rect{-40, -40, 100, 100});
  panel->SetPivot({0, 0});
  // With the pivot in its own corner the rectangle starts at the anchored position, which has not
  // changed.
  ExpectRectNear(panel->ScreenRect(), Rect{10, 10, 100, 100});
}

TEST(CanvasLayout, ACopyKeepsTheAnchoredPositionInItsNewParent) {
  UIScene scene(1080, 1920);
  UIRect* left = scene.AddRect("Left", {0, 0}, {0.5f, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // The right half is also half as high, so its upper-left corner is elsewhere.
  UIRect* right = scene.AddRect("Right", {0.5f, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  UIRect* item =
      scene.AddRect("Item", {0, 1}, {0, 1}, {0, 1}, {20, -20}, {100, 100}, &left->GetSceneObject());
  // The copy goes straight under the right half. Keeping the world position of the original would
  // leave it at x 20, y 1800, outside its new parent.
  engine::SceneObject* copy =
      scene.Engine().Instantiate(item->GetSceneObject(), &right->GetTransform());
  auto* copied = copy->GetComponent<UIRect>();
  // Ends the test here if the copy has no rectangle, because the lines below follow the pointer.
  ASSERT_NE(copied, nullptr);
  ExpectNear(copied->AnchoredPosition(), Vec2(20, -20));
  // The upper-left corner of the right half is (540, 960). From there it is 20 to the right and 20
  // down, plus the height of 100 to reach the bottom.
  ExpectRectNear(copied->ScreenRect(), Rect{540 + 20, 960 - 120, 100, 100});
}

}  // namespace
