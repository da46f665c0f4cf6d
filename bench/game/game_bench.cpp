// The game's own figures: how fast a replayed level runs headless, what a frame of Level1 costs
// when drawn through Mesa's llvmpipe at 540x960 with LP_NUM_THREADS pinned to 2 (in a window and
// presented when there is a display, as under xvfb-run; offscreen otherwise), how long a fresh
// process takes from its start to the first presented frame of Level1 on the windowed path, and
// what a preferences write and a data-file save cost the game thread.

#include "app/engine_setup.h"
#include "app/headless_runner.h"
#include "app/input_script.h"
#include "app/window_runner.h"
#include "engine/base/log.h"
#include "engine/core/engine_system.h"
#include "engine/core/input.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/data/json_file.h"
#include "engine/data/project.h"
#include "engine/data/scene_files.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "engine/render/gl.h"
#include "engine/render/gl_context.h"
#include "engine/render/render_system.h"
#include "game/flow/api/prefs_wrapper.h"
#include "game/flow/local_storage.h"
#include "support/engine_harness.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

double Seconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
// The main thread's own CPU time, apart from the rasteriser's threads.
double ThreadCpuSeconds() { return Seconds(CLOCK_THREAD_CPUTIME_ID); }
// Every thread of the process: the main thread and llvmpipe's.
double ProcessCpuSeconds() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }
// The same clock in every process, for start-up measured across a spawn.
double MonotonicSeconds() { return Seconds(CLOCK_MONOTONIC); }

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  size_t at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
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
  std::unique_ptr<testing_support::EngineHarness> engine;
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
      // A real window where there is a display, so that frames are presented as the game's are.
      settings.offscreen = !HaveDisplay();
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
    engine = std::make_unique<testing_support::EngineHarness>(engineSettings);
    engine::Screen::SetSize(540, 960);
    scenes = std::make_unique<engine::data::SceneFiles>(g_assets);
    engine->SetSceneSource(scenes.get());
    char pattern[] = "/tmp/cargoroad-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return "cannot make a data folder";
    dataDir = pattern;
    app::InstallServices(engine->Get(), app::ServiceOptions{.headless = true, .dataDir = dataDir});
    if (draw) {
      auto installed = engine::render::Install(engine->Get(), *context);
      if (!installed) return installed.Error();
      render = installed.Value();
    }
    app::InstallInterface(engine->Get());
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

// The windowed path from a fresh process: the game's own window runner, with a probe that notes
// the first presented frame in which Level1 was drawn. The parent passes the time of the spawn
// on the monotonic clock; the child prints the milliseconds from then to that present.
class FirstLevelFrameProbe : public engine::EngineSystem {
 public:
  explicit FirstLevelFrameProbe(double spawnedAt) : _spawnedAt(spawnedAt) {}
  void Render() override {
    for (engine::Scene* scene : engine::SceneManager::LoadedScenes()) {
      if (scene->Name() == "Level1") _drawn = true;
    }
  }
  // Runs after the renderer's own end of frame, which presented the frame.
  void EndOfFrame() override {
    if (!_drawn || _reported) return;
    _reported = true;
    std::printf("first_level1_present_ms %.3f\n", (MonotonicSeconds() - _spawnedAt) * 1000.0);
    std::fflush(stdout);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }

 private:
  double _spawnedAt;
  bool _drawn = false;
  bool _reported = false;
};

int RunStartupChild(double spawnedAt) {
  char pattern[] = "/tmp/cargoroad-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string dataDir = pattern;
  app::WindowOptions window;
  window.run.scene = "Main";
  window.run.assetsDir = g_assets;
  window.run.dataDir = dataDir;
  window.width = 540;
  window.height = 960;
  window.vsync = false;
  window.seconds = 20.0;  // a safety net: the probe ends the run at the first Level1 frame
  window.installServices = [dataDir, spawnedAt](engine::Engine& engine) {
    app::InstallServices(engine, app::ServiceOptions{.headless = false, .dataDir = dataDir});
    app::InstallInterface(engine);
    app::StartAtLevel(1);
    testing_support::AddSystem(engine, std::make_unique<FirstLevelFrameProbe>(spawnedAt));
  };
  window.shutdownServices = [] { app::ShutdownServices(); };
  int code = app::RunWindowed(window);
  std::error_code ignored;
  fs::remove_all(dataDir, ignored);
  return code;
}

