// The game in a browser: the same engine and game as the window, driven by the page's animation
// frames. Touch and mouse come through emscripten/html5.h, the canvas fills the page in device
// pixels, a hidden page pauses the game as a window that lost focus does, and the data folder is
// kept in IndexedDB by web/cargoroad_web.js. The build is a player build; ?dev=1 in the address
// switches the developer profile on (the debug keys, the log lines), for tests. The picture is
// drawn at a render scale that follows the frame rate (see RenderScale), so a slow phone keeps
// its frames.
#include "app/engine_setup.h"
#include "engine/base/log.h"
#include "engine/base/profile.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/data/project.h"
#include "engine/data/scene_files.h"
#include "engine/platform/analytics.h"
#include "engine/render/gl_context.h"
#include "engine/render/render_system.h"
#include "game/flow/api/prefs_wrapper.h"
#include "game/flow/game_monitor.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr const char* kCanvas = "#canvas";
constexpr const char* kDataFolder = "/data";

// Everything the frame callback needs; made once in main and kept for the page's life.
struct WebGame {
  std::unique_ptr<engine::render::GlContext> gl;
  std::unique_ptr<engine::data::SceneFiles> scenes;
  std::unique_ptr<engine::Engine> engine;
  double lastFrameMs = 0.0;
  // Stopped: paused for one of two reasons, the page hidden or the page held (another tab of the
  // game took over the data folder).
  bool paused = false;
  bool hidden = false;
  bool held = false;
  bool restartClock = true;
  bool restartClockWas = true;
  uint64_t frames = 0;
  // When the first frame with a level drew, in milliseconds since the page's navigation began.
  double firstLevelFrameMs = -1.0;
  // The touch that drives the pointer, until it lifts; other fingers are ignored.
  std::optional<long> touch;
  bool mouseDown = false;
  // The game's own work in the last frame (the engine's frame, drawing calls included), in
  // milliseconds.
  double workMs = 0.0;
};

WebGame& Game() {
  static WebGame game;
  return game;
}

// The page's device-pixel ratio and the safe-area insets in CSS pixels (left, bottom, right, top),
// which the page measures from env(safe-area-inset-*).
// clang-format off
EM_JS(double, cargoroad_device_pixel_ratio, (), { return window.devicePixelRatio || 1; });
EM_JS(double, cargoroad_safe_inset, (int side), {
  return window.cargoroadWeb ? window.cargoroadWeb.safeInset(side) : 0;
});
EM_JS(int, cargoroad_full_resolution_requested, (), {
  return new URLSearchParams(window.location.search).get("render") === "full" ? 1 : 0;
});
EM_JS(int, cargoroad_developer_requested, (), {
  return new URLSearchParams(window.location.search).get("dev") === "1" ? 1 : 0;
});
EM_JS(void, cargoroad_report, (const char* json), {
  if (window.cargoroadWeb) window.cargoroadWeb.report(UTF8ToString(json));
});
EM_JS(void, cargoroad_page_error, (const char* line), {
  if (window.cargoroadWeb) window.cargoroadWeb.errors.push(UTF8ToString(line));
});
// clang-format on
extern "C" void cargoroad_web_analytics_page_hidden(int hidden);

// clang-format off
EM_JS(void, cargoroad_page_hidden, (int hidden), {
  if (window.cargoroadWeb) window.cargoroadWeb.pageHidden(hidden !== 0);
});
// clang-format on

double Ratio() { return std::max(0.5, cargoroad_device_pixel_ratio()); }

// The render scale: how many drawing-buffer pixels a CSS pixel gets. A phone's full pixel ratio
// (3 and more) costs nine times the fill of one CSS pixel for a picture the eye hardly tells from
// a ratio of 2, so the ratio is capped there; below the cap a dynamic factor steps down when the
// frames come too slowly and back up when there is room. The interface is laid out in the same
// buffer, so it scales with the picture and never falls below the cap's sharpness on a fast
// device.
class RenderScale {
 public:
  /// The highest pixel ratio drawn, whatever the screen's.
  static constexpr double kRatioCap = 2.0;
  /// The lowest dynamic factor (of the capped ratio) and the step between factors.
  static constexpr double kLowestFactor = 0.5;
  static constexpr double kStep = 0.85;

  /// Buffer pixels per CSS pixel now.
  double BufferRatio() const {
    if (_full) return Ratio();
    return std::max(0.5, std::min(Ratio(), kRatioCap) * _factor);
  }
  /// Draws at the screen's full pixel ratio, without cap or steps (?render=full, for the frame
  /// benchmark's comparison).
  void SetFull(bool full) { _full = full; }
  /// The dynamic factor (1 at full resolution).
  double Factor() const { return _factor; }

