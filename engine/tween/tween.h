#pragma once

#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween_handle.h"

#include <functional>

namespace engine {

class Component;
class Engine;
class Transform;
class TweenSystem;

/// Starts tweens in the running engine's tween system. Every tween takes its start value when it
/// is made (or, with a delay, when the delay is over), so a new move on a target that is already
/// moving starts from where the target is now; the older tween keeps running unless killed, and
/// the newer one writes after it each frame.
/// Durations are float seconds; the ease is Ease::OutQuad unless set. A tween whose target is
/// destroyed is killed quietly. Without an installed TweenSystem the calls log an error and
/// return an inactive handle.
class Tween {
 public:
  /// Moves the world position to to.
  static TweenHandle MovePosition(Transform& target, const Vec3& to, float duration);
  /// Moves the local position to to.
  static TweenHandle MoveLocal(Transform& target, const Vec3& to, float duration);
  /// Moves one axis (0 x, 1 y, 2 z) of the world or local position to value; the other axes stay
  /// free for others to change meanwhile.
  static TweenHandle MoveAxis(Transform& target, int axis, float value, float duration,
                              bool local = false);
  /// Turns the world rotation to to, along the short way.
  static TweenHandle Rotate(Transform& target, const Quat& to, float duration);
  /// Turns the world rotation to Euler degrees.
  static TweenHandle Rotate(Transform& target, const Vec3& eulerDegrees, float duration);
  /// Scales the local scale to to.
  static TweenHandle Scale(Transform& target, const Vec3& to, float duration);
  /// Punches the local scale by punch and springs back: vibrato swings, each back-swing
  /// elasticity (0..1) times as strong as the forward one; ends exactly where it started.
  static TweenHandle PunchScale(Transform& target, const Vec3& punch, float duration,
                                int vibrato = 10, float elasticity = 1.0f);
  /// Runs a float from from to to, handing each value to set. The tween belongs to owner (may be
  /// none, then it lives until it ends or is killed).
  static TweenHandle Float(Ref<Component> owner, float from, float to, float duration,
                           std::function<void(float)> set);
  /// Moves a rectangle's anchored position (read with get, written with set) to to. The tween
  /// belongs to target, which the UI toolkit passes as its rectangle component.
  static TweenHandle AnchoredMove(Ref<Component> target, std::function<Vec2()> get,
                                  std::function<void(Vec2)> set, const Vec2& to, float duration);
  /// Shakes a rectangle's anchored position: about vibrato moves a second in random directions
  /// of length strength, each turning back by 180 degrees give or take randomness degrees,
  /// shrinking to nothing toward the end with fadeOut; ends exactly where it started. With
  /// snapping the written positions are whole pixels.
  static TweenHandle AnchoredShake(Ref<Component> target, std::function<Vec2()> get,
                                   std::function<void(Vec2)> set, float duration,
                                   float strength = 100.0f, int vibrato = 10,
                                   float randomness = 90.0f, bool snapping = false,
                                   bool fadeOut = true);
  /// Kills every tween of target quietly.
  static void KillTweensOf(const Component& target);
  /// Number of live tweens.
  static size_t ActiveCount();
};

namespace tween {
/// Adds the tween system to engine (once; a second call returns the first system).
TweenSystem& Install(Engine& engine);
}  // namespace tween

}  // namespace engine
