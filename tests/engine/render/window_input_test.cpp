/*
 * Builds SDL events by hand, passes them to WindowInput and checks the engine events that come
 * back. Translate returns an empty optional for an event that is to be ignored. The translator
 * keeps state between calls, namely which mouse or finger holds the pointer and where it last was,
 * so the order of events within a test matters. ReleasePointer ends a held press without an SDL
 * event.
 */
#include <gtest/gtest.h>

#include "app/window_input.h"

namespace {

using app::WindowInput;
using engine::InputEvent;
using engine::Key;
using engine::Vec2;
using Type = InputEvent::Type;

// SDL_Event is a union, so each of these builders fills only the member that belongs to its event
// type. Position is in window units from the top left; passing SDL_TOUCH_MOUSEID as which marks a
// mouse event that SDL made from a touch.
SDL_Event MouseButton(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  e.button.which = which;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event MouseMotion(int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.which = which;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

// SDL gives finger positions as fractions of the window, 0 to 1 from the top left, not in window
// units.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

// A non-zero repeat marks a key-down that comes from the key being held.
SDL_Event KeyEvent(Uint32 type, SDL_Keycode key, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = key;
  e.key.repeat = repeat;
  return e;
}

// A high-DPI window: 100 x 200 window units, 200 x 400 drawable pixels.
WindowInput HighDpi() {
  WindowInput input;
  input.SetSizes(100, 200, 200, 400);
  return input;
}

TEST(WindowInput, MouseAndTouchBecomePointerEventsInPixelsFromTheBottomLeft) {
  struct Case {
    const char* what;
    SDL_Event event;
    Type type;
    Vec2 position;
  };
  // Mouse positions are scaled by 2 and flipped: (10, 20) becomes x = 20 and y = 400 - 40 = 360.
  // Finger positions are scaled by the drawable size: (0.5, 0.25) becomes x = 100 and y = 400 -
  // 100 = 300.
  const Case cases[] = {
      {"mouse down", MouseButton(SDL_MOUSEBUTTONDOWN, 10, 20), Type::PointerDown, {20, 360}},
      {"mouse move", MouseMotion(50, 200), Type::PointerMove, {100, 0}},
      {"mouse up", MouseButton(SDL_MOUSEBUTTONUP, 0, 0), Type::PointerUp, {0, 400}},
      {"finger down", Finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f), Type::PointerDown, {100, 300}},
      {"finger move", Finger(SDL_FINGERMOTION, 7, 1.0f, 1.0f), Type::PointerMove, {200, 0}},
      {"finger up", Finger(SDL_FINGERUP, 7, 0.0f, 0.0f), Type::PointerUp, {0, 400}},
  };
  // One translator serves the whole table, so the rows must keep their order: the mouse has to be
  // up before the finger's press can count.
  WindowInput input = HighDpi();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto out = input.Translate(c.event);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->type, c.type);
    EXPECT_EQ(out->position, c.position);
  }
}

// Both paths end at the same pixel, from the move and not from the press: the mouse at (25, 100)
// gives (50, 400 - 200), and the finger at (0.25, 0.5) gives (0.25 * 200, 400 - 200).
TEST(WindowInput, APressHeldWhenFocusGoesIsReleasedWhereItLastWas) {
  for (bool finger : {false, true}) {
    SCOPED_TRACE(finger ? "finger" : "mouse");
    WindowInput input = HighDpi();
    EXPECT_FALSE(input.ReleasePointer().has_value()) << "nothing is down";
    if (finger) {
      input.Translate(Finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f));
      input.Translate(Finger(SDL_FINGERMOTION, 3, 0.25f, 0.5f));
    } else {
      input.Translate(MouseButton(SDL_MOUSEBUTTONDOWN, 50, 100));
      input.Translate(MouseMotion(25, 100));
    }
    auto released = input.ReleasePointer();
    ASSERT_TRUE(released.has_value());
    EXPECT_EQ(released->type, Type::PointerUp);
    EXPECT_EQ(released->position, Vec2(50, 200));
    EXPECT_FALSE(input.ReleasePointer().has_value()) << "released once";
    // The next press starts afresh.
    auto again = input.Translate(MouseButton(SDL_MOUSEBUTTONDOWN, 10, 20));
    // In the finger round no finger-up was ever sent, so a mouse press is accepted here only
    // because ReleasePointer also cleared the finger's hold.
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->type, Type::PointerDown);
  }
}