  /// Takes one frame's period (milliseconds between animation frames); true when the factor
  /// changed and the buffer must be resized.
  bool OnFrame(double periodMs) {
    if (_full) return false;
    // A period of more than half a second is a stall (a load, a tab switch), not the frame rate.
    if (periodMs <= 0.0 || periodMs > 500.0) return false;
    _periods[_count++ % kWindow] = periodMs;
    if (_count < kWindow || _count - _lastChange < kWindow) return false;
    double sorted[kWindow];
    std::copy(_periods, _periods + kWindow, sorted);
    std::nth_element(sorted, sorted + kWindow / 2, sorted + kWindow);
    const double median = sorted[kWindow / 2];
    double next = _factor;
    // Slower than about 28 frames a second: step down. Faster than about 45 (room: a step up
    // costs about 1.4 times the fill, which stays above 28): step up, but only after a longer
    // while at the same level, so a factor that was just too slow is not tried again at once.
    if (median > 36.0) {
      next = std::max(kLowestFactor, _factor * kStep);
    } else if (median < 22.0 && _count - _lastChange >= 4 * kWindow) {
      next = std::min(1.0, _factor / kStep);
    }
    if (std::abs(next - _factor) < 1e-6) return false;
    _factor = next;
    _lastChange = _count;
    return true;
  }

 private:
  static constexpr int kWindow = 30;
  bool _full = false;
  double _factor = 1.0;
  double _periods[kWindow] = {};
  long _count = 0;
  long _lastChange = 0;
};

RenderScale& Scale() {
  static RenderScale scale;
  return scale;
}

// The screen as the engine sees it: the canvas's drawing buffer and the safe-area insets, both
// in device pixels.
struct Display {
  int width = 1;
  int height = 1;
  engine::Vec4 safeArea{0.0f};
};

// Sizes the canvas's drawing buffer to its CSS box at the render scale (see RenderScale), and
// reads the page's safe-area insets at the same ratio. Runs
// before the engine exists (its result goes into the engine's settings) and on every resize.
Display MeasureDisplay() {
  double cssWidth = 0.0;
  double cssHeight = 0.0;
  emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
  const double ratio = Scale().BufferRatio();
  Display display;
  display.width = std::max(1, static_cast<int>(std::lround(cssWidth * ratio)));
  display.height = std::max(1, static_cast<int>(std::lround(cssHeight * ratio)));
  emscripten_set_canvas_element_size(kCanvas, display.width, display.height);
  for (int side = 0; side < 4; ++side) {
    display.safeArea[side] = static_cast<float>(std::max(0.0, cargoroad_safe_inset(side)) * ratio);
  }
  return display;
}

// Hands a new measure to the running engine; the interface lays itself out again from it.
void ApplyDisplay(const Display& display) {
  engine::Screen::SetSize(display.width, display.height);
  engine::Screen::SetSafeArea(display.safeArea);
}

// A point in the canvas's CSS pixels, as the engine's pixels with the origin at the bottom left.
engine::Vec2 FromCanvas(double x, double y) {
  const double ratio = Scale().BufferRatio();
  const int height = engine::Screen::Height();
  return engine::Vec2(static_cast<float>(x * ratio), static_cast<float>(height - y * ratio));
}

void Feed(engine::InputEvent::Type type, engine::Vec2 position) {
  engine::InputEvent event;
  event.type = type;
  event.position = position;
  engine::Input::Feed(event);
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* event, void*) {
  WebGame& game = Game();
  // Input that arrives while the game is stopped is dropped, never kept for its return.
  if (game.paused) return EM_TRUE;
  for (int i = 0; i < event->numTouches; ++i) {
    const EmscriptenTouchPoint& point = event->touches[i];
    if (!point.isChanged) continue;
    const engine::Vec2 at = FromCanvas(point.targetX, point.targetY);
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
      if (game.touch || game.mouseDown) continue;
      game.touch = point.identifier;
      Feed(engine::InputEvent::Type::PointerDown, at);
    } else if (game.touch && *game.touch == point.identifier) {
      if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
        Feed(engine::InputEvent::Type::PointerMove, at);
      } else {
        Feed(engine::InputEvent::Type::PointerUp, at);
        game.touch.reset();
      }
    }
  }
  // Taken here: the browser neither scrolls nor makes up mouse events from the touch.
  return EM_TRUE;
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* event, void*) {
  WebGame& game = Game();
  if (game.paused) return EM_FALSE;
  if (game.touch || event->button != 0) return EM_FALSE;
  const engine::Vec2 at = FromCanvas(event->targetX, event->targetY);
  if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
    game.mouseDown = true;
    Feed(engine::InputEvent::Type::PointerDown, at);
  } else if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
    if (game.mouseDown) Feed(engine::InputEvent::Type::PointerMove, at);
  } else if (game.mouseDown) {
    game.mouseDown = false;
    Feed(engine::InputEvent::Type::PointerUp, at);
  }
  return EM_TRUE;
}