// What this machine's window and GL context cost without the game: the same process image opens
// the game's window and context, clears and presents one frame.
int RunBareWindowChild(double spawnedAt) {
  engine::render::GlContextSettings settings;
  settings.vsync = false;
  auto context = engine::render::GlContext::Create(settings);
  if (!context) {
    std::fprintf(stderr, "%s\n", context.Error().c_str());
    return 1;
  }
  glClearColor(0.5f, 0.7f, 0.9f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  context.Value()->Swap();
  glFinish();
  std::printf("first_bare_present_ms %.3f\n", (MonotonicSeconds() - spawnedAt) * 1000.0);
  std::fflush(stdout);
  return 0;
}

std::string g_self;

// Spawns this program with flag=<now> and returns the figure the child prints after key, or a
// negative number when it printed none.
double SpawnTimedChild(const std::string& flag, const std::string& key) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1.0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  char when[64];
  std::snprintf(when, sizeof when, "%.9f", MonotonicSeconds());
  std::string arg = flag + when;
  char* argv[] = {g_self.data(), arg.data(), nullptr};
  pid_t child = 0;
  int spawned = posix_spawn(&child, g_self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  std::string output;
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  if (spawned == 0) waitpid(child, &status, 0);
  size_t at = output.find(key + " ");
  if (spawned != 0 || at == std::string::npos) return -1.0;
  return std::atof(output.c_str() + at + key.size() + 1);
}

// Process start to the first presented frame of Level1, on the windowed path (a real window
// under xvfb-run), in fresh processes: dynamic loading, the window and context, shaders, scene
// files and the first frames all count.
void BM_StartToFirstLevel1Present(benchmark::State& state) {
  std::vector<double> ms;
  for (auto _ : state) {
    if (!HaveDisplay()) {
      state.SkipWithError("needs a display (run under xvfb-run -a)");
      return;
    }
    const double figure = SpawnTimedChild("--startup-child=", "first_level1_present_ms");
    if (figure < 0.0) {
      state.SkipWithError("the child run did not present a Level1 frame");
      return;
    }
    ms.push_back(figure);
  }
  state.counters["start_to_first_level1_present_ms"] = Percentile(ms, 0.5);
  state.counters["min_ms"] = Percentile(ms, 0.0);
  state.counters["max_ms"] = Percentile(ms, 1.0);
  // The first process of a run may meet cold file and shader caches.
  state.counters["first_ms"] = ms.empty() ? 0.0 : ms.front();
}
BENCHMARK(BM_StartToFirstLevel1Present)->Iterations(7)->Unit(benchmark::kMillisecond);

// The floor under the figure above: fresh processes that only open the game's window and
// context and present one cleared frame.
void BM_StartToFirstBarePresent(benchmark::State& state) {
  std::vector<double> ms;
  for (auto _ : state) {
    if (!HaveDisplay()) {
      state.SkipWithError("needs a display (run under xvfb-run -a)");
      return;
    }
    const double figure = SpawnTimedChild("--bare-window-child=", "first_bare_present_ms");
    if (figure < 0.0) {
      state.SkipWithError("the child did not present a frame");
      return;
    }
    ms.push_back(figure);
  }
  state.counters["start_to_first_bare_present_ms"] = Percentile(ms, 0.5);
  state.counters["min_ms"] = Percentile(ms, 0.0);
  state.counters["max_ms"] = Percentile(ms, 1.0);
}
BENCHMARK(BM_StartToFirstBarePresent)->Iterations(7)->Unit(benchmark::kMillisecond);

// Frames of Level1 while the machine drives and turns (from 6 s to 16 s of the winning replay),
// each presented: the wall time of a whole frame (game, drawing, swap), the main thread's CPU
// apart from the rasteriser's threads, and the draw calls.
void BM_Level1Frame540x960(benchmark::State& state) {
  DrawnGame game;
  std::string error = game.Open();
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  while (engine::Time::UnscaledTimeSinceStart() < 6.0) game.Frame();
  std::vector<double> wall;
  double mainCpu = 0.0;
  double allCpu = 0.0;
  long drawCalls = 0;
  long frames = 0;
  for (auto _ : state) {
    const double wallBefore = MonotonicSeconds();
    const double mainBefore = ThreadCpuSeconds();
    const double allBefore = ProcessCpuSeconds();
    game.Frame();
    mainCpu += ThreadCpuSeconds() - mainBefore;
    allCpu += ProcessCpuSeconds() - allBefore;
    wall.push_back((MonotonicSeconds() - wallBefore) * 1000.0);
    drawCalls += game.render->DrawCallsLastFrame();
    ++frames;
  }
  const double n = frames > 0 ? static_cast<double>(frames) : 1.0;
  state.counters["presented"] = HaveDisplay() ? 1 : 0;
  state.counters["wall_ms_median"] = Percentile(wall, 0.5);
  state.counters["wall_ms_p90"] = Percentile(wall, 0.9);
  state.counters["main_thread_cpu_ms"] = mainCpu * 1000.0 / n;
  state.counters["rasteriser_cpu_ms"] = (allCpu - mainCpu) * 1000.0 / n;
  state.counters["draw_calls"] = static_cast<double>(drawCalls) / n;
}
BENCHMARK(BM_Level1Frame540x960)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame loop alone of the winning replay of Level1, headless and without drawing (the scene
// loads outside the timing): game seconds per second of the main thread's CPU and of the wall.
void BM_HeadlessLevel1ReplayFrames(benchmark::State& state) {
  const double seconds = 36.0;
  double cpu = 0.0;
  double wall = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto game = std::make_unique<DrawnGame>();
    std::string error = game->Open(false);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    const double cpuBefore = ThreadCpuSeconds();
    const double wallBefore = MonotonicSeconds();
    state.ResumeTiming();
    while (engine::Time::UnscaledTimeSinceStart() < seconds - 1e-9) game->Frame();
    state.PauseTiming();
    cpu += ThreadCpuSeconds() - cpuBefore;
    wall += MonotonicSeconds() - wallBefore;
    game.reset();
    state.ResumeTiming();
  }
  const double played = seconds * static_cast<double>(state.iterations());
  state.counters["game_s_per_cpu_s"] = cpu > 0.0 ? played / cpu : 0.0;
  state.counters["game_s_per_wall_s"] = wall > 0.0 ? played / wall : 0.0;
}
BENCHMARK(BM_HeadlessLevel1ReplayFrames)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The winning replay of Level1, headless and without drawing, as whole runs (start-up, scene
// files and shutdown included, the process's loading of libraries not): game seconds per second.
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
  double cpu = 0.0;
  double wall = 0.0;
  for (auto _ : state) {
    const double cpuBefore = ThreadCpuSeconds();
    const double wallBefore = MonotonicSeconds();
    // Every run starts at level 1 (--level 1 sets both counters), as the replay expects.
    failures += app::RunHeadless(options) != 0;
    cpu += ThreadCpuSeconds() - cpuBefore;
    wall += MonotonicSeconds() - wallBefore;
  }
  fs::remove_all(pattern);
  const double played = options.seconds * static_cast<double>(state.iterations());
  state.counters["game_s_per_cpu_s"] = cpu > 0.0 ? played / cpu : 0.0;
  state.counters["game_s_per_wall_s"] = wall > 0.0 ? played / wall : 0.0;
  state.counters["failed_runs"] = failures;
}
BENCHMARK(BM_HeadlessLevel1Replay)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// What one durable write costs the game thread, as the game makes it: the level counter through
// the preferences, and the data file's gold (rewritten whole). Median and 99th percentile of
// single calls, in milliseconds; a writer thread that takes the disk off the game thread shows
// here.
template <class Write>
void GameThreadWrites(benchmark::State& state, Write write) {
  char pattern[] = "/tmp/cargoroad-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("cannot make a data folder");
    return;
  }
  engine::DataFolder::SetOverride(pattern);
  engine::Preferences::ResetShared();
  game::LocalStorage::ResetForNewRun();
  std::vector<double> ms;
  int value = 0;
  for (auto _ : state) {
    const double before = MonotonicSeconds();
    write(++value);
    ms.push_back((MonotonicSeconds() - before) * 1000.0);
  }
  engine::Preferences::ResetShared();
  game::LocalStorage::ResetForNewRun();
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
  state.counters["median_ms"] = Percentile(ms, 0.5);
  state.counters["p99_ms"] = Percentile(ms, 0.99);
  state.counters["max_ms"] = Percentile(ms, 1.0);
  // The first call opens the file, as the game's first write at start-up does.
  state.counters["first_ms"] = ms.empty() ? 0.0 : ms.front();
}

