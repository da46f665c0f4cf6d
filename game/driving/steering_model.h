#pragma once

#include <algorithm>

namespace game {

/// How the road-laying machine answers a drag and how it gathers speed: the one place of these
/// figures, read by the machine itself and by everything that predicts it (the autopilot's
/// planner, the level generator's route follower).
///
/// A press remembers the heading and the pointer's x; while held, the target heading is the
/// heading at the press plus kDegreesPerWidth x (drag / screen width), clamped to kAngleLimit
/// about the world's +z. Every frame the heading eases towards the target by HeadingEase(dt).
/// After kStartDelay seconds at rest the speed rises by kAcceleration per second to the cruise;
/// past the finish it falls by kDeceleration per second to rest.
struct SteeringModel {
  /// Seconds the machine stands at the start of a level.
  static constexpr float kStartDelay = 1.5f;
  /// Units per second squared, up to the cruise.
  static constexpr float kAcceleration = 1.35f;
  /// Units per second squared of the slow-down after the finish.
  static constexpr float kDeceleration = 2.0f;
  /// Degrees the heading may stand from the world's +z, either side.
  static constexpr float kAngleLimit = 90.0f;
  /// A drag of the screen's width over this spans the whole range of 2 x kAngleLimit.
  static constexpr float kDragWidthDivisor = 1.5f;
  /// Degrees the target turns for a drag over the whole width of the screen (270).
  static constexpr float kDegreesPerWidth = 2.0f * kAngleLimit * kDragWidthDivisor;
  /// The heading's ease towards its target, per second.
  static constexpr float kHeadingEase = 4.0f;

  /// The target heading in degrees for a drag of dx pixels on a screen width pixels wide, from a
  /// press at the heading startAngle; clamped to kAngleLimit about +z.
  static float TargetHeading(float startAngle, float dx, float width) {
    const float left = startAngle - kAngleLimit;
    const float right = startAngle + kAngleLimit;
    const float dragScale = width / kDragWidthDivisor;
    const float t = (dx + dragScale * 0.5f) / dragScale;
    const float angle = left + (right - left) * t;
    return std::clamp(angle, -kAngleLimit, kAngleLimit);
  }
  /// The share of the way to the target heading that one frame of dt seconds covers.
  static float HeadingEase(float dt) { return std::min(1.0f, kHeadingEase * dt); }
  /// The speed after dt seconds of speeding up from speed (not capped at the cruise).
  static float SpeedUp(float speed, float dt) { return speed + kAcceleration * dt; }
};

}  // namespace game
