// The interface together with the renderer: the canvas is drawn over the 3D scene, the overlay over
// the canvas, and all of it is in the frame the renderer captures.

#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/gl_context.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_components.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/ui/overlay.h"
#include "support/engine_harness.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

// Writes one overlay line along the bottom of the screen every frame.
struct BottomLine : engine::Component {
  void OnGUI() override {
    engine::ui::OverlayStyle style;
    style.fontSize = 30;
    style.color = {1, 1, 0, 1};
    float h = static_cast<float>(engine::Screen::Height());
    engine::ui::Overlay::Label({0, h - 40, static_cast<float>(engine::Screen::Width()), 40},
                               "Overlay", style);
  }
};

bool Near(uint32_t pixel, const engine::Color& c, int tolerance = 4) {
  auto channel = [&](int shift, float value) {
    int v = static_cast<int>((pixel >> shift) & 255u);
    return std::abs(v - static_cast<int>(value * 255.0f + 0.5f)) <= tolerance;
  };
  return channel(24, c.r) && channel(16, c.g) && channel(8, c.b);
}

std::string Describe(uint32_t pixel) {
  return "rgb(" + std::to_string(pixel >> 24) + ", " + std::to_string((pixel >> 16) & 255u) + ", " +
         std::to_string((pixel >> 8) & 255u) + ")";
}

TEST(InterfaceOverScene, CanvasAndOverlayAreDrawnOverTheSceneAndCaptured) {
  engine::render::RegisterRenderComponents();
  engine::render::GlContextSettings settings;
  settings.offscreen = true;
  settings.width = 180;
  settings.height = 320;
  settings.vsync = false;
  auto context = engine::render::GlContext::Create(settings);
  ASSERT_TRUE(context) << context.Error();
  int width = context.Value()->DrawableWidth();
  int height = context.Value()->DrawableHeight();
  {
    engine::EngineSettings engineSettings;
    engineSettings.screenWidth = width;
    engineSettings.screenHeight = height;
    testing_support::EngineHarness engine(engineSettings);
    engine::Screen::SetSize(width, height);
    auto render = engine::render::Install(engine.Get(), *context.Value());
    ASSERT_TRUE(render) << render.Error();
    render.Value()->SetPresent(false);
    engine::ui::UISettings ui;
    ui.assetsDir = ui_testing::AssetsDir();
    // Installed after the renderer, the interface draws without being told to.
    engine::ui::UISystem* system = engine::ui::Install(engine.Get(), ui);
    EXPECT_TRUE(system->Drawing());

    // A camera on a black background looking at a green box in the middle of the view.
    engine::SceneObject* cameraObject = engine.CreateObject("Camera");
    cameraObject->GetTransform().SetPosition({0, 0, -3});
    auto* camera = cameraObject->AddComponent<engine::render::Camera>();
    camera->clearMode = engine::render::Camera::ClearMode::SolidColor;
    camera->backgroundColor = {0, 0, 0, 1};
    cameraObject->AddComponent<engine::render::RenderSettings>()->fog = false;
    engine::SceneObject* box = engine.CreateObject("Box");
    auto* mesh = box->AddComponent<engine::render::MeshRenderer>();
    mesh->mesh.kind = engine::render::Primitive::Kind::Box;
    mesh->material.color = {0.1f, 0.8f, 0.2f, 1};
    mesh->material.lit = false;

    // A red bar across the top of the canvas, and a white one across the middle, over the box.
    engine::SceneObject* canvas = engine.CreateObject("Canvas");
    canvas->AddComponent<engine::ui::Canvas>();
    auto bar = [&](const std::string& name, float y, const engine::Color& color) {
      engine::SceneObject* object = engine.CreateObject(name);
      object->GetTransform().SetParent(&canvas->GetTransform(), false);
      auto* rect = object->AddComponent<engine::ui::UIRect>();
      rect->SetAnchorMin({0, 0.5f});
      rect->SetAnchorMax({1, 0.5f});
      rect->SetSizeDelta({0, 120});
      rect->SetAnchoredPosition({0, y});
      object->AddComponent<engine::ui::Image>()->SetColor(color);
    };
    bar("Top", 700, {0.9f, 0.1f, 0.1f, 1});
    bar("Middle", 0, {1, 1, 1, 1});

    engine.CreateObject("Diagnostics")->AddComponent<BottomLine>();

    render.Value()->CaptureNextFrame();
    engine.Frame(1.0 / 60.0);
    const auto& shot = render.Value()->LastCapture();
    ASSERT_EQ(shot.width, width);
    float s = static_cast<float>(width) / 1080.0f;
    int middleY = height / 2;
    int topY = height / 2 + static_cast<int>(700 * s);
    int boxY = height / 2 + static_cast<int>(200 * s);  // above the white bar, inside the box
    EXPECT_TRUE(Near(shot.PixelAt(width / 2, middleY), {1, 1, 1, 1}))
        << "the canvas covers the box: " << Describe(shot.PixelAt(width / 2, middleY));
    EXPECT_TRUE(Near(shot.PixelAt(width / 2, topY), {0.9f, 0.1f, 0.1f, 1}))
        << Describe(shot.PixelAt(width / 2, topY));
    EXPECT_TRUE(Near(shot.PixelAt(width / 2, boxY), {0.1f, 0.8f, 0.2f, 1}))
        << "the scene shows where no canvas is: " << Describe(shot.PixelAt(width / 2, boxY));
    EXPECT_TRUE(Near(shot.PixelAt(width - 2, 2), {0, 0, 0, 1}))
        << Describe(shot.PixelAt(width - 2, 2));
    int yellow = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < width; ++x) yellow += Near(shot.PixelAt(x, y), {1, 1, 0, 1}, 8) ? 1 : 0;
    }
    EXPECT_GT(yellow, 50) << "the overlay line is in the captured frame";

    // A run that only wants its picture leaves the other frames undrawn, the interface too (its
    // draws were never flushed and piled up in the driver); the captured frame still has it all.
    render.Value()->SetDrawOnlyCapturedFrames(true);
    engine.Frame(1.0 / 60.0);
    EXPECT_EQ(render.Value()->DrawCallsLastFrame(), 0);
    EXPECT_EQ(system->DrawCalls(), 0);
    render.Value()->CaptureNextFrame();
    engine.Frame(1.0 / 60.0);
    EXPECT_GT(system->DrawCalls(), 0);
    const auto& again = render.Value()->LastCapture();
    EXPECT_TRUE(Near(again.PixelAt(width / 2, middleY), {1, 1, 1, 1}))
        << Describe(again.PixelAt(width / 2, middleY));
    EXPECT_TRUE(Near(again.PixelAt(width / 2, boxY), {0.1f, 0.8f, 0.2f, 1}))
        << Describe(again.PixelAt(width / 2, boxY));
  }
}

}  // namespace
