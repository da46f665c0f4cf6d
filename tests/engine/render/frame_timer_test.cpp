/*
 * Drives a frame timer with a hand-moved clock: each timer reads the local `now` by reference, so
 * a test sets the time, feeds in SDL events and checks the next delta exactly, without sleeping.
 */
#include <gtest/gtest.h>

#include "app/frame_timer.h"

namespace {

SDL_Event WindowEvent(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// The app's lifecycle events are told apart by `type` alone, where window events need the second
// code in `window.event`.
SDL_Event AppEvent(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  return e;
}

TEST(FrameTimer, APauseIsLeftOutOfTheNextFramesDelta) {
  struct Case {
    const char* what;
    SDL_Event away;
    SDL_Event back;
  };
  const Case cases[] = {
      {"minimise", WindowEvent(SDL_WINDOWEVENT_MINIMIZED), WindowEvent(SDL_WINDOWEVENT_RESTORED)},
      {"hidden", WindowEvent(SDL_WINDOWEVENT_HIDDEN), WindowEvent(SDL_WINDOWEVENT_SHOWN)},
      {"background", AppEvent(SDL_APP_DIDENTERBACKGROUND), AppEvent(SDL_APP_DIDENTERFOREGROUND)},
      {"about to go", AppEvent(SDL_APP_WILLENTERBACKGROUND), AppEvent(SDL_APP_DIDENTERFOREGROUND)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double now = 10.0;
    app::FrameTimer timer([&] { return now; });
    now += 0.016;
    EXPECT_DOUBLE_EQ(timer.NextDelta(), 0.016);
    EXPECT_FALSE(timer.Paused());
    // These 4 ms before the pause are dropped too: measuring restarts at the resume, so the next
    // delta is 0.017, not 0.021 or 30.021.
    now += 0.004;
    timer.OnEvent(c.away);
    EXPECT_TRUE(timer.Paused());
    now += 30.0;  // half a minute away
    timer.OnEvent(c.back);
    EXPECT_FALSE(timer.Paused());
    now += 0.017;
    EXPECT_NEAR(timer.NextDelta(), 0.017, 1e-9) << "the time away is not owed to the game";
    now += 0.016;
    EXPECT_NEAR(timer.NextDelta(), 0.016, 1e-9);
  }
}

TEST(FrameTimer, OtherEventsAndRepeatedResumesChangeNothing) {
  double now = 0.0;
  app::FrameTimer timer([&] { return now; });
  now = 0.5;
  // A restart here would move the start of the frame to 0.5 and make the delta checked below 0
  // instead of 0.5.
  timer.OnEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));  // not paused: no restart
  // Losing focus keeps the clock going: the game pauses itself through its pause panel.
  timer.OnEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  timer.OnEvent(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED));
  timer.OnEvent(AppEvent(SDL_KEYDOWN));
  EXPECT_FALSE(timer.Paused());
  EXPECT_DOUBLE_EQ(timer.NextDelta(), 0.5);
  // A clock that steps back never gives a negative delta.
  now = 0.4;
  EXPECT_DOUBLE_EQ(timer.NextDelta(), 0.0);
}

}  // namespace
