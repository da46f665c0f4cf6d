// Soak: many consecutive level plays in one process, with the resident memory sampled, headless
// and through the offscreen renderer. Each play loads the main scene at level 1, 2 or 3 in turn
// and plays that level's winning replay to its end; the offscreen run draws as a headless run
// with a screenshot does (only the frames it reads: one per play here). It prints the samples and
// the growth from the end of the first play to the end of the last.
//
// Run: build/bench/soak_bench [--plays 1000] [--mode headless|offscreen|both] [--every 50]

#include "app/engine_setup.h"
#include "app/input_script.h"
#include "engine/base/log.h"
#include "engine/base/random.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/data/json_file.h"
#include "engine/data/project.h"
#include "engine/data/scene_files.h"
#include "engine/render/gl_context.h"
#include "engine/render/render_system.h"
#include "game/flow/api/prefs_wrapper.h"
#include "support/engine_harness.h"

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 540;
constexpr int kHeight = 960;
constexpr double kDt = 1.0 / 60.0;

double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

struct Replay {
  int level = 0;
  std::vector<app::ScriptedEvent> events;
  double length = 0.0;
};

// One process's game: the engine, its services, and the offscreen context when drawing.
class Game {
 public:
  std::string Open(const std::string& assets, bool offscreen) {
    auto project = engine::data::Project::LoadFile(assets + "/project.json");
    if (!project) return project.Error();
    engine::data::Project::SetCurrent(project.Value());
    if (offscreen) {
      engine::render::GlContextSettings settings;
      settings.offscreen = true;
      settings.width = kWidth;
      settings.height = kHeight;
      settings.vsync = false;
      auto made = engine::render::GlContext::Create(settings);
      if (!made) return made.Error();
      _context = std::move(made.Value());
    }
    engine::EngineSettings engineSettings;
    engineSettings.fixedDeltaTime = project.Value().fixedTimestep;
    engineSettings.screenWidth = kWidth;
    engineSettings.screenHeight = kHeight;
    _engine = std::make_unique<testing_support::EngineHarness>(engineSettings);
    engine::Screen::SetSize(kWidth, kHeight);
    _scenes = std::make_unique<engine::data::SceneFiles>(assets);
    _engine->SetSceneSource(_scenes.get());
    char pattern[] = "/tmp/cargoroad-soak-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return "cannot make a data folder";
    _dataDir = pattern;
    app::InstallServices(_engine->Get(),
                         app::ServiceOptions{.headless = true, .dataDir = _dataDir});
    if (offscreen) {
      auto installed = engine::render::Install(_engine->Get(), *_context);
      if (!installed) return installed.Error();
      _render = installed.Value();
      // As a headless run with a screenshot draws: only the frames whose pixels are read.
      _render->SetPresent(false);
      _render->SetDrawOnlyCapturedFrames(true);
      _render->SetMultisample(4);
    }
    app::InstallInterface(_engine->Get());
    return "";
  }

  // Plays one level from the main scene to the end of its replay; true when it was won.
  bool Play(const Replay& replay) {
    // The replays were recorded from seed 1: the same draws make the same level.
    engine::Random::Seed(1);
    app::StartAtLevel(replay.level);
    engine::SceneManager::LoadScene("Main", engine::LoadSceneMode::Single);
    app::InputPlayer player(replay.events);
    const double start = engine::Time::UnscaledTimeSinceStart();
    // A level ends within 40 s; a second more lets the end panel open.
    double end = 45.0;
    while (engine::Time::UnscaledTimeSinceStart() - start < end) {
      player.FeedUntil(engine::Time::UnscaledTimeSinceStart() - start + kDt);
      _engine->Frame(kDt);
      if (end > 44.0 && game::PrefsWrapper::Level() > replay.level) {
        end = engine::Time::UnscaledTimeSinceStart() - start + 1.0;
      }
    }
    if (_render) {
      _render->CaptureNextFrame();
      _engine->Frame(kDt);
    }
    return game::PrefsWrapper::Level() > replay.level;
  }

