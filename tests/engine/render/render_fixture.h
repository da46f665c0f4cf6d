#pragma once

// A small offscreen scene for renderer tests: a hidden window on SDL's offscreen driver (EGL on
// Mesa), an engine with the renderer installed, and helpers to place a camera and read pixels.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/gl_context.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_components.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "support/engine_harness.h"

namespace render_test {

/// Red, green, blue and alpha of a 0xRRGGBBAA pixel.
struct Rgba {
  int r, g, b, a;
  explicit Rgba(uint32_t p)
      : r(static_cast<int>(p >> 24)),
        g(static_cast<int>((p >> 16) & 255)),
        b(static_cast<int>((p >> 8) & 255)),
        a(static_cast<int>(p & 255)) {}
};

/// True when every channel of a pixel is within tolerance of the colour (0..1 floats).
inline bool Near(uint32_t pixel, const engine::Color& c, int tolerance = 3) {
  Rgba p(pixel);
  auto close = [&](int v, float f) {
    return std::abs(v - static_cast<int>(f * 255.0f + 0.5f)) <= tolerance;
  };
  return close(p.r, c.r) && close(p.g, c.g) && close(p.b, c.b);
}

inline std::string Describe(uint32_t pixel) {
  Rgba p(pixel);
  return "rgb(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) +
         ")";
}

class RenderFixture : public ::testing::Test {
 protected:
  static constexpr int kWidth = 120;
  static constexpr int kHeight = 200;

  void SetUp() override {
    engine::render::RegisterRenderComponents();
    engine::render::GlContextSettings settings;
    settings.offscreen = true;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.vsync = false;
    auto context = engine::render::GlContext::Create(settings);
    ASSERT_TRUE(context) << context.Error();
    context_ = std::move(context.Value());
    engine_ = std::make_unique<testing_support::EngineHarness>();
    auto system = engine::render::Install(engine_->Get(), *context_);
    ASSERT_TRUE(system) << system.Error();
    render_ = system.Value();
    render_->SetPresent(false);
  }

  void TearDown() override {
    engine_.reset();
    context_.reset();
  }

  /// Runs one frame and returns its pixels.
  const engine::render::Screenshot& RenderFrame() {
    render_->CaptureNextFrame();
    engine_->Frame(1.0 / 60.0);
    return render_->LastCapture();
  }

  /// A camera at position looking at target, with flat background colour and no fog.
  engine::render::Camera* MakeCamera(const engine::Vec3& position, const engine::Vec3& target,
                                     const engine::Color& background = {0.0f, 0.0f, 0.0f, 1.0f}) {
    engine::SceneObject* object = engine_->CreateObject("Camera");
    object->GetTransform().SetPosition(position);
    object->GetTransform().SetRotation(engine::math::LookRotation(
        target - position, std::abs((target - position).y) > 0.99f * glm::length(target - position)
                               ? engine::math::Forward
                               : engine::math::Up));
    auto* camera = object->AddComponent<engine::render::Camera>();
    camera->clearMode = engine::render::Camera::ClearMode::SolidColor;
    camera->backgroundColor = background;
    auto* settings = object->AddComponent<engine::render::RenderSettings>();
    settings->fog = false;
    return camera;
  }

  /// An unlit object with a primitive mesh at position.
  engine::render::MeshRenderer* MakeMesh(const std::string& name,
                                         engine::render::Primitive::Kind kind,
                                         const engine::Vec3& position, const engine::Color& color,
                                         bool lit = false) {
    engine::SceneObject* object = engine_->CreateObject(name);
    object->GetTransform().SetPosition(position);
    auto* renderer = object->AddComponent<engine::render::MeshRenderer>();
    renderer->mesh.kind = kind;
    renderer->material.color = color;
    renderer->material.lit = lit;
    return renderer;
  }

  /// The pixel where a world point shows in the last frame.
  uint32_t PixelOf(const engine::render::Camera& camera, const engine::Vec3& world) const {
    const auto& shot = render_->LastCapture();
    engine::Vec3 p = camera.WorldToScreenPoint(world, shot.width, shot.height);
    return shot.PixelAt(static_cast<int>(p.x), static_cast<int>(p.y));
  }

  std::unique_ptr<engine::render::GlContext> context_;
  std::unique_ptr<testing_support::EngineHarness> engine_;
  engine::render::RenderSystem* render_ = nullptr;
};

}  // namespace render_test
