#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/data/field_codec.h"
#include "game/driving/level_data_check.h"

namespace engine {
class Rigidbody;
}

namespace game {

class CarMover;
class BrushRollerRotator;

/// The road-laying machine the player steers: after 1.5 s it speeds up to its cruise and drives
/// along its facing; a sideways drag turns it within 90 degrees of the world's forward direction
/// (the figures are those of SteeringModel).
/// It writes its speed into the car, so the car follows the road at the same pace.
class RoadCreatorMover : public engine::Component {
 public:
  /// "_forwardSpeedHelper" (cruise), "_carMover" and "_rollerRotator".
  static void DeclareFields(engine::data::FieldBuilder<RoadCreatorMover>& f);

  /// Looks up the rigid body and opens the move gate.
  void Awake() override;
  /// Begins the start-up routine.
  void Start() override;
  /// Steers while the gate is open.
  void Update() override;
  /// Drives forward while the gate is open.
  void FixedUpdate() override;

  /// The shared gate of steering and forward drive; true at start and for every new machine.
  static bool NeedToMove() { return _needToMove; }
  /// Opens or closes the gate.
  static void SetNeedToMove(bool value) { _needToMove = value; }

  /// The current forward speed in units per second.
  float ForwardSpeed() const { return _forwardSpeed; }
  /// The cruise the start-up speeds up to ("_forwardSpeedHelper").
  float CruiseSpeed() const { return _forwardSpeedHelper; }
  /// Stops steering and driving, slows to rest, ends the road and lifts off to height 10.
  void Finish();
  /// Stops at once: gate closed, velocity zero, roller stopped.
  void Stop();

  /// The heading at the press that began the current drag, in (−260, 100].
  float StartAngle() const { return _startAngle; }

 private:
  engine::Routine DelayBeforeMoveForwardAtStartGame();
  engine::Routine FinishDeccreaseSpeed();
  void TurnYAxis();
  void MoveForwardAlways();
  void SetCarSpeed(float speed);

  static inline bool _needToMove = true;

  float _forwardSpeedHelper = 5.0f;
  engine::Ref<CarMover> _carMover;
  engine::Ref<BrushRollerRotator> _rollerRotator;
  float _forwardSpeed = 0.0f;
  engine::Ref<engine::Rigidbody> _rb;
  float _xCenterOfTouch = 0.0f;
  float _startAngle = 0.0f;
  bool _restAfterFinish = false;
  LevelDataCheck _check;
};

}  // namespace game
