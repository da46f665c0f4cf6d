// The game's own figures: how fast a replayed level runs headless, what a frame of Level1 costs
// when drawn through Mesa's llvmpipe at 540x960 with LP_NUM_THREADS pinned to 2, and how long the
// process takes from its start to the first drawn frame of Level1.

#include "app/engine_setup.h"
#include "app/headless_runner.h"
#include "app/input_script.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/data/json_file.h"
#include "engine/data/project.h"
#include "engine/data/scene_files.h"
#include "engine/render/gl_context.h"
#include "engine/render/render_system.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string g_assets;
std::string g_replays;

// Seconds since this process started, from the kernel's start time of the process.
double ProcessAgeSeconds() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Field 22 (start time in clock ticks since boot) follows the command name in parentheses.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return -1.0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long start = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) start = std::stoull(field);
  }
  std::ifstream uptimeFile("/proc/uptime");
  double uptime = 0.0;
  uptimeFile >> uptime;
  return uptime - static_cast<double>(start) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::vector<app::ScriptedEvent> LoadReplay(const std::string& name) {
  auto text = engine::data::ReadTextFile(g_replays + "/" + name + ".json");
  if (!text) return {};
  auto parsed = app::ParseInputScript(text.Value(), name);
  return parsed ? parsed.Value() : std::vector<app::ScriptedEvent>{};
}

// The main scene at level 1 on a screen of 540x960, drawn into an offscreen context through Mesa
// unless told not to draw.
struct DrawnGame {
  std::unique_ptr<engine::render::GlContext> context;
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<engine::data::SceneFiles> scenes;
  engine::render::RenderSystem* render = nullptr;
  std::unique_ptr<app::InputPlayer> player;
  std::string dataDir;

  std::string Open(bool draw = true) {
    auto project = engine::data::Project::LoadFile(g_assets + "/project.json");
    if (!project) return project.Error();
    engine::data::Project::SetCurrent(project.Value());
    if (draw) {
      engine::render::GlContextSettings settings;
      settings.offscreen = true;
      settings.width = 540;
      settings.height = 960;
      settings.vsync = false;
      auto made = engine::render::GlContext::Create(settings);
      if (!made) return made.Error();
      context = std::move(made.Value());
    }
    engine::EngineSettings engineSettings;
    engineSettings.fixedDeltaTime = project.Value().fixedTimestep;
    engineSettings.screenWidth = 540;
    engineSettings.screenHeight = 960;
    engine = std::make_unique<engine::Engine>(engineSettings);
    engine::Screen::SetSize(540, 960);
    scenes = std::make_unique<engine::data::SceneFiles>(g_assets);
    engine->SetSceneSource(scenes.get());
    char pattern[] = "/tmp/cargoroad-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return "cannot make a data folder";
    dataDir = pattern;
    app::InstallServices(*engine, app::ServiceOptions{.headless = true, .dataDir = dataDir});
    if (draw) {
      auto installed = engine::render::Install(*engine, *context);
      if (!installed) return installed.Error();
      render = installed.Value();
    }
    app::InstallInterface(*engine);
    app::StartAtLevel(1);
    // The level replay was written for a screen 1080 wide: halve its pointer positions.
    auto events = LoadReplay("level1_win");
    for (auto& event : events) event.event.position *= 0.5f;
    player = std::make_unique<app::InputPlayer>(std::move(events));
    if (!engine::SceneManager::LoadScene("Main", engine::LoadSceneMode::Single)) {
      return "the main scene did not load";
    }
    return "";
  }
  void Frame() {
    const double dt = 1.0 / 60.0;
    player->FeedUntil(engine::Time::UnscaledTimeSinceStart() + dt);
    engine->Frame(dt);
  }
  bool LevelLoaded() const {
    for (engine::Scene* scene : engine::SceneManager::LoadedScenes()) {
      if (scene->Name() == "Level1") return true;
    }
    return false;
  }
  ~DrawnGame() {
    engine.reset();
    app::ShutdownServices();
    scenes.reset();
    context.reset();
    std::error_code ignored;
    if (!dataDir.empty()) fs::remove_all(dataDir, ignored);
  }
};

