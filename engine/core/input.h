#pragma once

#include "engine/math/math.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

/// Keys the game reads.
enum class Key : uint8_t {
  Space,
  W,
  A,
  S,
  D,
  UpArrow,
  DownArrow,
  LeftArrow,
  RightArrow,
  Escape,
  R,
  Count
};

/// Name of a key as the input files spell it ("Space", "UpArrow").
const char* KeyName(Key key);
/// Parses a key name; nullopt when unknown.
std::optional<Key> ParseKey(const std::string& name);

/// One raw input event, as fed by the window or by a script.
struct InputEvent {
  enum class Type : uint8_t { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp };
  Type type = Type::PointerMove;
  Vec2 position{0.0f};  // pixels, origin bottom-left
  Key key = Key::Space;
};

/// Input state for the current frame: the primary pointer (a touch or the mouse) and keys.
/// Events fed during a frame take effect at the next frame's input step.
class Input {
 public:
  /// The primary pointer went down in this frame.
  static bool GetPointerDown();
  /// The primary pointer is held in this frame (including the frame it went down).
  static bool GetPointer();
  /// The primary pointer went up in this frame.
  static bool GetPointerUp();
  /// The pointer's position in pixels, origin bottom-left.
  static Vec2 PointerPosition();
  /// Whether a touch or press is currently going on.
  static int TouchCount();
  static bool GetKeyDown(Key key);
  static bool GetKey(Key key);
  static bool GetKeyUp(Key key);

  /// Queues an event for the next input step.
  static void Feed(const InputEvent& event);
};

/// Screen size and safe area in pixels, kept by the running engine. Before an engine exists
/// the values for its start go in EngineSettings; the getters then read those defaults and the
/// setters log an error and change nothing.
class Screen {
 public:
  /// The screen's width in pixels.
  static int Width();
  /// The screen's height in pixels.
  static int Height();
  /// Sets the screen size (a resize); the interface lays itself out again at its next use.
  static void SetSize(int width, int height);
  /// Safe-area insets in pixels (left, bottom, right, top).
  static Vec4 SafeArea();
  /// Sets the safe-area insets (after a resize or a turn of the device).
  static void SetSafeArea(const Vec4& insets);
};

/// Per-frame input state kept by the engine.
class InputState {
 public:
  /// Applies the queued events; called by the frame loop at its input step.
  void BeginFrame();
  void Feed(const InputEvent& event) { _queue.push_back(event); }

  bool pointerDown = false;
  bool pointerHeld = false;
  bool pointerUp = false;
  bool pointerPressed = false;  // state after the last event
  Vec2 pointerPosition{0.0f};
  bool keyDown[static_cast<int>(Key::Count)] = {};
  bool keyHeld[static_cast<int>(Key::Count)] = {};
  bool keyUp[static_cast<int>(Key::Count)] = {};

 private:
  std::vector<InputEvent> _queue;
};

}  // namespace engine
