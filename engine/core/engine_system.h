#pragma once

namespace engine {

/// A service the frame loop drives at fixed points (physics, tweens, rendering). Systems are
/// called in the order they were added.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  /// Once per physics step, after the physics-step calls and the routines waiting for a step:
  /// the physics engine's own step, then its trigger and contact events.
  virtual void PhysicsStep(float /*fixedDeltaTime*/) {}
  /// Once per frame, after the routines of the frame and before the late per-frame calls.
  virtual void AfterRoutines(float /*deltaTime*/, float /*unscaledDeltaTime*/) {}
  /// Once per frame: draws the scene.
  virtual void Render() {}
  /// Once per frame, after the immediate-mode overlay calls: finishes the frame on screen.
  virtual void AfterOverlay() {}
  /// Once per frame, after deferred destroys and unloads.
  virtual void EndOfFrame() {}
};

}  // namespace engine
