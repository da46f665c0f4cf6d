#include "app/window_runner.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "app/frame_timer.h"
#include "app/input_script.h"
#include "app/window_input.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/data/json_file.h"
#include "engine/data/project.h"
#include "engine/data/scene_files.h"
#include "engine/render/gl_context.h"
#include "engine/render/render_system.h"

namespace app {
namespace {

using engine::render::GlContext;
using engine::render::GlContextSettings;
using engine::render::RenderSystem;

// Keeps an offscreen context alive beside the engine that draws into it.
struct OffscreenRenderer {
  std::unique_ptr<GlContext> context;
};

void UpdateSizes(const GlContext& context, WindowInput& input) {
  int windowWidth = 0;
  int windowHeight = 0;
  SDL_GetWindowSize(context.Window(), &windowWidth, &windowHeight);
  input.SetSizes(windowWidth, windowHeight, context.DrawableWidth(), context.DrawableHeight());
  engine::Screen::SetSize(context.DrawableWidth(), context.DrawableHeight());
}

bool WriteRecording(const std::string& path, const std::vector<ScriptedEvent>& events) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << WriteInputScript(events);
  return static_cast<bool>(out.flush());
}

}  // namespace

std::shared_ptr<void> AttachOffscreenRenderer(
    engine::Engine& engine, int width, int height, const std::string& screenshot, double at,
    const std::function<void(engine::Engine&)>& installServices) {
  GlContextSettings settings;
  settings.offscreen = true;
  settings.width = width;
  settings.height = height;
  settings.vsync = false;
  auto context = GlContext::Create(settings);
  if (!context) {
    std::fprintf(stderr, "error: %s\n", context.Error().c_str());
    return nullptr;
  }
  auto holder = std::make_shared<OffscreenRenderer>();
  holder->context = std::move(context.Value());
  auto render = engine::render::Install(engine, *holder->context);
  if (!render) {
    std::fprintf(stderr, "error: %s\n", render.Error().c_str());
    return nullptr;
  }
  render.Value()->SetPresent(false);
  // Only the picture is wanted: the frames before it run without drawing, and the one drawn is
  // smoothed even on a software renderer.
  render.Value()->SetDrawOnlyCapturedFrames(true);
  render.Value()->SetMultisample(4);
  if (!screenshot.empty()) render.Value()->ScheduleScreenshot(screenshot, at);
  if (installServices) installServices(engine);
  return holder;
}