std::optional<engine::Key> KeyOf(const std::string& code) {
  using engine::Key;
  if (code == "Space") return Key::Space;
  if (code == "KeyW") return Key::W;
  if (code == "KeyA") return Key::A;
  if (code == "KeyS") return Key::S;
  if (code == "KeyD") return Key::D;
  if (code == "KeyR") return Key::R;
  if (code == "ArrowUp") return Key::UpArrow;
  if (code == "ArrowDown") return Key::DownArrow;
  if (code == "ArrowLeft") return Key::LeftArrow;
  if (code == "ArrowRight") return Key::RightArrow;
  if (code == "Escape") return Key::Escape;
  return std::nullopt;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* event, void*) {
  if (event->repeat || Game().paused) return EM_FALSE;
  std::optional<engine::Key> key = KeyOf(event->code);
  if (!key) return EM_FALSE;
  engine::InputEvent input;
  input.type = type == EMSCRIPTEN_EVENT_KEYDOWN ? engine::InputEvent::Type::KeyDown
                                                : engine::InputEvent::Type::KeyUp;
  input.key = *key;
  engine::Input::Feed(input);
  return EM_TRUE;
}

EM_BOOL OnResize(int, const EmscriptenUiEvent*, void*) {
  ApplyDisplay(MeasureDisplay());
  return EM_FALSE;
}

void Report();

// A hidden page (another tab, the phone's home screen, a locked screen) stops the game as a
// window that lost focus does: a level in play opens the pause panel, a press held ends there,
// and no frame runs until the page shows again; the clock restarts on return, so no burst of
// catch-up steps follows. A held page (the game taken over by another tab) stops the same way.
void UpdatePaused() {
  WebGame& game = Game();
  const bool paused = game.hidden || game.held;
  if (game.paused == paused) return;
  if (paused && game.engine) {
    if (game.touch || game.mouseDown) {
      game.touch.reset();
      game.mouseDown = false;
      engine::InputEvent up;
      up.type = engine::InputEvent::Type::PointerUp;
      up.position = engine::Input::PointerPosition();
      engine::Input::Feed(up);
    }
    app::PauseForFocusLoss();
  }
  game.paused = paused;
  if (!paused) game.restartClock = true;
  cargoroad_web_analytics_page_hidden(paused ? 1 : 0);
  cargoroad_page_hidden(paused ? 1 : 0);
  if (game.engine) Report();
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
  Game().hidden = event->hidden != 0;
  UpdatePaused();
  return EM_FALSE;
}

// What the page (and the browser test) can read about the running game, once a frame.
void Report() {
  WebGame& game = Game();
  std::string scenes;
  for (engine::Scene* scene : engine::SceneManager::LoadedScenes()) {
    scenes += (scenes.empty() ? "\"" : ",\"") + scene->Name() + "\"";
  }
  char machine[96] = "null";
  if (engine::SceneObject* found = game.engine->Find("Machine")) {
    const engine::Vec3 position = found->GetTransform().Position();
    const engine::Vec3 angles = found->GetTransform().EulerAngles();
    std::snprintf(machine, sizeof(machine), "{\"x\":%.4f,\"z\":%.4f,\"yaw\":%.3f}", position.x,
                  position.z, angles.y);
  }
  const game::GameMonitor* monitor = game::GameMonitor::Instance();
  const char* play = monitor == nullptr        ? "none"
                     : monitor->IsGameWinned() ? "won"
                     : monitor->IsGameEnded()  ? "lost"
                     : monitor->IsOnPause()    ? "pause"
                                               : "playing";
  char json[768];
  std::snprintf(json, sizeof(json),
                "{\"frames\":%llu,\"firstLevelFrameMs\":%.1f,\"level\":%d,\"paused\":%s,"
                "\"play\":\"%s\",\"timeScale\":%.2f,\"scenes\":[%s],\"machine\":%s,"
                "\"width\":%d,\"height\":%d,\"renderFactor\":%.3f,\"workMs\":%.2f}",
                static_cast<unsigned long long>(game.frames), game.firstLevelFrameMs,
                game::PrefsWrapper::Level(), game.paused ? "true" : "false", play,
                engine::Time::TimeScale(), scenes.c_str(), machine, engine::Screen::Width(),
                engine::Screen::Height(), Scale().Factor(), game.workMs);
  cargoroad_report(json);
}

