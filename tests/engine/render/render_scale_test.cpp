// The scene drawn at a lower resolution than the screen: it is drawn into a target of the scaled
// size and stretched over the screen, while the interface drawn after it keeps the screen's own
// pixels; at a scale of 1 nothing of that is made or drawn.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_settings.h"
#include "engine/core/input.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/gl.h"
#include "engine/render/gl_context.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_components.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/render/scene_target.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "render_fixture.h"
#include "support/engine_harness.h"
#include "support/test_files.h"

namespace {

using engine::render::SceneTarget;
using render_test::Describe;
using render_test::Near;

constexpr int kWidth = 240;
constexpr int kHeight = 400;
const engine::Color kBackground{0.0f, 0.0f, 0.0f, 1.0f};
const engine::Color kBox{0.1f, 0.8f, 0.2f, 1.0f};
const engine::Color kBar{0.9f, 0.1f, 0.1f, 1.0f};

// A green box in the middle of a black view and a red interface bar across the screen above it,
// drawn by the renderer and the interface as the game draws them.
class RenderScaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::render::RegisterRenderComponents();
    engine::render::GlContextSettings settings;
    settings.offscreen = true;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.vsync = false;
    auto context = engine::render::GlContext::Create(settings);
    ASSERT_TRUE(context) << context.Error();
    _context = std::move(context.Value());
    ASSERT_EQ(_context->DrawableWidth(), kWidth);
    ASSERT_EQ(_context->DrawableHeight(), kHeight);
    engine::EngineSettings engineSettings;
    engineSettings.screenWidth = kWidth;
    engineSettings.screenHeight = kHeight;
    _engine = std::make_unique<testing_support::EngineHarness>(engineSettings);
    engine::Screen::SetSize(kWidth, kHeight);
    auto render = engine::render::Install(_engine->Get(), *_context);
    ASSERT_TRUE(render) << render.Error();
    render_ = render.Value();
    render_->SetPresent(false);
    engine::ui::UISettings ui;
    ui.assetsDir = testing_support::AssetsDir();
    engine::ui::Install(_engine->Get(), ui);

    engine::SceneObject* cameraObject = _engine->CreateObject("Camera");
    cameraObject->GetTransform().SetPosition({0, 0, -3});
    auto* camera = cameraObject->AddComponent<engine::render::Camera>();
    camera->clearMode = engine::render::Camera::ClearMode::SolidColor;
    camera->backgroundColor = kBackground;
    cameraObject->AddComponent<engine::render::RenderSettings>()->fog = false;
    engine::SceneObject* box = _engine->CreateObject("Box");
    // Turned a little about the view axis, so its edges cross the pixel rows at every phase.
    box->GetTransform().SetRotation(engine::math::Euler(0.0f, 0.0f, 10.0f));
    auto* mesh = box->AddComponent<engine::render::MeshRenderer>();
    mesh->mesh.kind = engine::render::Primitive::Kind::Box;
    mesh->material.color = kBox;
    mesh->material.lit = false;