// Runs first: the process is young, so its age at the first drawn frame of Level1 is the start-up
// time a player waits (context, shaders, scene files, the first level).
void BM_StartToFirstLevel1Frame(benchmark::State& state) {
  for (auto _ : state) {
    DrawnGame game;
    std::string error = game.Open();
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    while (!game.LevelLoaded()) game.Frame();
    game.Frame();
    state.counters["start_to_first_level1_frame_ms"] = ProcessAgeSeconds() * 1000.0;
  }
}
BENCHMARK(BM_StartToFirstLevel1Frame)->Iterations(1)->Unit(benchmark::kMillisecond);

// Frames of Level1 while the machine drives and turns (from 6 s to 16 s of the winning replay).
void BM_Level1FrameDrawn540x960(benchmark::State& state) {
  DrawnGame game;
  std::string error = game.Open();
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  while (engine::Time::UnscaledTimeSinceStart() < 6.0) game.Frame();
  double cpu = 0.0;
  long drawCalls = 0;
  long frames = 0;
  for (auto _ : state) {
    const double before = ProcessCpuSeconds();
    game.Frame();
    cpu += ProcessCpuSeconds() - before;
    drawCalls += game.render->DrawCallsLastFrame();
    ++frames;
  }
  state.counters["process_cpu_ms_per_frame"] = frames > 0 ? cpu * 1000.0 / frames : 0.0;
  state.counters["draw_calls_per_frame"] =
      frames > 0 ? static_cast<double>(drawCalls) / frames : 0.0;
}
BENCHMARK(BM_Level1FrameDrawn540x960)->Iterations(600)->Unit(benchmark::kMillisecond);

// The frame loop alone of the winning replay of Level1, headless and without drawing (the scene
// loads outside the timing): game seconds per wall second of the game itself.
void BM_HeadlessLevel1ReplayFrames(benchmark::State& state) {
  const double seconds = 36.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto game = std::make_unique<DrawnGame>();
    std::string error = game->Open(false);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.ResumeTiming();
    while (engine::Time::UnscaledTimeSinceStart() < seconds - 1e-9) game->Frame();
    state.PauseTiming();
    game.reset();
    state.ResumeTiming();
  }
  state.counters["game_seconds_per_wall_second"] = benchmark::Counter(
      seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessLevel1ReplayFrames)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The winning replay of Level1, headless and without drawing, as whole runs (start-up, scene
// files and shutdown included): game seconds per wall second.
void BM_HeadlessLevel1Replay(benchmark::State& state) {
  char pattern[] = "/tmp/cargoroad-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("cannot make a data folder");
    return;
  }
  app::RunOptions options;
  options.scene = "Main";
  options.level = 1;
  options.seconds = 36.0;
  options.inputFile = g_replays + "/level1_win.json";
  options.assetsDir = g_assets;
  options.dataDir = pattern;
  int failures = 0;
  for (auto _ : state) {
    // Every run starts at level 1 (--level 1 sets both counters), as the replay expects.
    failures += app::RunHeadless(options) != 0;
  }
  fs::remove_all(pattern);
  state.counters["game_seconds_per_wall_second"] = benchmark::Counter(
      options.seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["failed_runs"] = failures;
}
BENCHMARK(BM_HeadlessLevel1Replay)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  // Figures that compare across machines: two rasteriser threads, no display needed.
  setenv("LP_NUM_THREADS", "2", 0);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  if (const char* assets = std::getenv("CARGOROAD_ASSETS"); assets != nullptr && *assets) {
    g_assets = assets;
  } else {
    g_assets = engine::data::FindAssetsDir(argv[0]);
  }
  std::error_code error;
  fs::path source = fs::canonical(g_assets, error).parent_path();
  g_replays = (source / "tests" / "game" / "flow" / "replays").string();
  app::RegisterAllComponents();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