void Frame() {
  WebGame& game = Game();
  if (game.paused) return;
  const double now = emscripten_get_now();
  double delta = (now - game.lastFrameMs) / 1000.0;
  game.restartClockWas = game.restartClock;
  if (game.restartClock) {
    delta = 1.0 / std::max(1, engine::Time::TargetFrameRate());
    game.restartClock = false;
  }
  if (!game.restartClockWas && Scale().OnFrame(now - game.lastFrameMs)) {
    ApplyDisplay(MeasureDisplay());
  }
  game.lastFrameMs = now;
  game.engine->Frame(delta);
  game.workMs = emscripten_get_now() - now;
  ++game.frames;
  if (game.firstLevelFrameMs < 0.0) {
    for (engine::Scene* scene : engine::SceneManager::LoadedScenes()) {
      if (scene->Name().rfind("Level", 0) == 0) game.firstLevelFrameMs = now;
    }
  }
  Report();
}

int Fail(const std::string& message) {
  engine::Log::Error(message);
  return 1;
}

}  // namespace

// Called by the page: true while another tab of the game holds the data folder (this page then
// neither plays nor writes), false when this one took it back.
extern "C" EMSCRIPTEN_KEEPALIVE void cargoroad_web_hold(int held) {
  Game().held = held != 0;
  UpdatePaused();
}

int main() {
  const bool developer = cargoroad_developer_requested() != 0;
  engine::SetProfile(developer ? engine::Profile::Developer : engine::Profile::Player);
  if (!developer) {
    // A player's console stays quiet, as the window's does (the log already holds its lines back
    // in the player profile; this keeps the page's console out of it whatever the log decides).
    // Errors still go to the page's own list (window.cargoroadWeb.errors), which a page that
    // wants them, or the browser test, reads.
    engine::Log::SetConsoleOutput(false);
    engine::Log::AddListener([](engine::Log::Level level, const std::string& line) {
      if (level == engine::Log::Level::Error) cargoroad_page_error(line.c_str());
    });
  }
  const std::string assets = engine::data::FindAssetsDir("");
  engine::Result<engine::data::Project> project =
      engine::data::Project::LoadFile(assets + "/project.json");
  if (!project) return Fail(project.Error());
  engine::data::Project::SetCurrent(project.Value());

  WebGame& game = Game();
  Scale().SetFull(cargoroad_full_resolution_requested() != 0);
  auto gl = engine::render::GlContext::Create(engine::render::GlContextSettings{});
  if (!gl) return Fail(gl.Error());
  game.gl = std::move(gl.Value());
  const Display display = MeasureDisplay();

  engine::EngineSettings settings;
  settings.fixedDeltaTime = project.Value().fixedTimestep;
  settings.screenWidth = display.width;
  settings.screenHeight = display.height;
  settings.safeArea = display.safeArea;
  game.engine = std::make_unique<engine::Engine>(settings);
  game.scenes = std::make_unique<engine::data::SceneFiles>(assets);
  game.engine->SetSceneSource(game.scenes.get());
  auto renderer = engine::render::Install(*game.engine, *game.gl);
  if (!renderer) return Fail(renderer.Error());
  // The canvas is antialiased by the browser (see the web GlContext).
  renderer.Value()->SetMultisample(0);
  app::RegisterAllComponents();
  app::InstallServices(*game.engine,
                       app::ServiceOptions{.headless = false, .dataDir = kDataFolder});
  app::InstallInterface(*game.engine);

  emscripten_set_touchstart_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
  emscripten_set_touchmove_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
  emscripten_set_touchend_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
  emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
  emscripten_set_mousedown_callback(kCanvas, nullptr, EM_FALSE, OnMouse);
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, OnMouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, OnMouse);
  // The keys the game reads are its debug keys (win, reset the level); a player has none.
  if (engine::IsDeveloperProfile()) {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKey);
  }
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnResize);
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);

  if (!engine::SceneManager::LoadScene("Main", engine::LoadSceneMode::Single)) {
    return Fail("[web] the main scene did not load");
  }
  EmscriptenVisibilityChangeEvent visibility{};
  if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS) {
    game.hidden = visibility.hidden != 0;
    game.paused = game.hidden || game.held;
  }
  game.lastFrameMs = emscripten_get_now();
  // The page's animation frames drive the loop; main returns and the runtime stays.
  emscripten_set_main_loop(Frame, 0, 0);
  return 0;
}