int RunWindowed(const WindowOptions& options) {
  using namespace engine;
  LogCapture log;
  const RunOptions& run = options.run;
  Result<data::Project> project = data::Project::LoadFile(run.assetsDir + "/project.json");
  if (!project) {
    std::fprintf(stderr, "error: %s\n", project.Error().c_str());
    return 1;
  }
  data::Project::SetCurrent(project.Value());
  // Scripted input and the trace work as in the headless run, on real time.
  std::vector<ScriptedEvent> events;
  if (!run.inputFile.empty()) {
    Result<std::string> text = data::ReadTextFile(run.inputFile);
    if (!text) {
      std::fprintf(stderr, "error: %s\n", text.Error().c_str());
      return 1;
    }
    auto parsed = ParseInputScript(text.Value(), run.inputFile);
    if (!parsed) {
      std::fprintf(stderr, "error: %s\n", parsed.Error().c_str());
      return 1;
    }
    events = std::move(parsed.Value());
  }
  if (!run.traceFile.empty() && !Trace::OpenFile(run.traceFile)) {
    std::fprintf(stderr, "error: cannot write the trace file %s\n", run.traceFile.c_str());
    return 1;
  }

  GlContextSettings windowSettings;
  windowSettings.width = options.width;
  windowSettings.height = options.height;
  windowSettings.vsync = options.vsync;
  auto context = GlContext::Create(windowSettings);
  if (!context) {
    std::fprintf(stderr, "error: %s (no display? --headless runs without one)\n",
                 context.Error().c_str());
    Trace::Close();
    return 1;
  }
  GlContext& gl = *context.Value();

  EngineSettings settings;
  settings.fixedDeltaTime = project.Value().fixedTimestep;
  settings.seed = run.seed;
  settings.screenWidth = gl.DrawableWidth();
  settings.screenHeight = gl.DrawableHeight();
  uint64_t frames = 0;
  double seconds = 0.0;
  bool screenshotMissing = false;
  {
    Engine engine(settings);
    data::SceneFiles scenes(run.assetsDir);
    engine.SetSceneSource(&scenes);
    auto installed = render::Install(engine, gl);
    if (!installed) {
      std::fprintf(stderr, "error: %s\n", installed.Error().c_str());
      Trace::Close();
      return 1;
    }
    RenderSystem* renderer = installed.Value();
    // Smooth edges where a GPU makes them cheap; a CPU rasteriser keeps its frame rate instead.
    renderer->SetMultisample(gl.IsSoftwareRenderer() ? 0 : 4);
    if (options.installServices) options.installServices(engine);
    if (!options.screenshot.empty()) {
      renderer->ScheduleScreenshot(options.screenshot, options.screenshotAt);
    }
    // A window with a screenshot to take and no run length closes once it has it.
    const bool quitAfterShot = !options.screenshot.empty() && options.seconds <= 0.0;
    WindowInput input;
    InputPlayer player(std::move(events));
    const bool recording = !options.recordFile.empty();
    std::vector<ScriptedEvent> recorded;
    UpdateSizes(gl, input);
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (run.beforeLoad) run.beforeLoad(engine, scenes);
    bool running = SceneManager::LoadScene(run.scene, LoadSceneMode::Single);
    FrameTimer clock = FrameTimer::FromSdl();
    double deadline = clock.Now();
    while (running) {
      SDL_Event event;
      // While paused the loop sleeps in the event queue instead of running frames; a run that
      // waits for its screenshot keeps going.
      const bool idle = clock.Paused() && options.screenshot.empty();
      bool have = idle ? SDL_WaitEventTimeout(&event, 100) != 0 : SDL_PollEvent(&event) != 0;
      while (have) {
        switch (event.type) {
          case SDL_QUIT:
            running = false;
            break;
          case SDL_APP_WILLENTERBACKGROUND:
          case SDL_APP_DIDENTERBACKGROUND:
          case SDL_APP_DIDENTERFOREGROUND:
            clock.OnEvent(event);
            break;
          case SDL_WINDOWEVENT:
            clock.OnEvent(event);
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) UpdateSizes(gl, input);
            break;
          default:
            if (auto translated = input.Translate(event)) {
              Input::Feed(*translated);
              // Fed before the next frame, so a replay feeds it at the same frame's start.
              // Written in the replays' screen units, so that it replays as played.
              if (recording) {
                recorded.push_back(
                    {Time::UnscaledTimeSinceStart(),
                     ToReplayScreen(*translated, Screen::Width(), Screen::Height())});
              }
            }
            break;
        }
        have = SDL_PollEvent(&event) != 0;
      }
      if (!running) break;
      if (idle) {
        deadline = clock.Now();
        continue;
      }
      const double frameStart = clock.Now();
      const double delta = clock.NextDelta();
      player.FeedUntil(Time::UnscaledTimeSinceStart() + delta);
      engine.Frame(delta);
      ++frames;
      if (run.afterFrame && !run.afterFrame()) running = false;
      if (quitAfterShot && !renderer->ScreenshotPending()) running = false;
      if (options.seconds > 0.0 && Time::UnscaledTimeSinceStart() >= options.seconds) {
        running = false;
      }
      // Keep to the target frame rate where the swap does not wait for the display. Deadlines
      // add up from frame to frame, so the millisecond steps of the sleep even out; after a
      // long frame the schedule starts again from now instead of rushing to catch up.
      const int target = std::max(1, Time::TargetFrameRate());
      const double period = 1.0 / target;
      const double now = clock.Now();
      if (!gl.VsyncActive() || now - frameStart < 0.5 * period) {
        deadline = std::max(deadline + period, now - period);
        if (deadline > now) SDL_Delay(static_cast<Uint32>((deadline - now) * 1000.0));
      }
    }
    seconds = Time::UnscaledTimeSinceStart();
    screenshotMissing = renderer->ScreenshotPending();
    if (recording && options.drivenInput) {
      std::vector<ScriptedEvent> driven = options.drivenInput();
      recorded.insert(recorded.end(), driven.begin(), driven.end());
      std::stable_sort(recorded.begin(), recorded.end(),
                       [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.t < b.t; });
    }
    if (recording && !WriteRecording(options.recordFile, recorded)) {
      std::fprintf(stderr, "error: cannot write the recorded input to %s\n",
                   options.recordFile.c_str());
    }
  }
  if (options.shutdownServices) options.shutdownServices();
  Trace::Close();
  int errors = log.ErrorCount();
  std::printf(
      "Window run of scene '%s': %.2f s in %llu frames on '%s' (%dx%d pixels, vsync %s); "
      "%zu log lines, %d errors.\n",
      run.scene.c_str(), seconds, static_cast<unsigned long long>(frames), gl.VideoDriver().c_str(),
      gl.DrawableWidth(), gl.DrawableHeight(), gl.VsyncActive() ? "on" : "off", log.Lines().size(),
      errors);
  if (screenshotMissing) {
    std::fprintf(stderr, "error: the run ended before the screenshot at %.2f s\n",
                 options.screenshotAt);
    return 1;
  }
  return errors == 0 ? 0 : 1;
}

}  // namespace app
