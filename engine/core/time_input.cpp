/*
 * Gives game code static access to the clock, input and screen, whose state lives in the current
 * engine. Queued input events are folded once a frame by BeginFrame into pressed, held and
 * released flags, and the Input getters read those until the next call. The Screen getters also
 * work with no engine, answering from default EngineSettings.
 */
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/time.h"

#include <cstring>

namespace engine {
namespace {
Engine::TimeState& TS() { return Engine::Current().TimeStateRef(); }
InputState& IS() { return Engine::Current().InputStateRef(); }
// KeyName and ParseKey index this table by the enum's value, so its order must follow Key. The
// assertion below checks only the number of names.
constexpr const char* kKeyNames[] = {
    "Space", "W", "A", "S", "D", "UpArrow", "DownArrow", "LeftArrow", "RightArrow", "Escape", "R"};
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == static_cast<size_t>(Key::Count));
}  // namespace

float Time::DeltaTime() { return TS().deltaTime; }
float Time::FixedDeltaTime() { return TS().fixedDeltaTime; }
// Zero, negative and NaN steps fail the comparison and leave the old step in force.
void Time::SetFixedDeltaTime(float seconds) {
  if (seconds > 0.0f) TS().fixedDeltaTime = seconds;
}
float Time::UnscaledDeltaTime() { return TS().unscaledDeltaTime; }
double Time::TimeSinceStart() { return TS().time; }
double Time::UnscaledTimeSinceStart() { return TS().unscaledTime; }
double Time::TimeSinceLevelLoad() { return TS().time - TS().levelLoadTime; }
float Time::TimeScale() { return TS().timeScale; }
// Negative scales are stored as 0, so -0.5 pauses scaled time instead of running it backwards.
void Time::SetTimeScale(float scale) { TS().timeScale = scale < 0.0f ? 0.0f : scale; }
int Time::TargetFrameRate() { return TS().targetFrameRate; }
void Time::SetTargetFrameRate(int fps) { TS().targetFrameRate = fps; }
uint64_t Time::FrameCount() { return TS().frameCount; }
bool Time::InFixedStep() { return TS().inFixedStep; }

const char* KeyName(Key key) { return kKeyNames[static_cast<int>(key)]; }

// The match is exact and case-sensitive: "R" gives the key at index 10, "r" gives nullopt.
std::optional<Key> ParseKey(const std::string& name) {
  for (int i = 0; i < static_cast<int>(Key::Count); ++i) {
    if (name == kKeyNames[i]) return static_cast<Key>(i);
  }
  return std::nullopt;
}

// The down and up flags last for one frame and are cleared here, while the pressed and held states
// carry over. Events are applied in the order they were queued.
void InputState::BeginFrame() {
  pointerDown = false;
  pointerUp = false;
  std::memset(keyDown, 0, sizeof(keyDown));
  std::memset(keyUp, 0, sizeof(keyUp));
  // Remembers a press whose release sits in the same queue. Down followed by up leaves
  // pointerPressed false, yet pointerDown, pointerUp and pointerHeld are all true this frame; with
  // no new events, all three are false in the next.
  bool wentDown = false;
  for (const InputEvent& event : _queue) {
    int key = static_cast<int>(event.key);
    switch (event.type) {
      case InputEvent::Type::PointerDown:
        // A second down without an up between them only updates the position, so one press is
        // reported once.
        if (!pointerPressed) {
          pointerDown = true;
          wentDown = true;
        }
        pointerPressed = true;
        pointerPosition = event.position;
        break;
      case InputEvent::Type::PointerMove:
        pointerPosition = event.position;
        break;
      case InputEvent::Type::PointerUp:
        if (pointerPressed) pointerUp = true;
        pointerPressed = false;
        pointerPosition = event.position;
        break;
      case InputEvent::Type::KeyDown:
        // Key-down events repeated while the key is held set no new keyDown.
        if (!keyHeld[key]) keyDown[key] = true;
        keyHeld[key] = true;
        break;
      case InputEvent::Type::KeyUp:
        if (keyHeld[key]) keyUp[key] = true;
        keyHeld[key] = false;
        break;
    }
  }
  _queue.clear();
  // A press and release inside one frame still counts as held for that frame.
  pointerHeld = pointerPressed || wentDown;
}

bool Input::GetPointerDown() { return IS().pointerDown; }
bool Input::GetPointer() { return IS().pointerHeld; }
bool Input::GetPointerUp() { return IS().pointerUp; }
Vec2 Input::PointerPosition() { return IS().pointerPosition; }
// A single pointer is tracked, so the count is never above 1.
int Input::TouchCount() { return IS().pointerHeld ? 1 : 0; }
bool Input::GetKeyDown(Key key) { return IS().keyDown[static_cast<int>(key)]; }
bool Input::GetKey(Key key) {
  // A tap that starts and ends within one frame leaves keyHeld false; keyDown keeps it visible for
  // that frame.
  return IS().keyHeld[static_cast<int>(key)] || IS().keyDown[static_cast<int>(key)];
}
bool Input::GetKeyUp(Key key) { return IS().keyUp[static_cast<int>(key)]; }
void Input::Feed(const InputEvent& event) { IS().Feed(event); }

int Screen::Width() {
  const Engine* engine = Engine::TryCurrent();
  return engine ? engine->screenWidth : EngineSettings{}.screenWidth;
}
int Screen::Height() {
  const Engine* engine = Engine::TryCurrent();
  return engine ? engine->screenHeight : EngineSettings{}.screenHeight;
}
void Screen::SetSize(int width, int height) {
  Engine* engine = Engine::TryCurrent();
  if (engine == nullptr) {
    // Nothing would keep the value: a platform that measures the screen before the engine
    // starts hands the size over in EngineSettings.
    Log::Error("[core] Screen::SetSize with no engine running; pass the size in EngineSettings");
    return;
  }
  engine->screenWidth = width;
  engine->screenHeight = height;
}
Vec4 Screen::SafeArea() {
  const Engine* engine = Engine::TryCurrent();
  return engine ? engine->safeArea : EngineSettings{}.safeArea;
}
void Screen::SetSafeArea(const Vec4& insets) {
  Engine* engine = Engine::TryCurrent();
  if (engine == nullptr) {
    Log::Error(
        "[core] Screen::SetSafeArea with no engine running; pass the insets in EngineSettings");
    return;
  }
  engine->safeArea = insets;
}

}  // namespace engine
