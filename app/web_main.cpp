// The game in a browser: the same engine and game as the window, driven by the page's animation
// frames. Touch and mouse come through emscripten/html5.h, the canvas fills the page in device
// pixels, a hidden page pauses the game as a window that lost focus does, and the data folder is
// kept in IndexedDB by web/cargoroad_web.js. The build is a player build; ?dev=1 in the address
// switches the developer profile on (the debug keys, the log lines), for tests. The scene is
// drawn at a render scale that follows the frame rate (see RenderScale), so a slow phone keeps
// its frames, while the interface keeps the canvas's own pixels.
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
#include <vector>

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
  // Pointer events since the last frame, in the canvas's CSS pixels. They become the engine's
  // pixels only when the frame that reads them begins: a change of the render scale's buffer
  // between a tap and its frame must not move the tap off what it was aimed at.
  struct PendingPointer {
    engine::InputEvent::Type type;
    double x;
    double y;
  };
  std::vector<PendingPointer> pendingPointer;
  // The game's own work in the last frame (the engine's frame, drawing calls included), in
  // milliseconds.
  double workMs = 0.0;
  engine::render::RenderSystem* renderer = nullptr;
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

// The render scale: a ladder of levels from the sharpest picture down. The canvas's drawing
// buffer gets the screen's pixel ratio, capped at 2: a phone's full ratio (3 and more) costs nine
// times the fill of one CSS pixel for a picture the eye hardly tells from 2. The interface is
// laid out and drawn in that buffer. The first levels draw the scene at a falling share of the
// buffer's size (see RenderSystem::SetRenderScale), the interface staying sharp; below the
// scene's floor, the buffer itself takes a lower ratio, down to one buffer pixel per CSS pixel,
// for a device too slow for a full-size buffer at all. The level goes down while the frames come
// slower than about 55 a second, by more than one step when they are much slower, and back up
// after a while at 60; a step up that proves too slow waits twice as long before the next try.
class RenderScale {
 public:
  /// The highest pixel ratio of the canvas's buffer, whatever the screen's.
  static constexpr double kRatioCap = 2.0;
  /// The lowest ratio the buffer is lowered to (a screen of a lower ratio keeps its own).
  static constexpr double kLowestBufferRatio = 1.0;
  /// The lowest share of the buffer's size the scene is drawn at, and the step between levels.
  static constexpr double kLowestFactor = 0.5;
  static constexpr double kStep = 0.85;

  /// Buffer pixels per CSS pixel now.
  double BufferRatio() const {
    if (_full) return Ratio();
    const double start = StartRatio();
    if (_forced || _level <= kSceneLevels) return start;
    const double lowest = std::min(start, kLowestBufferRatio);
    return std::max(lowest, start * std::pow(kStep, _level - kSceneLevels));
  }
  /// Draws at the screen's full pixel ratio, without cap or steps (?render=full, for the frame
  /// benchmark's comparison).
  void SetFull(bool full) { _full = full; }
  /// The share of the buffer's size along each axis the scene is drawn at (1 at full resolution).
  double Factor() const {
    if (_full) return 1.0;
    if (_forced) return _forcedFactor;
    return std::max(kLowestFactor, std::pow(kStep, std::min(_level, kSceneLevels)));
  }
  /// The level: 0 is the sharpest.
  int Level() const { return _level; }
  /// Holds the scene's factor at this value (clamped to [kLowestFactor, 1]) with the buffer at
  /// the capped ratio, instead of following the frame rate; 0 or less lets it follow again. For
  /// the browser test.
  void Force(double factor) {
    _forced = factor > 0.0;
    if (_forced) _forcedFactor = std::clamp(factor, kLowestFactor, 1.0);
    _lastChange = _count;
  }

  /// Takes one frame's period (milliseconds between animation frames); true when the level
  /// changed.
  bool OnFrame(double periodMs) {
    if (_full || _forced) return false;
    // A period of more than half a second is a stall (a load, a tab switch), not the frame rate.
    if (periodMs <= 0.0 || periodMs > 500.0) return false;
    _periods[_count++ % kWindow] = periodMs;
    if (_count < kWindow || _count - _lastChange < kWindow) return false;
    double sorted[kWindow];
    std::copy(_periods, _periods + kWindow, sorted);
    std::nth_element(sorted, sorted + kWindow / 2, sorted + kWindow);
    const double median = sorted[kWindow / 2];
    int next = _level;
    if (median > kSlowMs) {
      // The fill falls with the square of a step: as many steps as bring the frame to 60 a
      // second if its time were all fill, three at most.
      const double steps = std::log(median / kFrameMs) / (-2.0 * std::log(kStep));
      next = std::min(LowestLevel(), _level + std::clamp(static_cast<int>(std::ceil(steps)), 1, 3));
      // A step up undone within two windows: the next try waits twice as long.
      if (_steppedUp && _count - _lastChange < 2 * kWindow) {
        _upWait = std::min(_upWait * 2, kLongestUpWait);
      }
      _steppedUp = false;
    } else if (median < kRoomMs && _level > 0 && _count - _lastChange >= _upWait * kWindow) {
      next = _level - 1;
      _steppedUp = true;
    }
    if (next == _level) return false;
    _level = next;
    _lastChange = _count;
    return true;
  }

 private:
  static constexpr int kWindow = 30;
  /// Levels of the scene's factor at the capped buffer (0.85 to the power of 5 is below 0.5).
  static constexpr int kSceneLevels = 5;
  /// A frame at 60 a second, slower than about 55 a second, and about 60 with its jitter.
  static constexpr double kFrameMs = 1000.0 / 60.0;
  static constexpr double kSlowMs = 18.2;
  static constexpr double kRoomMs = 17.4;
  /// Windows to wait at one level before a step up: at first, and at most.
  static constexpr long kFirstUpWait = 4;
  static constexpr long kLongestUpWait = 32;

