/*
 * Drives and steers the machine. Start launches a routine that raises _forwardSpeed and copies it
 * to the car; FixedUpdate turns that speed into velocity along the facing, and Update turns the
 * facing after the drag, both only while the static _needToMove is true. Finish closes this gate
 * and lets its own routine drive the body until the speed runs out, whereas Stop halts the body at
 * once.
 */
#include "game/driving/road_creator_mover.h"

#include "engine/base/log.h"
#include "engine/core/input.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/data/field_codec.h"
#include "engine/physics/rigidbody.h"
#include "engine/tween/tween.h"
#include "game/driving/brush_roller_rotator.h"
#include "game/driving/camera_controller.h"
#include "game/driving/car_mover.h"
#include "game/driving/road_path_creator.h"
#include "game/driving/steering_model.h"

#include <algorithm>

namespace game {

void RoadCreatorMover::Awake() {
  _rb = GetComponent<engine::Rigidbody>();
  // The gate is static, so a false left behind by an earlier machine would keep this one standing.
  _needToMove = true;
  if (!_rb) {
    engine::Log::Error("[driving] RoadCreatorMover on '" + GetSceneObject().Path() +
                       "': missing component Rigidbody");
  }
}

void RoadCreatorMover::Start() { StartRoutine(DelayBeforeMoveForwardAtStartGame()); }

engine::Routine RoadCreatorMover::DelayBeforeMoveForwardAtStartGame() {
  co_await engine::WaitForSeconds(SteeringModel::kStartDelay);
  // Not capped: the last frame's step may carry the speed a little above the cruise. A finish
  // during the start-up works against this ramp until the machine is at rest; from then on the
  // ramp must not pick the speed up again, or the car would drive off on its own.
  while (_forwardSpeed < _forwardSpeedHelper && !_restAfterFinish) {
    // From rest to a cruise of 5 this takes about 5 / 1.35 = 3.7 s.
    _forwardSpeed = SteeringModel::SpeedUp(_forwardSpeed, engine::Time::DeltaTime());
    SetCarSpeed(_forwardSpeed);
    co_await engine::WaitForFrame();
  }
}

void RoadCreatorMover::FixedUpdate() {
  if (_needToMove) {
    MoveForwardAlways();
  }
}

void RoadCreatorMover::SetCarSpeed(float speed) {
  if (_check.Present(_carMover, *this, "RoadCreatorMover", "_carMover")) {
    _carMover->SetSpeed(speed);
  }
}

void RoadCreatorMover::MoveForwardAlways() {
  if (!_rb) {
    return;
  }
  // Replaces the whole velocity, including whatever gravity added since the last call.
  _rb->SetVelocity(GetTransform().Forward() * _forwardSpeed);
}

void RoadCreatorMover::Update() {
  if (!_needToMove) {
    return;
  }
  if (engine::Input::GetPointerDown()) {
    _xCenterOfTouch = engine::Input::PointerPosition().x;
    _startAngle = engine::math::WrapAngle360(GetTransform().EulerAngles().y);
    // The wrapped yaw has no negative values, but the target is clamped to -90..90, so a heading
    // to the left must become negative: 300 turns into -60.
    if (_startAngle > 100.0f) {
      _startAngle -= 360.0f;
    }
  }
  if (engine::Input::GetPointer()) {
    TurnYAxis();
  }
}

void RoadCreatorMover::TurnYAxis() {
  const float width = static_cast<float>(engine::Screen::Width());
  const float dx = engine::Input::PointerPosition().x - _xCenterOfTouch;
  // The limit is about the world's forward direction, not about the heading at the press.
  const float angle = SteeringModel::TargetHeading(_startAngle, dx, width);
  const engine::Quat target = engine::math::Euler(0.0f, angle, 0.0f);
  const float k = SteeringModel::HeadingEase(engine::Time::DeltaTime());
  engine::Transform& transform = GetTransform();
  // The target has no pitch or roll, so any tilt eases out along with the turn. A frame of 0.02 s
  // covers 0.08 of the remaining way.
  transform.SetRotation(engine::math::Slerp(transform.Rotation(), target, k));
}

void RoadCreatorMover::Finish() {
  _needToMove = false;
  CameraController::StopFollow();
  StartRoutine(FinishDeccreaseSpeed());
}

engine::Routine RoadCreatorMover::FinishDeccreaseSpeed() {
  while (_forwardSpeed > 0.0f) {
    _forwardSpeed -= SteeringModel::kDeceleration * engine::Time::DeltaTime();
    SetCarSpeed(_forwardSpeed);
    // The closed gate keeps FixedUpdate from driving, so the routine sets the velocity itself.
    // While the start-up ramp still runs, the speed falls by only 2 - 1.35 = 0.65 per second.
    MoveForwardAlways();
    co_await engine::WaitForFrame();
  }
  // The last step can end below zero, so the stored speed is brought back to exactly zero.
  _forwardSpeed = 0.0f;
  _restAfterFinish = true;
  SetCarSpeed(0.0f);
  if (RoadPathCreator* road = GetComponent<RoadPathCreator>()) {
    road->StopRender();
  }
  engine::Tween::MoveAxis(GetTransform(), 1, 10.0f, 1.0f);
}

void RoadCreatorMover::Stop() {
  // _forwardSpeed keeps its value here; the closed gate is what stops the next physics step from
  // driving on.
  _needToMove = false;
  if (_rb) {
    _rb->SetVelocity(engine::Vec3(0.0f));
  }
  if (_check.Present(_rollerRotator, *this, "RoadCreatorMover", "_rollerRotator")) {
    _rollerRotator->Stop();
  }
}

void RoadCreatorMover::DeclareFields(engine::data::FieldBuilder<RoadCreatorMover>& f) {
  f.Field("_forwardSpeedHelper", &RoadCreatorMover::_forwardSpeedHelper)
      .Field("_carMover", &RoadCreatorMover::_carMover)
      .Field("_rollerRotator", &RoadCreatorMover::_rollerRotator);
}

}  // namespace game
