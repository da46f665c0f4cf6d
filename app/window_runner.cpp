#include "app/window_runner.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/command_line.h"
#include "app/frame_timer.h"
#include "app/idle_pacer.h"
#include "app/input_script.h"
#include "app/log_file.h"
#include "app/window_input.h"
#include "engine/audio/audio_system.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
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
  input.SetSizes(context.WindowWidth(), context.WindowHeight(), context.DrawableWidth(),
                 context.DrawableHeight());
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
    command_line::PrintError(context.Error());
    return nullptr;
  }
  auto holder = std::make_shared<OffscreenRenderer>();
  holder->context = std::move(context.Value());
  auto render = engine::render::Install(engine, *holder->context);
  if (!render) {
    command_line::PrintError(render.Error());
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
  std::unique_ptr<LogFile> logFile;
  if (!options.logFile.empty()) {
    logFile = std::make_unique<LogFile>(options.logFile);
    if (!logFile->IsOpen()) {
      std::fprintf(stderr, "warning: cannot write the log file %s; the run goes on without it\n",
                   options.logFile.c_str());
    }
  }
  Result<data::Project> project = data::Project::LoadFile(run.assetsDir + "/project.json");
  if (!project) {
    command_line::PrintError(project.Error());
    return 1;
  }
  data::Project::SetCurrent(project.Value());
  // Scripted input and the trace work as in the headless run, on real time.
  std::vector<ScriptedEvent> events;
  if (!run.inputFile.empty()) {
    auto parsed = ReadInputScript(run.inputFile);
    if (!parsed) {
      command_line::PrintError(parsed.Error());
      return 1;
    }
    events = std::move(parsed.Value());
  }
  if (!run.traceFile.empty() && !Trace::OpenFile(run.traceFile)) {
    std::fprintf(stderr, "error: cannot write the trace file %s\n", run.traceFile.c_str());
    return 1;
  }

  const char* askedDriver = std::getenv("SDL_VIDEODRIVER");
  const bool offscreenAsked = askedDriver != nullptr && std::string(askedDriver) == "offscreen";
  const auto noDisplay = [] {
    std::fprintf(stderr,
                 "error: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not "
                 "set, or nothing answers there). Run with --headless to play without a window, or "
                 "set SDL_VIDEODRIVER=offscreen for an invisible one.\n");
    Trace::Close();
    return 1;
  };
#if defined(__linux__)
  // Said before SDL starts, which would only add its own complaints about the missing display.
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (askedDriver == nullptr && (x11 == nullptr || *x11 == '\0') &&
      (wayland == nullptr || *wayland == '\0')) {
    return noDisplay();
  }
#endif

  // The sound device opens, and the clips decode, on a thread of their own while the window and
  // its context open; the audio system takes them when the services start.
  struct DropUntaken {
    ~DropUntaken() { AudioSystem::DropEarlyDevice(); }
  } dropUntaken;
  GlContextSettings windowSettings;
  windowSettings.width = options.width;
  windowSettings.height = options.height;
  windowSettings.vsync = options.vsync;
  const std::string clipFolder = (std::filesystem::path(run.assetsDir) / "audio").string();
  windowSettings.afterVideoStart = [&clipFolder] {
    AudioSystem::OpenDefaultDeviceEarly(clipFolder);
  };
  auto context = GlContext::Create(windowSettings);
  if (!context) {
    std::fprintf(stderr, "error: %s (no display? --headless runs without one)\n",
                 context.Error().c_str());
    Trace::Close();
    return 1;
  }
  GlContext& gl = *context.Value();
  // SDL falls back to its offscreen driver when there is no display, and the game would then run
  // where nobody sees it. Offscreen is taken only when asked for by name.
  if (gl.VideoDriver() == "offscreen" && !offscreenAsked) return noDisplay();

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
      command_line::PrintError(installed.Error());
      Trace::Close();
      return 1;
    }
    RenderSystem* renderer = installed.Value();
    // Smooth edges where a GPU makes them cheap; a CPU rasteriser keeps its frame rate instead.
    renderer->SetMultisample(gl.IsSoftwareRenderer() ? 0 : 4);
    if (options.installServices) options.installServices(engine);
    AudioSystem::DropEarlyDevice();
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
    IdlePacer pacer;
    pacer.OnActivity(clock.Now());
    double deadline = clock.Now();
    // Input is the player's only while the window has focus: what arrives without it (clicks
    // into another window, keys meant elsewhere) is dropped, never queued for later frames.
    bool focused = true;
    while (running) {
      SDL_Event event;
      // While stopped (minimised, in the background) the loop sleeps in the event queue instead
      // of running frames; a run that waits for its screenshot keeps going.
      const bool stopped = clock.Paused() && options.screenshot.empty();
      const bool busy = !options.screenshot.empty() || !player.Done();
      const bool idle = pacer.Idle(clock.Now(), Time::TimeScale(), busy);
      bool have = false;
      if (stopped) {
        have = SDL_WaitEventTimeout(&event, 100) != 0;
      } else if (idle) {
        // Nothing moves: wait for input until the next slow frame is due.
        const double wait = deadline - clock.Now();
        have = wait > 0.0 ? SDL_WaitEventTimeout(&event, static_cast<int>(wait * 1000.0) + 1) != 0
                          : SDL_PollEvent(&event) != 0;
      } else {
        have = SDL_PollEvent(&event) != 0;
      }
      while (have) {
        switch (event.type) {
          case SDL_QUIT:
            running = false;
            break;
          case SDL_APP_WILLENTERBACKGROUND:
          case SDL_APP_DIDENTERBACKGROUND:
            clock.OnEvent(event);
            if (options.onFocusLost) options.onFocusLost();
            break;
          case SDL_APP_DIDENTERFOREGROUND:
            clock.OnEvent(event);
            pacer.OnActivity(clock.Now());
            break;
          case SDL_WINDOWEVENT:
            clock.OnEvent(event);
            pacer.OnActivity(clock.Now());
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) UpdateSizes(gl, input);
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                event.window.event == SDL_WINDOWEVENT_MINIMIZED ||
                event.window.event == SDL_WINDOWEVENT_HIDDEN) {
              focused = false;
              // A press held while focus goes would never see its release: it ends here.
              if (auto released = input.ReleasePointer()) Input::Feed(*released);
              if (options.onFocusLost) options.onFocusLost();
            }
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                event.window.event == SDL_WINDOWEVENT_RESTORED ||
                event.window.event == SDL_WINDOWEVENT_SHOWN) {
              focused = true;
            }
            break;
          default:
            if (auto translated = input.Translate(event)) {
              if (!focused || clock.Paused()) break;
              pacer.OnActivity(clock.Now());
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
      if (stopped) {
        deadline = clock.Now();
        continue;
      }
      const double period = IdlePacer::Period(idle, Time::TargetFrameRate());
      if (idle && clock.Now() < deadline) continue;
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
      // A frame held back at the start showed nothing, so the next one is not kept waiting.
      if (renderer->HeldLastFrame()) {
        deadline = clock.Now();
        continue;
      }
      // Keep to the frame rate where the swap does not wait for the display, and always while
      // idle. Deadlines add up from frame to frame, so the millisecond steps of the sleep even
      // out; after a long frame the schedule starts again from now instead of rushing to catch
      // up. An idle loop waits in the event queue instead (above), so input wakes it at once.
      const double now = clock.Now();
      if (idle || !gl.VsyncActive() || now - frameStart < 0.5 * period) {
        deadline = std::max(deadline + period, now - period);
        if (!idle && deadline > now) SDL_Delay(static_cast<Uint32>((deadline - now) * 1000.0));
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
      "%zu log lines, %d errors%s%s.\n",
      run.scene.c_str(), seconds, static_cast<unsigned long long>(frames), gl.VideoDriver().c_str(),
      gl.DrawableWidth(), gl.DrawableHeight(), gl.VsyncActive() ? "on" : "off", log.Lines().size(),
      errors, logFile && logFile->IsOpen() ? "; log in " : "",
      logFile && logFile->IsOpen() ? logFile->Path().c_str() : "");
  if (screenshotMissing) {
    std::fprintf(stderr, "error: the run ended before the screenshot at %.2f s\n",
                 options.screenshotAt);
    return 1;
  }
  return errors == 0 ? 0 : 1;
}

}  // namespace app