  static double StartRatio() { return std::max(0.5, std::min(Ratio(), kRatioCap)); }
  int LowestLevel() const {
    const double start = StartRatio();
    if (start <= kLowestBufferRatio) return kSceneLevels;
    return kSceneLevels +
           static_cast<int>(std::ceil(std::log(kLowestBufferRatio / start) / std::log(kStep)));
  }

  bool _full = false;
  bool _forced = false;
  double _forcedFactor = 1.0;
  int _level = 0;
  bool _steppedUp = false;
  long _upWait = kFirstUpWait;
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

// Sizes the canvas's drawing buffer to its CSS box at the capped pixel ratio (see RenderScale),
// and reads the page's safe-area insets at the same ratio. Runs before the engine exists (its
// result goes into the engine's settings) and on every resize.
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

// Hands the render scale's factor to the renderer.
void ApplyScale() {
  WebGame& game = Game();
  if (game.renderer != nullptr) game.renderer->SetRenderScale(static_cast<float>(Scale().Factor()));
}

// A point in the canvas's CSS pixels, as the engine's pixels with the origin at the bottom left.
engine::Vec2 FromCanvas(double x, double y) {
  const double ratio = Scale().BufferRatio();
  const int height = engine::Screen::Height();
  return engine::Vec2(static_cast<float>(x * ratio), static_cast<float>(height - y * ratio));
}

// Keeps a pointer event at its place on the canvas until the next frame (see PendingPointer).
void Feed(engine::InputEvent::Type type, double cssX, double cssY) {
  Game().pendingPointer.push_back({type, cssX, cssY});
}

// Hands the pointer events kept since the last frame to the engine, at the buffer's size now.
void FlushPointer() {
  WebGame& game = Game();
  for (const WebGame::PendingPointer& pending : game.pendingPointer) {
    engine::InputEvent event;
    event.type = pending.type;
    event.position = FromCanvas(pending.x, pending.y);
    engine::Input::Feed(event);
  }
  game.pendingPointer.clear();
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* event, void*) {
  WebGame& game = Game();
  // Input that arrives while the game is stopped is dropped, never kept for its return.
  if (game.paused) return EM_TRUE;
  for (int i = 0; i < event->numTouches; ++i) {
    const EmscriptenTouchPoint& point = event->touches[i];
    if (!point.isChanged) continue;
    const double x = point.targetX;
    const double y = point.targetY;
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
      if (game.touch || game.mouseDown) continue;
      game.touch = point.identifier;
      Feed(engine::InputEvent::Type::PointerDown, x, y);
    } else if (game.touch && *game.touch == point.identifier) {
      if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
        Feed(engine::InputEvent::Type::PointerMove, x, y);
      } else {
        Feed(engine::InputEvent::Type::PointerUp, x, y);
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
  const double x = event->targetX;
  const double y = event->targetY;
  if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
    game.mouseDown = true;
    Feed(engine::InputEvent::Type::PointerDown, x, y);
  } else if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
    if (game.mouseDown) Feed(engine::InputEvent::Type::PointerMove, x, y);
  } else if (game.mouseDown) {
    game.mouseDown = false;
    Feed(engine::InputEvent::Type::PointerUp, x, y);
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
    // What came before the page went away is the engine's; nothing comes after it.
    FlushPointer();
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
  int sceneWidth = 0;
  int sceneHeight = 0;
  if (game.renderer != nullptr) game.renderer->LastSceneSize(sceneWidth, sceneHeight);
  char json[896];
  std::snprintf(json, sizeof(json),
                "{\"frames\":%llu,\"firstLevelFrameMs\":%.1f,\"level\":%d,\"paused\":%s,"
                "\"play\":\"%s\",\"timeScale\":%.2f,\"scenes\":[%s],\"machine\":%s,"
                "\"width\":%d,\"height\":%d,\"bufferRatio\":%.4f,\"renderLevel\":%d,"
                "\"renderFactor\":%.3f,\"sceneWidth\":%d,\"sceneHeight\":%d,\"workMs\":%.2f}",
                static_cast<unsigned long long>(game.frames), game.firstLevelFrameMs,
                game::PrefsWrapper::Level(), game.paused ? "true" : "false", play,
                engine::Time::TimeScale(), scenes.c_str(), machine, engine::Screen::Width(),
                engine::Screen::Height(), Scale().BufferRatio(), Scale().Level(), Scale().Factor(),
                sceneWidth, sceneHeight, game.workMs);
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
  if (!game.restartClockWas) {
    const double ratio = Scale().BufferRatio();
    if (Scale().OnFrame(now - game.lastFrameMs)) {
      if (Scale().BufferRatio() != ratio) ApplyDisplay(MeasureDisplay());
      ApplyScale();
    }
  }
  game.lastFrameMs = now;
  FlushPointer();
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

// Called by the page in the developer profile: holds the scene's render scale at factor (0 or
// less lets it follow the frame rate again). Nothing in the player profile.
extern "C" EMSCRIPTEN_KEEPALIVE void cargoroad_web_force_render_scale(double factor) {
  if (!engine::IsDeveloperProfile()) return;
  const double ratio = Scale().BufferRatio();
  Scale().Force(factor);
  if (Scale().BufferRatio() != ratio) ApplyDisplay(MeasureDisplay());
  ApplyScale();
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
  game.renderer = renderer.Value();
  ApplyScale();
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