    engine::SceneObject* canvas = _engine->CreateObject("Canvas");
    canvas->AddComponent<engine::ui::Canvas>();
    engine::SceneObject* bar = _engine->CreateObject("Bar");
    bar->GetTransform().SetParent(&canvas->GetTransform(), false);
    auto* rect = bar->AddComponent<engine::ui::UIRect>();
    rect->SetAnchorMin({0, 0.5f});
    rect->SetAnchorMax({1, 0.5f});
    rect->SetSizeDelta({0, 120});
    rect->SetAnchoredPosition({0, 500});
    bar->AddComponent<engine::ui::Image>()->SetColor(kBar);
    // The first frame lays the interface out and fills its atlas; the frames compared come after.
    Frame();
  }

  void TearDown() override {
    _engine.reset();
    _context.reset();
  }

  engine::render::Screenshot Frame() {
    render_->CaptureNextFrame();
    _engine->Frame(1.0 / 60.0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return render_->LastCapture();
  }

  // Pixels along the middle row that are neither the box's colour nor the background's: the
  // blend of a stretched picture across the box's sides (none where the scene is drawn at the
  // screen's resolution without multisampling).
  static int BlendedAcrossBox(const engine::render::Screenshot& shot) {
    int blended = 0;
    for (int x = 0; x < shot.width; ++x) {
      const uint32_t p = shot.PixelAt(x, shot.height / 2);
      if (!Near(p, kBox, 6) && !Near(p, kBackground, 6)) ++blended;
    }
    return blended;
  }

  // The column through the bar beside the box: its pixels, bottom up.
  static std::vector<uint32_t> BarColumn(const engine::render::Screenshot& shot) {
    std::vector<uint32_t> column;
    for (int y = 0; y < shot.height; ++y) column.push_back(shot.PixelAt(8, y));
    return column;
  }

  // Pixels of the bar's column that are neither the bar's colour nor the background's: its
  // edges' blend.
  static int BlendedAcrossBar(const std::vector<uint32_t>& column, int& barPixels) {
    int blended = 0;
    barPixels = 0;
    for (uint32_t p : column) {
      if (Near(p, kBar, 4)) {
        ++barPixels;
      } else if (!Near(p, kBackground, 4)) {
        ++blended;
      }
    }
    return blended;
  }

  std::unique_ptr<engine::render::GlContext> _context;
  std::unique_ptr<testing_support::EngineHarness> _engine;
  engine::render::RenderSystem* render_ = nullptr;
};

TEST_F(RenderScaleTest, HalfScaleDrawsTheSceneAtHalfResolutionAndTheInterfaceSharp) {
  const engine::render::Screenshot full = Frame();
  const int fullCalls = render_->DrawCallsLastFrame();
  int sceneWidth = 0;
  int sceneHeight = 0;
  render_->LastSceneSize(sceneWidth, sceneHeight);
  EXPECT_EQ(sceneWidth, kWidth);
  EXPECT_EQ(sceneHeight, kHeight);
  ASSERT_TRUE(Near(full.PixelAt(kWidth / 2, kHeight / 2), kBox))
      << Describe(full.PixelAt(kWidth / 2, kHeight / 2));
  EXPECT_EQ(BlendedAcrossBox(full), 0) << "without multisampling the box's sides are hard";
  const std::vector<uint32_t> fullColumn = BarColumn(full);
  int fullBar = 0;
  EXPECT_LE(BlendedAcrossBar(fullColumn, fullBar), 2);
  ASSERT_GT(fullBar, 10) << "the bar is on the screen";

  for (int samples : {0, 4}) {
    SCOPED_TRACE("multisample " + std::to_string(samples));
    render_->SetMultisample(samples);
    render_->SetRenderScale(0.5f);
    const engine::render::Screenshot half = Frame();
    // The picture read is the screen's, at the screen's size.
    ASSERT_EQ(half.width, kWidth);
    ASSERT_EQ(half.height, kHeight);
    render_->LastSceneSize(sceneWidth, sceneHeight);
    EXPECT_EQ(sceneWidth, kWidth / 2);
    EXPECT_EQ(sceneHeight, kHeight / 2);
    EXPECT_TRUE(Near(half.PixelAt(kWidth / 2, kHeight / 2), kBox))
        << Describe(half.PixelAt(kWidth / 2, kHeight / 2));
    EXPECT_TRUE(Near(half.PixelAt(2, 2), kBackground)) << Describe(half.PixelAt(2, 2));
    // Each scene pixel covers 2x2 screen pixels and the stretch blends between them: every side
    // of the box crossed by the middle row is smeared over at least two screen pixels.
    EXPECT_GE(BlendedAcrossBox(half), 4);
    // The interface is drawn over the stretched picture at the screen's own pixels: its column
    // is the same pixel for pixel as at full scale.
    const std::vector<uint32_t> halfColumn = BarColumn(half);
    int halfBar = 0;
    EXPECT_EQ(BlendedAcrossBar(halfColumn, halfBar), BlendedAcrossBar(fullColumn, fullBar));
    EXPECT_EQ(halfBar, fullBar);
    for (size_t y = 0; y < halfColumn.size(); ++y) {
      if (halfColumn[y] != fullColumn[y]) {
        ADD_FAILURE() << "the bar's column differs at y " << y << ": " << Describe(halfColumn[y])
                      << " against " << Describe(fullColumn[y]);
        break;
      }
    }
    // One more call: the stretch.
    if (samples == 0) {
      EXPECT_EQ(render_->DrawCallsLastFrame(), fullCalls + 1);
    }
  }
}

