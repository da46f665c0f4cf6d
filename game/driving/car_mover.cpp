#include "game/driving/car_mover.h"

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/data/field_codec.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/haptics.h"
#include "game/driving/road_path_creator.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {
// Time constant of the acceleration smoothing, in seconds.
constexpr float kAccelerationSmoothing = 0.1f;
// Largest acceleration taken from one step, in units per second squared.
constexpr float kMaxAcceleration = 30.0f;
}  // namespace

void CarMover::Awake() {
  _rb = GetComponent<engine::Rigidbody>();
  if (!_rb) {
    engine::Log::Error("[driving] CarMover on '" + GetSceneObject().Path() +
                       "': missing component Rigidbody");
  }
}

void CarMover::Start() {
  // A new car starts from rest as far as the tilt is concerned.
  _zAcceleration = 0.0f;
  _xAcceleration = 0.0f;
  if (engine::Rigidbody* rb = _rb.Get()) {
    const engine::Vec3 v = rb->Velocity();
    _lastVelicityX = v.x;
    _lastVelicityZ = v.z;
    _hasLastVelocity = true;
  }
}

void CarMover::FixedUpdate() {
  MeasureAcceleration();
  if (!_rb || !_check.Present(_roadCreator, *this, "CarMover", "_roadCreator")) {
    return;
  }
  const std::vector<engine::Vec3>& points = _roadCreator->Points();
  if (points.empty() || !_needToMove) {
    return;
  }
  if (_currentIdx > static_cast<int>(points.size()) - 1) {
    return;
  }
  _currentPoinTarget = points[static_cast<size_t>(_currentIdx)];
  engine::Transform& transform = GetTransform();
  _distanceCarToTargetPoint = glm::distance(_currentPoinTarget, transform.Position());
  MoveToTargetPoint(_currentPoinTarget);
  if (_distanceCarToTargetPoint <= _threshold) {
    ++_currentIdx;
  }
  const engine::Vec3 back = _currentPoinTarget - transform.Position();
  if (glm::length(back) > 1e-6f) {
    // The car faces away from its target: its forward axis points back along the road.
    const engine::Quat look = engine::math::LookRotation(-glm::normalize(back), engine::math::Up);
    const float k = std::min(1.0f, 15.0f * engine::Time::DeltaTime());
    transform.SetRotation(engine::math::Lerp(transform.Rotation(), look, k));
  }
}

void CarMover::MoveToTargetPoint(const engine::Vec3& point) {
  if (!_needToMove) {
    return;
  }
  const engine::Vec3 toTarget = point - GetTransform().Position();
  const float length = glm::length(toTarget);
  const engine::Vec3 direction = length > 1e-6f ? toTarget / length : engine::Vec3(0.0f);
  _rb->SetVelocity(direction * _speed);
}

void CarMover::MeasureAcceleration() {
  engine::Rigidbody* rb = _rb.Get();
  const float dt = engine::Time::DeltaTime();
  if (rb == nullptr || dt <= 0.0f) {
    return;
  }
  const engine::Vec3 v = rb->Velocity();
  if (!_hasLastVelocity) {
    _lastVelicityX = v.x;
    _lastVelicityZ = v.z;
    _hasLastVelocity = true;
    return;
  }
  // The change of the horizontal velocity over the step, seen in the car's own frame.
  const engine::Vec3 worldAcceleration((v.x - _lastVelicityX) / dt, 0.0f,
                                       (v.z - _lastVelicityZ) / dt);
  engine::Vec3 local = GetTransform().InverseTransformDirection(worldAcceleration);
  // A teleport or a sudden stop would read as a huge jolt for one step; the tilt and the cage
  // stack only need the driving range.
  local = glm::clamp(local, engine::Vec3(-kMaxAcceleration), engine::Vec3(kMaxAcceleration));
  _lastVelicityX = v.x;
  _lastVelicityZ = v.z;
  const float k = 1.0f - std::exp(-dt / kAccelerationSmoothing);
  _zAcceleration += (local.z - _zAcceleration) * k;
  _xAcceleration += (local.x - _xAcceleration) * k;
}

void CarMover::Stop() {
  if (_rb) {
    _rb->SetVelocity(engine::Vec3(0.0f));
  }
  _needToMove = false;
}

void CarMover::DTP() {
  engine::Log::Info("dtpCalled pre IF");
  if (_wasDTP) {
    return;
  }
  _wasDTP = true;
  engine::Haptics::Heavy();
  _needToMove = false;
  if (!_rb) {
    return;
  }
  _rb->SetUseGravity(true);
  _rb->SetConstraints(engine::RigidbodyConstraints::None);
  _rb->AddForce(engine::math::Up * 10.0f, engine::ForceMode::Impulse);
}

void CarMover::OnCollisionEnter(const engine::Collision& collision) {
  if (const engine::SceneObject* other = collision.sceneObject.Get()) {
    engine::Log::Info(other->Name());
  }
}

void CarMover::DeclareFields(engine::data::FieldBuilder<CarMover>& f) {
  f.Field("_roadCreator", &CarMover::_roadCreator);
}

}  // namespace game
