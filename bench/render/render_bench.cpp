// Rendering through Mesa's llvmpipe on the CPU, offscreen, with LP_NUM_THREADS pinned to 2 so
// that figures compare across machines: Level1 itself as the game shows it, a synthetic scene of
// 300 objects, and the cost of appending one point to the road at two lengths.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/engine_setup.h"
#include "autopilot/level_alias_source.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/data/json_file.h"
#include "engine/data/project.h"
#include "engine/data/scene_files.h"

#include "engine/core/input.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/gl.h"
#include "engine/render/gl_context.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/polyline_renderer.h"
#include "engine/render/render_system.h"
#include "support/engine_harness.h"

namespace {

using namespace engine;
using namespace engine::render;

// Holds what a synthetic benchmark needs to draw offscreen. The two unique_ptrs own the context
// and the engine, while render is borrowed from Install and stays null until Open succeeds.
struct Rig {
  std::unique_ptr<GlContext> context;
  std::unique_ptr<testing_support::EngineHarness> engine;
  RenderSystem* render = nullptr;

  // On failure the benchmark is already marked as skipped with the reason, so the caller only has
  // to return before its timing loop. A failure in Install leaves context and engine set, and the
  // destructor releases them.
  bool Open(int width, int height, benchmark::State& state) {
    GlContextSettings settings;
    settings.offscreen = true;
    settings.width = width;
    settings.height = height;
    settings.vsync = false;
    auto made = GlContext::Create(settings);
    if (!made) {
      state.SkipWithError(made.Error().c_str());
      return false;
    }
    context = std::move(made.Value());
    engine = std::make_unique<testing_support::EngineHarness>();
    auto installed = Install(engine->Get(), *context);
    if (!installed) {
      state.SkipWithError(installed.Error().c_str());
      return false;
    }
    render = installed.Value();
    render->SetPresent(false);
    return true;
  }
  // The render system was installed into the engine with a reference to the context, so the engine
  // has to go first. Swapping these two lines would tear down the engine's render side after its
  // GL context is gone.
  ~Rig() {
    engine.reset();
    context.reset();
  }
};

// The rotation comes from the vector between the two points, so they must differ. From (0, 6, -8)
// to (0, 0, 12) the direction is (0, -6, 20): forward along z and slightly down.
SceneObject* MakeCamera(testing_support::EngineHarness& engine, const Vec3& position,
                        const Vec3& target) {
  SceneObject* object = engine.CreateObject("Camera");
  object->GetTransform().SetPosition(position);
  object->GetTransform().SetRotation(math::LookRotation(target - position));
  object->AddComponent<Camera>();
  return object;
}

// Counts only the calling thread, so the work of llvmpipe's rasteriser threads is not in it. The
// clock has an arbitrary start, which makes only differences useful: 2 s and 500,000,000 ns read
// as 2.5.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Level1 as the game draws it at 540x960: the main scene with its interface and the level,
// 6 s in (the machine has driven off and the camera follows), no input. Each frame is finished
// (glFinish) but not presented; the main thread's CPU is counted apart. With levelFile given, that
// scene file stands in for Level1 (the long generated level of bench/render/long_level).
void RunLevelScene(benchmark::State& state, const std::string& levelFile) {
  std::string assets = engine::data::FindAssetsDir("");
  // A variable that is set but empty counts as unset and leaves the folder that was found.
  if (const char* given = std::getenv("CARGOROAD_ASSETS"); given != nullptr && *given) {
    assets = given;
  }
  auto project = engine::data::Project::LoadFile(assets + "/project.json");
  if (!project) {
    state.SkipWithError(project.Error().c_str());
    return;
  }
  std::string levelText;
  if (!levelFile.empty()) {
    // Read before any context or engine exists, so a bad path skips the benchmark with nothing to
    // undo. An empty levelText later selects the normal scene source.
    auto text = engine::data::ReadTextFile(levelFile);
    if (!text) {
      state.SkipWithError(text.Error().c_str());
      return;
    }
    levelText = text.Value();
  }
  engine::data::Project::SetCurrent(project.Value());
  GlContextSettings settings;
  settings.offscreen = true;
  settings.width = 540;
  settings.height = 960;
  settings.vsync = false;
  // Declared outside the block below, so the context outlives the engine that renders with it.
  auto context = GlContext::Create(settings);
  if (!context) {
    state.SkipWithError(context.Error().c_str());
    return;
  }
  // mkdtemp replaces the X characters in place, so this must be a writable array. From then on
  // pattern holds the real path, used as the services' data folder and removed at the end.
  char pattern[] = "/tmp/cargoroad-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("cannot make a data folder");
    return;
  }
  {
    // This block bounds the life of the engine: it is destroyed at the closing brace, before the
    // services are shut down and the data folder is deleted.
    EngineSettings engineSettings;
    engineSettings.fixedDeltaTime = project.Value().fixedTimestep;
    engineSettings.screenWidth = 540;
    engineSettings.screenHeight = 960;
    testing_support::EngineHarness engine(engineSettings);
    Screen::SetSize(540, 960);
    engine::data::SceneFiles scenes(assets);
    std::unique_ptr<autopilot::LevelAliasSource> alias;
    if (levelText.empty()) {
      engine.SetSceneSource(&scenes);
    } else {
      // The alias is built over scenes and must not outlive it. StartAtLevel(1) below stays the
      // same for both sources, since the replacement goes by the name Level1.
      alias = std::make_unique<autopilot::LevelAliasSource>(scenes, "Level1", levelText, levelFile);
      engine.SetSceneSource(alias.get());
    }
    app::RegisterAllComponents();
    app::InstallServices(engine.Get(), app::ServiceOptions{.headless = true, .dataDir = pattern});
    auto installed = Install(engine.Get(), *context.Value());
    if (!installed) {
      state.SkipWithError(installed.Error().c_str());
      return;
    }
    RenderSystem* render = installed.Value();
    render->SetPresent(false);
    app::InstallInterface(engine.Get());
    app::StartAtLevel(1);
    if (!SceneManager::LoadScene("Main", LoadSceneMode::Single)) {
      state.SkipWithError("the main scene did not load");
      return;
    }
    // Runs before the timing loop, so loading, first uploads and the opening of the level do not
    // enter the figures.
    engine.RunFor(6.0);
    double cpu = 0.0;
    std::vector<double> walls;
    for (auto _ : state) {
      // The wall clock encloses the CPU clock, and glFinish lies inside both. Without it, drawing
      // still queued in one frame would be charged to a later one.
      const auto start = std::chrono::steady_clock::now();
      const double before = ThreadCpuSeconds();
      engine.Frame(1.0 / 60.0);
      glFinish();
      cpu += ThreadCpuSeconds() - before;
      walls.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
    // These counts describe the last frame drawn, not an average over the run.
    const auto& stats = render->LastFrameStats();
    bool level = false;
    // Shows that the timed scene really had the level in it: a result with level1_loaded at 0
    // measured the main scene without it.
    for (Scene* scene : SceneManager::LoadedScenes()) level |= scene->Name() == "Level1";
    state.counters["level1_loaded"] = level ? 1 : 0;
    state.counters["objects"] = static_cast<double>(engine.LiveObjectCount());
    state.counters["draw_calls"] = render->DrawCallsLastFrame();
    state.counters["meshes"] = stats.meshInstances;
    state.counters["batches"] = stats.meshBatches;
    // The maximum with 1 keeps the division valid when no iteration ran. A total of 1.2 s over 300
    // iterations gives 4 ms per frame.
    state.counters["main_thread_cpu_ms"] =
        cpu * 1000.0 / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    if (!walls.empty()) {
      // Both figures are picked by index from the sorted times. With 200 frames the median is
      // element 100, the upper of the two middle ones, and the 90th percentile is element 180.
      std::sort(walls.begin(), walls.end());
      state.counters["wall_ms_median"] = walls[walls.size() / 2];
      state.counters["wall_ms_p90"] = walls[std::min(walls.size() - 1, walls.size() * 9 / 10)];
    }
  }
  app::ShutdownServices();
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
}

void BM_Level1Scene(benchmark::State& state) { RunLevelScene(state, ""); }
// Real time decides the iteration count and the reported time, because the rasteriser threads do
// much of the work and the main thread's CPU time would miss it.
BENCHMARK(BM_Level1Scene)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The long generated level (about 2,200 live objects with the main scene) in Level1's place.
void BM_LongLevelScene(benchmark::State& state) {
  // The level lies in the repository beside the assets folder (or above a build's copy of it).
  const std::filesystem::path relative = "bench/render/long_level/scenes/LongRoad.json";
  // Stays as the fallback when the search finds nothing. The path is then taken from the working
  // directory, and a missing file ends as a skip in RunLevelScene.
  std::string file = relative.string();
  std::error_code error;
  // Climbs from the folder that holds the assets: for /a/b/assets it tries /a/b, then /a, then the
  // root.
  for (auto dir = std::filesystem::absolute(engine::data::FindAssetsDir(""), error).parent_path();
       !dir.empty(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / relative, error)) {
      file = (dir / relative).string();
      break;
    }
    // The parent of the root is the root itself, so the loop's test for an empty path would not
    // end the climb there.
    if (dir == dir.parent_path()) break;
  }
  if (const char* given = std::getenv("CARGOROAD_LONG_LEVEL"); given != nullptr && *given) {
    file = given;
  }
  RunLevelScene(state, file);
}
BENCHMARK(BM_LongLevelScene)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// A synthetic scene, not a level: 300 lit objects of six shapes along a road of 2,000 points,
// with 200 live particles.
void BM_LevelFrame(benchmark::State& state) {
  Rig rig;
  if (!rig.Open(540, 960, state)) return;
  testing_support::EngineHarness& engine = *rig.engine;
  MakeCamera(engine, Vec3(0.0f, 6.0f, -8.0f), Vec3(0.0f, 0.0f, 12.0f));
  auto* sun = engine.CreateObject("Sun")->AddComponent<Light>();
  // The benchmark's argument decides this, so the two registered runs differ only in the shadow
  // work.
  sun->shadows = state.range(0) != 0;
  sun->GetTransform().SetRotation(math::Euler(50.0f, -30.0f, 0.0f));
  auto* ground = engine.CreateObject("Ground")->AddComponent<MeshRenderer>();
  ground->mesh.kind = Primitive::Kind::Plane;
  ground->mesh.size = Vec3(200.0f, 0.0f, 400.0f);
  ground->castShadows = false;
  const Primitive::Kind kinds[] = {Primitive::Kind::Box,     Primitive::Kind::RoundedBox,
                                   Primitive::Kind::Sphere,  Primitive::Kind::Cylinder,
                                   Primitive::Kind::Capsule, Primitive::Kind::Cone};
  // With the ground this makes 300 mesh objects. Items alternate between the two sides of the
  // road, 3 to 9 units out and half a unit apart along z: item 5 stands at x = 8, z = 2.5.
  for (int i = 0; i < 299; ++i) {
    SceneObject* object = engine.CreateObject("Item");
    object->GetTransform().SetPosition(
        Vec3(static_cast<float>((i % 2) * 2 - 1) * (3.0f + static_cast<float>(i % 7)), 0.5f,
             static_cast<float>(i) * 0.5f));
    auto* renderer = object->AddComponent<MeshRenderer>();
    renderer->mesh.kind = kinds[i % 6];
    // Every item gets its own red, from 0.3 up to 0.896 for item 298, so no two materials are
    // equal.
    renderer->material.color = Color{0.3f + 0.002f * static_cast<float>(i), 0.6f, 0.4f, 1.0f};
  }
  auto* road = engine.CreateObject("Road")->AddComponent<PolylineRenderer>();
  road->width = 3.0f;
  // The points lie 0.1 apart, from z = -10 to z = 189.9, on a gentle sine that swings 2 units to
  // either side.
  for (int i = 0; i < 2000; ++i) {
    float z = static_cast<float>(i) * 0.1f - 10.0f;
    road->AddPoint(Vec3(2.0f * std::sin(z * 0.05f), 0.0f, z));
  }
  auto* particles = engine.CreateObject("Confetti")->AddComponent<ParticleSystem>();
  particles->GetTransform().SetPosition(Vec3(0.0f, 2.0f, 10.0f));
  particles->ApplyPreset("confetti");
  // Without bursts the count depends on the rate alone: 200 per second living exactly 1 s settle
  // at 200, which is also the maximum. The warm-up of 1.5 s is longer than one lifetime, so the
  // count is full when timing starts.
  particles->bursts.clear();
  particles->looping = true;
  particles->emissionRate = 200.0f;
  particles->lifetime = {1.0f, 1.0f};
  particles->maxParticles = 200;
  particles->Play();
  engine.RunFor(1.5);  // warm up: meshes built, road uploaded, particles at their steady count
  for (auto _ : state) {
    engine.Frame(1.0 / 60.0);
    glFinish();
  }
  const auto& stats = rig.render->LastFrameStats();
  state.counters["draw_calls"] = stats.drawCalls;
  state.counters["objects"] = stats.meshInstances;
  state.counters["batches"] = stats.meshBatches;
  state.counters["particles"] = stats.particles;
  state.counters["road_points"] = static_cast<double>(road->PointCount());
  state.counters["culled"] = stats.culled;
}
// Argument: 1 with the shadow map, 0 without.
BENCHMARK(BM_LevelFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Appending one point to a road of N points and sending it to the GPU.
void BM_RoadAppend(benchmark::State& state) {
  Rig rig;
  if (!rig.Open(32, 32, state)) return;
  testing_support::EngineHarness& engine = *rig.engine;
  MakeCamera(engine, Vec3(0.0f, 10.0f, -10.0f), Vec3(0.0f));
  auto* road = engine.CreateObject("Road")->AddComponent<PolylineRenderer>();
  const size_t base = static_cast<size_t>(state.range(0));
  std::vector<Vec3> points;
  for (size_t i = 0; i < base; ++i) points.push_back(Vec3(0.0f, 0.0f, static_cast<float>(i)));
  road->SetPoints(points);
  // Draws the whole road once before the clock starts, so the first timed append does not carry
  // the upload of the N base points.
  engine.Frame(1.0 / 60.0);
  size_t appended = 0;
  for (auto _ : state) {
    road->AddPoint(Vec3(0.5f, 0.0f, static_cast<float>(road->PointCount())));
    // Calls the upload directly instead of running a frame, which keeps culling, drawing and the
    // rest of the engine out of the figure.
    rig.render->UploadPending(*road);
    glFinish();
    // Keep the length near N: every 256 appends the road goes back to N points, off the clock.
    if (++appended % 256 == 0) {
      // The reset sends the full road and waits for it inside the pause. Otherwise the next timed
      // append would pay for it. With N = 100 the road grows to 356 points before it returns to
      // 100.
      state.PauseTiming();
      road->SetPoints(points);
      rig.render->UploadPending(*road);
      glFinish();
      state.ResumeTiming();
    }
  }
  state.counters["points"] = static_cast<double>(base);
  state.counters["vertices_per_append"] =
      static_cast<double>(rig.render->StatsOf(*road).lastUploadVertices);
}
BENCHMARK(BM_RoadAppend)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN because the variables must be set before a benchmark
// creates its context. The last argument 0 of setenv keeps a value already in the environment.
int main(int argc, char** argv) {
  // Two rasteriser threads unless the caller pins another number; no sound.
  setenv("LP_NUM_THREADS", "2", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