TEST_F(RenderScaleTest, BackAtFullScaleTheFrameIsTheSameAsBeforeAndNoTargetIsKept) {
  const engine::render::Screenshot before = Frame();
  const int callsBefore = render_->DrawCallsLastFrame();
  render_->SetRenderScale(0.6f);
  const engine::render::Screenshot scaled = Frame();
  EXPECT_NE(scaled.rgba, before.rgba);
  render_->SetRenderScale(1.0f);
  const engine::render::Screenshot after = Frame();
  EXPECT_EQ(after.rgba, before.rgba) << "scale 1 draws the scene straight to the screen";
  EXPECT_EQ(render_->DrawCallsLastFrame(), callsBefore);
  int sceneWidth = 0;
  int sceneHeight = 0;
  render_->LastSceneSize(sceneWidth, sceneHeight);
  EXPECT_EQ(sceneWidth, kWidth);
  EXPECT_EQ(sceneHeight, kHeight);
}

TEST_F(RenderScaleTest, EachStepOfTheScaleDrawsTheSceneAtItsSize) {
  // The steps a slow device goes down and back up by: the target is made again at each size.
  for (float scale : {0.85f, 0.7225f, 0.5f, 0.7225f, 1.0f}) {
    SCOPED_TRACE(scale);
    render_->SetRenderScale(scale);
    const engine::render::Screenshot shot = Frame();
    ASSERT_EQ(shot.width, kWidth);
    int sceneWidth = 0;
    int sceneHeight = 0;
    render_->LastSceneSize(sceneWidth, sceneHeight);
    int expectedWidth = 0;
    int expectedHeight = 0;
    SceneTarget::ScaledSize(kWidth, kHeight, scale, expectedWidth, expectedHeight);
    EXPECT_EQ(sceneWidth, expectedWidth);
    EXPECT_EQ(sceneHeight, expectedHeight);
    EXPECT_TRUE(Near(shot.PixelAt(kWidth / 2, kHeight / 2), kBox))
        << Describe(shot.PixelAt(kWidth / 2, kHeight / 2));
    EXPECT_TRUE(Near(shot.PixelAt(kWidth - 3, 3), kBackground))
        << Describe(shot.PixelAt(kWidth - 3, 3));
  }
}

TEST(SceneTargetSize, ScaledSizesAndScalesOutOfRange) {
  struct Case {
    int width, height;
    float scale;
    int sceneWidth, sceneHeight;
  };
  const Case cases[] = {
      {1170, 2532, 0.5f, 585, 1266}, {1170, 2532, 0.85f, 995, 2152},
      {781, 1688, 0.5f, 391, 844},   {1, 1, 0.5f, 1, 1},
      {3, 2, 0.25f, 1, 1},           {100, 100, 1.0f, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                 std::to_string(c.scale));
    int w = 0;
    int h = 0;
    SceneTarget::ScaledSize(c.width, c.height, c.scale, w, h);
    EXPECT_EQ(w, c.sceneWidth);
    EXPECT_EQ(h, c.sceneHeight);
  }
  SceneTarget target;
  for (auto [asked, kept] : {std::pair{0.5f, 0.5f}, std::pair{2.0f, 1.0f}, std::pair{0.0f, 0.25f},
                             std::pair{-1.0f, 0.25f}, std::pair{std::nanf(""), 1.0f}}) {
    SCOPED_TRACE(asked);
    target.SetScale(asked);
    EXPECT_FLOAT_EQ(target.Scale(), kept);
  }
}

}  // namespace
