#pragma once

#include <cstdint>

namespace engine {

/// The clock as the game sees it. Only the frame loop advances it; everything reads it here.
class Time {
 public:
  /// Scaled seconds of this frame; inside a physics-step call, the fixed step.
  static float DeltaTime();
  /// The fixed physics step in seconds (default 0.02).
  static float FixedDeltaTime();
  static void SetFixedDeltaTime(float seconds);
  /// Real seconds of this frame (after the 1/3 s cap), unaffected by the time scale.
  static float UnscaledDeltaTime();
  /// Scaled seconds since the start.
  static double TimeSinceStart();
  /// Unscaled seconds since the start.
  static double UnscaledTimeSinceStart();
  /// Scaled seconds since the last scene loaded alone.
  static double TimeSinceLevelLoad();
  /// 1 is normal, 0 stops scaled time, physics, routines and scaled tweens.
  static float TimeScale();
  static void SetTimeScale(float scale);
  /// Frames per second the window aims for where vsync does not set the pace.
  static int TargetFrameRate();
  static void SetTargetFrameRate(int fps);
  /// Number of the current frame, 1 for the first.
  static uint64_t FrameCount();
  /// True while physics-step calls run.
  static bool InFixedStep();
};

}  // namespace engine
