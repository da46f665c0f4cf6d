#pragma once

#include <SDL.h>

#include <functional>

namespace app {

/// The windowed frame loop's clock: real seconds between frames, paused while the window is
/// minimised or hidden or the app is in the background (a window that only lost focus keeps
/// running; the game opens its pause panel then). On return the clock restarts, so the first frame
/// after a pause gets a normal delta and no burst of catch-up physics steps follows.
class FrameTimer {
 public:
  /// now returns seconds on a steady clock.
  explicit FrameTimer(std::function<double()> now);
  /// A timer on SDL's performance counter.
  static FrameTimer FromSdl();

  /// Follows minimise, hide and background events; other events (focus among them) are ignored.
  void OnEvent(const SDL_Event& event);
  /// Whether frames should stop.
  bool Paused() const { return _paused; }
  /// Pauses or resumes directly; resuming restarts the clock.
  void SetPaused(bool paused);
  /// Seconds since the previous call, or since the last restart.
  double NextDelta();
  /// Seconds now, on the timer's clock.
  double Now() const { return _now(); }

 private:
  std::function<double()> _now;
  double _last = 0.0;
  bool _paused = false;
};

}  // namespace app
