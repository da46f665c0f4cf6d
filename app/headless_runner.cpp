/*
 * Plays a scene for a set time in frames of equal length, feeding scripted input, and reports the
 * outcome as a summary line and an exit code. RunHeadless reads its input files first, then builds
 * the engine, its services and the interface, loads the scene and loops. It takes its figures
 * before the engine goes, then shuts the services down. The parsers and the default data folder
 * serve the code that fills the options.
 */
#include "app/headless_runner.h"

#include "app/command_line.h"
#include "app/engine_setup.h"
#include "app/input_script.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/data/json_file.h"
#include "engine/data/project.h"
#include "engine/data/scene_files.h"

#include <SDL_hints.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace app {

namespace {

std::atomic<int> gStopSignal{0};

// Only stores the number, since very little is allowed inside a signal handler; the frame loop
// polls it and does the real stopping.
extern "C" void OnStopSignal(int signal) { gStopSignal.store(signal); }

// Ends a headless run at the next frame on SIGINT or SIGTERM, whether or not it renders: SDL's
// own handlers would turn the signal into a quit event that nothing reads on this path. The
// handlers are put back as they were when the run ends.
class StopSignals {
 public:
  StopSignals() {
    // Forgets a signal left from an earlier run in this process. It comes before the handlers are
    // installed, so a signal caught by them is not wiped.
    gStopSignal.store(0);
    // SDL leaves a signal alone when a handler other than the default is in place; the hint
    // makes sure of it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // The third argument saves the handler in place until now, which the destructor puts back.
    sigaction(SIGINT, &action, &_oldInt);
    sigaction(SIGTERM, &action, &_oldTerm);
  }
  ~StopSignals() {
    sigaction(SIGINT, &_oldInt, nullptr);
    sigaction(SIGTERM, &_oldTerm, nullptr);
  }
  // A copy would restore the old handlers a second time, and too early if it died first.
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  /// The signal that asked the run to stop, or 0.
  static int Received() { return gStopSignal.load(); }

 private:
  struct sigaction _oldInt {};
  struct sigaction _oldTerm {};
};

}  // namespace

std::optional<std::pair<int, int>> ParseScreenSize(const std::string& text) {
  size_t x = text.find_first_of("xX");
  // Both sides need at least one character, so "x600" and "800x" are refused.
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return std::nullopt;
  std::string w = text.substr(0, x);
  std::string h = text.substr(x + 1);
  // A second separator ends up in h and fails the digit test, as in "800x600x2". Five digits at
  // most keep stoi within range; 99999 then fails the limit of 16384.
  if (w.find_first_not_of("0123456789") != std::string::npos ||
      h.find_first_not_of("0123456789") != std::string::npos || w.size() > 5 || h.size() > 5) {
    return std::nullopt;
  }
  int width = std::stoi(w);
  int height = std::stoi(h);
  if (width < 1 || height < 1 || width > 16384 || height > 16384) return std::nullopt;
  return std::make_pair(width, height);
}

std::optional<std::array<float, 4>> ParseSafeArea(const std::string& text) {
  std::array<float, 4> insets{};
  size_t start = 0;
  for (int side = 0; side < 4; ++side) {
    // The first three parts end at a comma and the last takes the rest. "0,44,0,34" is cut at 1, 4
    // and 6, giving 0, 44, 0 and 34. A fifth value leaves a comma in the last part, which fails
    // the digit test.
    const size_t end = side < 3 ? text.find(',', start) : text.size();
    if (end == std::string::npos) return std::nullopt;
    const std::string part = text.substr(start, end - start);
    if (part.empty() || part.size() > 5 ||
        part.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    const int value = std::stoi(part);
    if (value > 16384) return std::nullopt;
    insets[side] = static_cast<float>(value);
    start = end + 1;
  }
  return insets;
}

std::string DefaultDataDir() {
  // A variable that is set but empty counts as unset. This one names the folder itself, while the
  // other two only name a parent; without HOME the path starts from the current directory.
  if (const char* dir = std::getenv("CARGOROAD_DATA_DIR"); dir && *dir) return dir;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return (std::filesystem::path(xdg) / "cargoroad").string();
  }
  const char* home = std::getenv("HOME");
  return (std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "cargoroad")
      .string();
}

