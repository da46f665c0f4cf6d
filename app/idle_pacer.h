#pragma once

namespace app {

/// Decides how often the window draws. While game time stands still (the pause panel, a menu
/// reached from it) and nobody has touched anything for a moment, the picture cannot change but
/// for the developer overlay's figures, so the loop draws a few frames a second instead of every
/// display refresh. Any input, or anything else marked as activity, brings the full rate back at
/// once, so button presses and sliding panels stay smooth.
class IdlePacer {
 public:
  /// Seconds without activity after which a still game counts as idle.
  static constexpr double kQuietSeconds = 1.0;
  /// Frames per second while idle.
  static constexpr int kIdleFrameRate = 4;

  /// Marks something that may change the picture (input, a panel opened from outside a frame).
  void OnActivity(double now) { _lastActivity = now; }
  /// True when the loop may draw at the idle rate: game time is stopped (timeScale 0), nothing
  /// else keeps the run busy (a screenshot or scripted input due), and the last activity is at
  /// least kQuietSeconds old.
  bool Idle(double now, float timeScale, bool busy) const {
    return timeScale == 0.0f && !busy && now - _lastActivity >= kQuietSeconds;
  }
  /// Seconds between frames: the target frame rate's period, or the idle one.
  static double Period(bool idle, int targetFrameRate) {
    const int rate = idle ? kIdleFrameRate : (targetFrameRate < 1 ? 1 : targetFrameRate);
    return 1.0 / rate;
  }

 private:
  double _lastActivity = 0.0;
};

}  // namespace app