  ~Game() {
    _engine.reset();
    app::ShutdownServices();
    _scenes.reset();
    _context.reset();
    std::error_code ignored;
    if (!_dataDir.empty()) fs::remove_all(_dataDir, ignored);
  }

 private:
  std::unique_ptr<engine::render::GlContext> _context;
  std::unique_ptr<testing_support::EngineHarness> _engine;
  std::unique_ptr<engine::data::SceneFiles> _scenes;
  engine::render::RenderSystem* _render = nullptr;
  std::string _dataDir;
};

int Soak(const std::string& assets, const std::vector<Replay>& replays, bool offscreen, int plays,
         int every) {
  const char* mode = offscreen ? "offscreen" : "headless";
  Game game;
  std::string error = game.Open(assets, offscreen);
  if (!error.empty()) {
    std::fprintf(stderr, "error: %s: %s\n", mode, error.c_str());
    return 1;
  }
  const auto began = std::chrono::steady_clock::now();
  double first = 0.0;
  double peak = 0.0;
  int wins = 0;
  for (int i = 0; i < plays; ++i) {
    if (game.Play(replays[static_cast<size_t>(i) % replays.size()])) ++wins;
    const double rss = ResidentMegabytes();
    if (i == 0) first = rss;
    if (rss > peak) peak = rss;
    if ((i + 1) % every == 0 || i == 0 || i + 1 == plays) {
      std::printf("%s play %d: %.1f MB resident\n", mode, i + 1, rss);
      std::fflush(stdout);
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const double last = ResidentMegabytes();
  std::printf(
      "%s: %d plays (%d won) in %.0f s; resident after the first play %.1f MB, after the last "
      "%.1f MB, peak %.1f MB; growth %.1f MB (%.3f MB per 100 plays)\n",
      mode, plays, wins, seconds, first, last, peak, last - first,
      plays > 1 ? (last - first) * 100.0 / (plays - 1) : 0.0);
  // A replay played on in a process that has run before can drift from its recording (the
  // physics step falls at other times); the count of wins says how many plays went as recorded.
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "2", 0);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  int plays = 1000;
  int every = 50;
  std::string mode = "both";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--plays") {
      plays = std::max(1, std::atoi(argv[i + 1]));
    } else if (flag == "--every") {
      every = std::max(1, std::atoi(argv[i + 1]));
    } else if (flag == "--mode") {
      mode = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: %s [--plays N] [--mode headless|offscreen|both] [--every N]\n",
                   argv[0]);
      return 2;
    }
  }
  std::string assets;
  if (const char* env = std::getenv("CARGOROAD_ASSETS"); env != nullptr && *env) {
    assets = env;
  } else {
    assets = engine::data::FindAssetsDir(argv[0]);
  }
  std::error_code ignored;
  const fs::path replaysDir =
      fs::canonical(assets, ignored).parent_path() / "tests" / "game" / "flow" / "replays";
  std::vector<Replay> replays;
  for (int level = 1; level <= 3; ++level) {
    const std::string name = "level" + std::to_string(level) + "_win";
    auto text = engine::data::ReadTextFile((replaysDir / (name + ".json")).string());
    auto events = text ? app::ParseInputScript(text.Value(), name)
                       : engine::Result<std::vector<app::ScriptedEvent>>::Failure(text.Error());
    if (!events) {
      std::fprintf(stderr, "error: %s\n", events.Error().c_str());
      return 1;
    }
    Replay replay;
    replay.level = level;
    replay.events = events.Value();
    // The replays were recorded on a screen 1080 wide.
    for (auto& event : replay.events) event.event.position *= 0.5f;
    replay.length = replay.events.empty() ? 0.0 : replay.events.back().t;
    replays.push_back(std::move(replay));
  }
  engine::Log::SetConsoleOutput(false);
  app::RegisterAllComponents();
  int status = 0;
  if (mode == "headless" || mode == "both") status |= Soak(assets, replays, false, plays, every);
  if (mode == "offscreen" || mode == "both") status |= Soak(assets, replays, true, plays, every);
  return status;
}