int RunHeadless(const RunOptions& options) {
  using namespace engine;
  // Lives for the whole function, because its error count decides the exit code.
  LogCapture log;
  StopSignals signals;

  Result<data::Project> project = data::Project::LoadFile(options.assetsDir + "/project.json");
  if (!project) {
    command_line::PrintError(project.Error());
    return 1;
  }
  data::Project::SetCurrent(project.Value());

  std::vector<ScriptedEvent> events;
  if (!options.inputFile.empty()) {
    // Parsed before the trace file is opened, so a bad script ends the run without touching that
    // file.
    auto parsed = ReadInputScript(options.inputFile);
    if (!parsed) {
      command_line::PrintError(parsed.Error());
      return 1;
    }
    events = std::move(parsed.Value());
  }
  if (!options.traceFile.empty() && !Trace::OpenFile(options.traceFile)) {
    std::fprintf(stderr, "error: cannot write the trace file %s\n", options.traceFile.c_str());
    return 1;
  }

  // The trace counter is not the run's own, so the events of this run are a difference of two
  // readings.
  const uint64_t tracedBefore = Trace::Count();
  uint64_t scenesLoaded = 0;
  uint64_t scenesUnloaded = 0;
  // The sink refers to local counters, so it must be removed before this function returns. No
  // early return follows this line.
  int counter = Trace::AddSink([&](const std::string&, const Trace::Fields& event) {
    const std::string kind = event.value("kind", "");
    scenesLoaded += kind == "scene_loaded";
    scenesUnloaded += kind == "scene_unloaded";
  });

  EngineSettings settings;
  settings.fixedDeltaTime = project.Value().fixedTimestep;
  settings.seed = options.seed;
  settings.screenWidth = options.screenWidth;
  settings.screenHeight = options.screenHeight;
  settings.safeArea = engine::Vec4(options.safeArea[0], options.safeArea[1], options.safeArea[2],
                                   options.safeArea[3]);
  uint64_t frames = 0;
  uint64_t steps = 0;
  size_t objects = 0;
  size_t fed = 0;
  // Declared before the engine so that a renderer's window outlives the engine that draws in it.
  std::shared_ptr<void> renderer;
  bool rendererFailed = false;
  {
    // The inner block destroys the engine before ShutdownServices closes what the engine's systems
    // may still use.
    Engine engine(settings);
    data::SceneFiles scenes(options.assetsDir);
    engine.SetSceneSource(&scenes);
    InputPlayer player(std::move(events));
    InstallServices(engine, ServiceOptions{.headless = true, .dataDir = options.dataDir});
    if (options.attachRenderer) {
      renderer = options.attachRenderer(engine);
      // A null renderer is a failure, but the run still goes through shutdown and the summary;
      // only the scene load and the loop are skipped.
      rendererFailed = renderer == nullptr;
    }
    InstallInterface(engine);
    StartAtLevel(options.level);
    // Comes after the services and the level counters and before the first load, so the callback
    // can still replace the scene source.
    if (options.beforeLoad) options.beforeLoad(engine, scenes);
    bool started = !rendererFailed && SceneManager::LoadScene(options.scene, LoadSceneMode::Single);
    if (started) {
      // The margin absorbs rounding in the clock. Ten steps of 0.1 s summed in doubles give
      // 0.9999999999999999, which would otherwise start an eleventh frame in a run of 1 s.
      double end = options.seconds - 1e-9;
      while (Time::UnscaledTimeSinceStart() < end && StopSignals::Received() == 0) {
        // Feeds what falls due by the end of the coming frame, before that frame runs: at 0.10 s
        // with a delta of 0.02 s, events up to 0.12 s.
        player.FeedUntil(Time::UnscaledTimeSinceStart() + options.dt);
        engine.Frame(options.dt);
        if (options.afterFrame && !options.afterFrame()) break;
      }
    }
    // These are copied out now because the engine and the player end with this block.
    frames = Time::FrameCount();
    steps = engine.FixedStepCount();
    objects = engine.LiveObjectCount();
    fed = player.Fed();
  }
  ShutdownServices();
  Trace::RemoveSink(counter);
  uint64_t traced = Trace::Count() - tracedBefore;
  Trace::Close();

  // Read after the shutdown, so a save that fails there with a logged error also makes the run
  // fail.
  int errors = log.ErrorCount();
  if (const int signal = StopSignals::Received()) {
    std::fprintf(stderr, "Stopped by signal %d after %llu frames.\n", signal,
                 static_cast<unsigned long long>(frames));
  }
  // The seconds shown are frames times the delta, so a run cut short shows the time it really
  // covered, not the time asked for.
  std::printf(
      "Headless run of scene '%s': %.2f s in %llu frames of %.6f s, %llu physics steps, seed %u, "
      "screen %dx%d; %llu scene loads, %llu unloads; %zu input events fed; %zu log lines, %d "
      "errors; %zu objects alive at the end; data folder %s%s%s.\n",
      options.scene.c_str(), static_cast<double>(frames) * options.dt,
      static_cast<unsigned long long>(frames), options.dt, static_cast<unsigned long long>(steps),
      options.seed, options.screenWidth, options.screenHeight,
      static_cast<unsigned long long>(scenesLoaded),
      static_cast<unsigned long long>(scenesUnloaded), fed, log.Lines().size(), errors, objects,
      options.dataDir.c_str(), options.traceFile.empty() ? "" : "; trace ",
      options.traceFile.empty()
          ? ""
          : (options.traceFile + " (" + std::to_string(traced) + " events)").c_str());
  // Follows the shell's convention, 130 for SIGINT (2) and 143 for SIGTERM (15), and takes
  // precedence over errors in the log.
  if (const int signal = StopSignals::Received()) return 128 + signal;
  // A quiet log is not enough: a run that loaded no scene also returns 1.
  return errors == 0 && scenesLoaded > 0 && !rendererFailed ? 0 : 1;
}

}  // namespace app