TEST(WindowInput, ATouchCountsOnceAndOnlyTheFirstFingerDrivesThePointer) {
  WindowInput input = HighDpi();
  ASSERT_TRUE(input.Translate(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f)));
  struct Case {
    const char* what;
    SDL_Event event;
  };
  // While finger 1 is down: SDL's mouse copies of touches, a second finger and a real mouse are
  // all left out.
  const Case ignored[] = {
      {"mouse made from the touch", MouseButton(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_TOUCH_MOUSEID)},
      {"mouse motion made from the touch", MouseMotion(5, 5, SDL_TOUCH_MOUSEID)},
      {"second finger down", Finger(SDL_FINGERDOWN, 2, 0.1f, 0.1f)},
      {"second finger moves", Finger(SDL_FINGERMOTION, 2, 0.2f, 0.2f)},
      {"second finger up", Finger(SDL_FINGERUP, 2, 0.2f, 0.2f)},
      {"real mouse press", MouseButton(SDL_MOUSEBUTTONDOWN, 5, 5)},
      {"right button", MouseButton(SDL_MOUSEBUTTONDOWN, 5, 5, 0, SDL_BUTTON_RIGHT)},
  };
  // The rows run in order while finger 1 stays down. Finger 2 going up must not end the press,
  // which the PointerUp still due from finger 1 confirms afterwards.
  for (const Case& c : ignored) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(input.Translate(c.event).has_value());
  }
  auto up = input.Translate(Finger(SDL_FINGERUP, 1, 0.5f, 0.5f));
  ASSERT_TRUE(up);
  EXPECT_EQ(up->type, Type::PointerUp);
  // Once the finger is up, the mouse and new fingers work again; a touch's mouse copy never does.
  EXPECT_FALSE(input.Translate(MouseButton(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_TOUCH_MOUSEID)));
  // The hold works both ways: while the mouse is pressed a new finger is refused, and the same
  // finger is accepted once the button is up.
  EXPECT_TRUE(input.Translate(MouseButton(SDL_MOUSEBUTTONDOWN, 5, 5)));
  EXPECT_FALSE(input.Translate(Finger(SDL_FINGERDOWN, 3, 0.1f, 0.1f))) << "the mouse is held";
  EXPECT_TRUE(input.Translate(MouseButton(SDL_MOUSEBUTTONUP, 5, 5)));
  EXPECT_TRUE(input.Translate(Finger(SDL_FINGERDOWN, 3, 0.1f, 0.1f)));
}

TEST(WindowInput, KeysTheGameReadsBecomeKeyEventsAndRepeatsAreDropped) {
  struct Case {
    SDL_Keycode sdl;
    Key key;
  };
  // Two SDL keys share Key::Escape: the Escape key and SDLK_AC_BACK, which Android sends for its
  // back button.
  const Case cases[] = {{SDLK_SPACE, Key::Space},
                        {SDLK_w, Key::W},
                        {SDLK_UP, Key::UpArrow},
                        {SDLK_DOWN, Key::DownArrow},
                        {SDLK_LEFT, Key::LeftArrow},
                        {SDLK_RIGHT, Key::RightArrow},
                        {SDLK_ESCAPE, Key::Escape},
                        {SDLK_AC_BACK, Key::Escape},
                        {SDLK_a, Key::A},
                        {SDLK_r, Key::R}};
  WindowInput input = HighDpi();
  for (const Case& c : cases) {
    SCOPED_TRACE(engine::KeyName(c.key));
    auto down = input.Translate(KeyEvent(SDL_KEYDOWN, c.sdl));
    ASSERT_TRUE(down);
    EXPECT_EQ(down->type, Type::KeyDown);
    EXPECT_EQ(down->key, c.key);
    // The repeat is dropped without disturbing the key's state, since the key-up that follows must
    // still come through.
    EXPECT_FALSE(input.Translate(KeyEvent(SDL_KEYDOWN, c.sdl, 1)));
    auto up = input.Translate(KeyEvent(SDL_KEYUP, c.sdl));
    ASSERT_TRUE(up);
    EXPECT_EQ(up->type, Type::KeyUp);
  }
  // A key outside the table and an event that is no input at all both give an empty result.
  EXPECT_FALSE(input.Translate(KeyEvent(SDL_KEYDOWN, SDLK_F5)));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_FALSE(input.Translate(quit));
}

}  // namespace
