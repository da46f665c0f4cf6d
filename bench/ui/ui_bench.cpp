// Interface costs: building a canvas's quads, drawing it through Mesa, layout and hit tests,
// and rasterising a new glyph size. Drawing runs on SDL's offscreen driver with
// LP_NUM_THREADS=2 unless the environment sets it.

#include "engine/core/input.h"
#include "engine/core/scene_object.h"
#include "engine/render/gl.h"
#include "engine/render/gl_context.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/font.h"
#include "engine/ui/glyph_atlas.h"
#include "engine/ui/image.h"
#include "engine/ui/text_label.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "support/engine_harness.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The fallback is relative, so without the variable the program must be started from the folder
// that contains assets.
std::string AssetsDir() {
  const char* dir = std::getenv("CARGOROAD_ASSETS");
  return dir ? dir : "assets";
}

// A HUD-like canvas: ten rounded panels, each with a label, and a button.
struct HudScene {
  // With draw false the scene needs no GL context, and the benchmarks that pass it create none.
  // With draw true a context must exist first and outlive the scene.
  explicit HudScene(int width, int height, bool draw) {
    engine::EngineSettings settings;
    settings.screenWidth = width;
    settings.screenHeight = height;
    engine = std::make_unique<testing_support::EngineHarness>(settings);
    engine::Screen::SetSize(width, height);
    engine::ui::UISettings ui;
    ui.assetsDir = AssetsDir();
    ui.draw = draw;
    system = engine::ui::Install(engine->Get(), ui);
    engine::SceneObject* canvas = engine->CreateObject("Canvas");
    canvas->AddComponent<engine::ui::Canvas>();
    for (int i = 0; i < 10; ++i) {
      engine::SceneObject* panel = engine->CreateObject("Panel" + std::to_string(i));
      panel->GetTransform().SetParent(&canvas->GetTransform(), false);
      auto* rect = panel->AddComponent<engine::ui::UIRect>();
      rect->SetAnchorMin({0, 1});
      rect->SetAnchorMax({1, 1});
      rect->SetPivot({0.5f, 1});
      rect->SetSizeDelta({-80, 150});
      // Panels hang from the top edge. Each is 150 high with a step of 170, which leaves gaps of
      // 20. The last starts 1570 below the top and ends at 1720, inside a height of 1920.
      rect->SetAnchoredPosition({0, -40.0f - 170.0f * static_cast<float>(i)});
      auto* image = panel->AddComponent<engine::ui::Image>();
      image->SetColor({0.15f, 0.45f, 0.9f, 0.9f});
      image->SetCornerRadius(30);
      // Only the last panel is a button, and BM_ButtonHitTest aims at exactly this one. Moving it
      // means changing the point there.
      if (i == 9) panel->AddComponent<engine::ui::Button>();
      engine::SceneObject* text = engine->CreateObject("Label");
      text->GetTransform().SetParent(&panel->GetTransform(), false);
      auto* textRect = text->AddComponent<engine::ui::UIRect>();
      textRect->SetAnchorMin({0, 0});
      textRect->SetAnchorMax({1, 1});
      textRect->SetSizeDelta({-40, 0});
      auto* label = text->AddComponent<engine::ui::TextLabel>();
      label->SetText("Level " + std::to_string(i + 1) + " - 1234 points");
      label->SetFontSize(64);
      // Half of the labels are outlined, so both kinds of text are in the measured mesh.
      label->SetOutline(i % 2 == 0);
    }
  }
  std::unique_ptr<testing_support::EngineHarness> engine;
  engine::ui::UISystem* system = nullptr;
};

void BM_CanvasMeshTenLabels(benchmark::State& state) {
  HudScene scene(1080, 1920, false);
  engine::ui::UIMesh mesh;
  scene.system->BuildCanvasMesh(mesh);  // rasterise the glyphs once, like the first frame
  for (auto _ : state) {
    scene.system->BuildCanvasMesh(mesh);
    benchmark::DoNotOptimize(mesh.Vertices().data());
  }
  state.counters["quads"] = static_cast<double>(mesh.QuadCount());
  state.counters["batches"] = static_cast<double>(mesh.Batches().size());
}
BENCHMARK(BM_CanvasMeshTenLabels)->Unit(benchmark::kMicrosecond);

