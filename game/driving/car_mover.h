#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/math/math.h"
#include "game/driving/level_data_check.h"

namespace engine {
class Rigidbody;
}

namespace game {

class RoadPathCreator;

/// The cargo car: every physics step it heads for the next road point at the speed the machine
/// writes into it, and takes the following point once within 0.15 units. It faces away from its
/// target (its forward axis points back along the road); the visual root turns the model round.
class CarMover : public engine::Component {
 public:
  /// "_roadCreator": the road to follow.
  static void DeclareFields(engine::data::FieldBuilder<CarMover>& f);

  /// Looks up the car's rigid body.
  void Awake() override;
  /// Records the starting velocity for the acceleration measure.
  void Start() override;
  /// Follows the road, turns the car and measures its acceleration.
  void FixedUpdate() override;
  /// Writes the name of whatever the car touched to the log.
  void OnCollisionEnter(const engine::Collision& collision) override;

  /// The driving speed in units per second.
  float Speed() const { return _speed; }
  /// Sets the driving speed; the machine calls it whenever its own speed changes. Still stored
  /// after Stop or DTP, though the car no longer moves by itself.
  void SetSpeed(float amount) { _speed = amount; }
  /// Zeroes the velocity and stops following the road, for good.
  void Stop();
  /// The crash reaction: once per car, a heavy haptic, gravity on, every lock off, an upward
  /// impulse of 10 and no more following. Every call writes "dtpCalled pre IF" to the log.
  void DTP();

  /// The car's forward acceleration in its own frame (units per second squared, smoothed over
  /// about 0.1 s); half of it is the visual root's pitch in degrees.
  static float ZAcceleration() { return _zAcceleration; }
  /// The car's sideways acceleration in its own frame, like ZAcceleration; half of it is the
  /// visual root's roll in degrees.
  static float XAcceleration() { return _xAcceleration; }

  /// Index of the current target point in the road's points.
  int CurrentIdx() const { return _currentIdx; }
  /// True until Stop or DTP.
  bool NeedToMove() const { return _needToMove; }
  /// True once DTP has run its effects.
  bool WasDTP() const { return _wasDTP; }

 private:
  void MoveToTargetPoint(const engine::Vec3& point);
  void MeasureAcceleration();

  static inline float _zAcceleration = 0.0f;
  static inline float _xAcceleration = 0.0f;

  engine::Ref<RoadPathCreator> _roadCreator;
  int _currentIdx = 0;
  float _speed = 0.0f;
  engine::Vec3 _currentPoinTarget{0.0f};
  engine::Ref<engine::Rigidbody> _rb;
  float _distanceCarToTargetPoint = 0.0f;
  float _threshold = 0.15f;
  bool _wasDTP = false;
  bool _needToMove = true;
  float _lastVelicityX = 0.0f;
  float _lastVelicityZ = 0.0f;
  bool _hasLastVelocity = false;
  LevelDataCheck _check;
};

}  // namespace game
