#pragma once

#include <SDL.h>

#include <optional>

#include "engine/core/input.h"

namespace app {

/// Turns SDL's mouse, touch and key events into the engine's input events. The first finger down
/// is the primary pointer until it lifts; other fingers are ignored. Mouse events that SDL makes
/// up from touches are ignored, so a touch counts once. Positions are drawable pixels with the
/// origin at the bottom left.
class WindowInput {
 public:
  /// windowWidth/Height are in SDL's window units, drawableWidth/Height in pixels (larger on
  /// high-DPI screens).
  void SetSizes(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight);
  /// The engine event for an SDL event, or nothing when it is not input the engine takes.
  std::optional<engine::InputEvent> Translate(const SDL_Event& event);
  /// Ends a press of the primary pointer that is still down (when the window loses focus, its
  /// release would go elsewhere): the pointer-up event at the last position, or nothing when no
  /// pointer is down.
  std::optional<engine::InputEvent> ReleasePointer();
  /// The engine key of an SDL key, or nothing for keys the game does not read.
  static std::optional<engine::Key> KeyOf(SDL_Keycode key);

 private:
  std::optional<engine::InputEvent> TranslateEvent(const SDL_Event& event);
  engine::Vec2 FromWindow(int x, int y) const;
  engine::Vec2 FromTouch(float x, float y) const;

  int _windowWidth = 1;
  int _windowHeight = 1;
  int _drawableWidth = 1;
  int _drawableHeight = 1;
  bool _mouseDown = false;
  bool _fingerDown = false;
  SDL_FingerID _finger = 0;
  engine::Vec2 _last{0.0f, 0.0f};
};

}  // namespace app