void BM_CanvasFrameDrawnThroughMesa(benchmark::State& state) {
  // Must come before the context is created, when the driver starts its threads. A value already
  // in the environment is kept.
  setenv("LP_NUM_THREADS", "2", 0);
  engine::render::GlContextSettings settings;
  settings.offscreen = true;
  settings.width = 540;
  settings.height = 960;
  settings.vsync = false;
  auto context = engine::render::GlContext::Create(settings);
  if (!context) {
    state.SkipWithError(context.Error().c_str());
    return;
  }
  // Takes the drawable size the context really has, not the size asked for. Being declared after
  // the context, the scene is destroyed before it.
  HudScene scene(context.Value()->DrawableWidth(), context.Value()->DrawableHeight(), true);
  // The first frame rasterises glyphs and uploads them, so it runs off the clock.
  scene.engine->Frame(1.0 / 60.0);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    scene.engine->Frame(1.0 / 60.0);
    glFinish();
  }
  state.counters["drawCalls"] = scene.system->DrawCalls();
  // Pixels covered by all quads together (overdraw counted), what the rasteriser has to shade.
  double fill = 0;
  const auto& vertices = scene.system->CanvasMesh().Vertices();
  for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
    engine::Vec2 a = vertices[i + 1].position - vertices[i].position;
    engine::Vec2 b = vertices[i + 2].position - vertices[i].position;
    // Half the absolute cross product is the area of a triangle, whichever way it winds. Sides
    // (10, 0) and (0, 4) give 20, and the two triangles of a 10 by 4 quad give 40.
    fill += std::abs(a.x * b.y - a.y * b.x) * 0.5;
  }
  state.counters["shadedPixels"] = fill;
}
BENCHMARK(BM_CanvasFrameDrawnThroughMesa)->Unit(benchmark::kMillisecond);

void BM_LayoutOfNestedRectangles(benchmark::State& state) {
  HudScene scene(1080, 1920, false);
  std::vector<engine::ui::UIRect*> rects;
  for (engine::ui::UIRect* rect : scene.engine->FindObjectsOfType<engine::ui::UIRect>()) {
    rects.push_back(rect);
  }
  float x = 0;
  for (auto _ : state) {
    // Moving the top panel dirties the place of everything below it.
    x = x > 100 ? 0 : x + 1;
    // x steps from 0 to 101 and starts again, so each iteration sets a position that differs from
    // the one before. An unchanged value could leave nothing to lay out.
    rects.front()->SetAnchoredPosition({x, -40});
    // Reading every rectangle brings the work of finding the new places into the timing, even
    // where it is put off until asked for.
    for (engine::ui::UIRect* rect : rects) benchmark::DoNotOptimize(rect->ScreenRect());
  }
  state.counters["rects"] = static_cast<double>(rects.size());
}
BENCHMARK(BM_LayoutOfNestedRectangles)->Unit(benchmark::kMicrosecond);

void BM_ButtonHitTest(benchmark::State& state) {
  HudScene scene(1080, 1920, false);
  for (auto _ : state) {
    // The middle of the button in a 1080 by 1920 canvas, with y counted from the bottom: 1920 - 40
    // - 1530 - 75 = 275, where 75 is half the panel's height.
    benchmark::DoNotOptimize(scene.system->ButtonAt({540, 1920 - 40 - 170 * 9 - 75}));
  }
}
BENCHMARK(BM_ButtonHitTest)->Unit(benchmark::kMicrosecond);

void BM_RasteriseNewGlyphSize(benchmark::State& state) {
  auto library = engine::ui::FontLibrary::Create();
  // Loads the font once outside the loop to turn a missing file into a skip. The loop relies on
  // this and takes its own results without a check.
  auto font = library.Value()->Load("DejaVuSans", AssetsDir() + "/fonts/DejaVuSans.ttf");
  if (!font) {
    state.SkipWithError(font.Error().c_str());
    return;
  }
  int size = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // A fresh face each time, so every iteration draws the printable ASCII set at this size.
    state.PauseTiming();
    auto fresh = engine::ui::FontLibrary::Create();
    auto face = fresh.Value()->Load("DejaVuSans", AssetsDir() + "/fonts/DejaVuSans.ttf");
    state.ResumeTiming();
    // The first request for this size on a new face does the rasterising; creating the library and
    // reading the font file stay in the pause.
    benchmark::DoNotOptimize(face.Value()->AtlasFor(size).GlyphCount());
  }
}
BENCHMARK(BM_RasteriseNewGlyphSize)->Arg(19)->Arg(48)->Arg(96)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
