#include "app/frame_timer.h"

namespace app {

// _now is declared before _last, so it is already initialised when the first reading is taken.
FrameTimer::FrameTimer(std::function<double()> now) : _now(std::move(now)), _last(_now()) {}

FrameTimer FrameTimer::FromSdl() {
  const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  return FrameTimer(
      [frequency] { return static_cast<double>(SDL_GetPerformanceCounter()) / frequency; });
}

void FrameTimer::SetPaused(bool paused) {
  // Only the change from paused to running moves _last. A repeated resume, such as focus gained
  // just after shown, would otherwise drop time from the running frame.
  if (_paused && !paused) _last = _now();
  _paused = paused;
}

void FrameTimer::OnEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      SetPaused(true);
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      SetPaused(false);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        // Focus alone does not stop the clock: a window behind another one is still seen, and
        // the game pauses itself through its pause panel instead.
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          SetPaused(true);
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          SetPaused(false);
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

double FrameTimer::NextDelta() {
  double now = _now();
  double delta = now - _last;
  _last = now;
  // A clock that stands still or steps back gives 0, never a negative delta.
  return delta > 0.0 ? delta : 0.0;
}

}  // namespace app
