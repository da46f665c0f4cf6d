/*
 * Turns SDL mouse, finger and key events into the engine's input events, with positions in
 * drawable pixels counted from the bottom left. Mouse and touch share one pointer: whichever
 * presses first holds it until release, and the other is ignored meanwhile. Sizes must be set
 * again whenever the window or its drawable changes, since positions are scaled by the stored
 * values.
 */
#include "app/window_input.h"

namespace app {

using engine::InputEvent;
using engine::Key;

// Each size is kept at 1 or more, so a zero size can't make FromWindow divide by zero.
void WindowInput::SetSizes(int windowWidth, int windowHeight, int drawableWidth,
                           int drawableHeight) {
  _windowWidth = std::max(1, windowWidth);
  _windowHeight = std::max(1, windowHeight);
  _drawableWidth = std::max(1, drawableWidth);
  _drawableHeight = std::max(1, drawableHeight);
}

// With an 800x600 window on a 1600x1200 drawable, the point (100, 50) scales by 2 and flips to
// (200, 1100).
engine::Vec2 WindowInput::FromWindow(int x, int y) const {
  // SDL counts window units from the top left; the engine counts pixels from the bottom left.
  float sx = static_cast<float>(_drawableWidth) / static_cast<float>(_windowWidth);
  float sy = static_cast<float>(_drawableHeight) / static_cast<float>(_windowHeight);
  return engine::Vec2(static_cast<float>(x) * sx, static_cast<float>(_windowHeight - y) * sy);
}

// SDL gives finger positions as fractions of the window, so the window's size plays no part: y =
// 0.25 on a 1200-pixel drawable becomes 900.
engine::Vec2 WindowInput::FromTouch(float x, float y) const {
  return engine::Vec2(x * static_cast<float>(_drawableWidth),
                      (1.0f - y) * static_cast<float>(_drawableHeight));
}

std::optional<Key> WindowInput::KeyOf(SDL_Keycode key) {
  switch (key) {
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_w:
      return Key::W;
    case SDLK_a:
      return Key::A;
    case SDLK_s:
      return Key::S;
    case SDLK_d:
      return Key::D;
    case SDLK_r:
      return Key::R;
    case SDLK_UP:
      return Key::UpArrow;
    case SDLK_DOWN:
      return Key::DownArrow;
    case SDLK_LEFT:
      return Key::LeftArrow;
    case SDLK_RIGHT:
      return Key::RightArrow;
    case SDLK_ESCAPE:
    // Android's back button acts as Escape.
    case SDLK_AC_BACK:
      return Key::Escape;
    default:
      return std::nullopt;
  }
}

// Ends a held press without an SDL event, at the last pointer position Translate passed on. With
// both flags cleared, a second call returns nothing, and later motion of the same finger is
// dropped.
std::optional<InputEvent> WindowInput::ReleasePointer() {
  if (!_mouseDown && !_fingerDown) return std::nullopt;
  _mouseDown = false;
  _fingerDown = false;
  InputEvent out;
  out.type = InputEvent::Type::PointerUp;
  out.position = _last;
  return out;
}

std::optional<InputEvent> WindowInput::Translate(const SDL_Event& event) {
  std::optional<InputEvent> out = TranslateEvent(event);
  // Key events carry no position, so they must not overwrite the one ReleasePointer uses.
  if (out && out->type != InputEvent::Type::KeyDown && out->type != InputEvent::Type::KeyUp) {
    _last = out->position;
  }
  return out;
}

std::optional<InputEvent> WindowInput::TranslateEvent(const SDL_Event& event) {
  InputEvent out;
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // SDL can make up mouse events from touches; letting them through would report one tap
      // twice.
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) {
        return std::nullopt;
      }
      if (_fingerDown) return std::nullopt;
      _mouseDown = event.type == SDL_MOUSEBUTTONDOWN;
      out.type = _mouseDown ? InputEvent::Type::PointerDown : InputEvent::Type::PointerUp;
      out.position = FromWindow(event.button.x, event.button.y);
      return out;
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID || _fingerDown) return std::nullopt;
      out.type = InputEvent::Type::PointerMove;
      out.position = FromWindow(event.motion.x, event.motion.y);
      return out;
    case SDL_FINGERDOWN:
      if (_fingerDown || _mouseDown) return std::nullopt;
      _fingerDown = true;
      _finger = event.tfinger.fingerId;
      out.type = InputEvent::Type::PointerDown;
      out.position = FromTouch(event.tfinger.x, event.tfinger.y);
      return out;
    case SDL_FINGERMOTION:
      // The id counts only while a finger is down, as _finger keeps its old value after the lift.
      if (!_fingerDown || event.tfinger.fingerId != _finger) return std::nullopt;
      out.type = InputEvent::Type::PointerMove;
      out.position = FromTouch(event.tfinger.x, event.tfinger.y);
      return out;
    case SDL_FINGERUP:
      if (!_fingerDown || event.tfinger.fingerId != _finger) return std::nullopt;
      _fingerDown = false;
      out.type = InputEvent::Type::PointerUp;
      out.position = FromTouch(event.tfinger.x, event.tfinger.y);
      return out;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Holding a key yields one KeyDown, not a stream of them.
      if (event.key.repeat != 0) return std::nullopt;
      std::optional<Key> key = KeyOf(event.key.keysym.sym);
      if (!key) return std::nullopt;
      out.type = event.type == SDL_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
      out.key = *key;
      return out;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace app