void BM_GameThreadPreferencesWrite(benchmark::State& state) {
  GameThreadWrites(state, [](int value) { game::PrefsWrapper::SetLevel(1 + value % 50); });
}
BENCHMARK(BM_GameThreadPreferencesWrite)->Iterations(400)->UseRealTime();

void BM_GameThreadDataFileSave(benchmark::State& state) {
  GameThreadWrites(state, [](int value) { game::LocalStorage::SetGold(value); });
}
BENCHMARK(BM_GameThreadDataFileSave)->Iterations(400)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Figures that compare across machines: two rasteriser threads; without a display the frames
  // go offscreen.
  setenv("LP_NUM_THREADS", "2", 0);
  if (!HaveDisplay()) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  g_self = argv[0];
  if (const char* assets = std::getenv("CARGOROAD_ASSETS"); assets != nullptr && *assets) {
    g_assets = assets;
  } else {
    g_assets = engine::data::FindAssetsDir(argv[0]);
  }
  std::error_code error;
  fs::path source = fs::canonical(g_assets, error).parent_path();
  g_replays = (source / "tests" / "game" / "flow" / "replays").string();
  app::RegisterAllComponents();
  const std::string childFlag = "--startup-child=";
  if (argc == 2 && std::string(argv[1]).rfind(childFlag, 0) == 0) {
    engine::Log::SetConsoleOutput(false);
    return RunStartupChild(std::atof(argv[1] + childFlag.size()));
  }
  const std::string bareFlag = "--bare-window-child=";
  if (argc == 2 && std::string(argv[1]).rfind(bareFlag, 0) == 0) {
    return RunBareWindowChild(std::atof(argv[1] + bareFlag.size()));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
