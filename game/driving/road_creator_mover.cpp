#include "game/driving/road_creator_mover.h"

#include "engine/core/input.h"
#include "engine/core/log.h"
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

#include <algorithm>

namespace game {

void RoadCreatorMover::Awake() {
  _rb = GetComponent<engine::Rigidbody>();
  _needToMove = true;
  if (!_rb) {
    engine::Log::Error("[driving] RoadCreatorMover on '" + GetSceneObject().Path() +
                       "': missing component Rigidbody");
  }
}

void RoadCreatorMover::Start() { StartRoutine(DelayBeforeMoveForwardAtStartGame()); }

engine::Routine RoadCreatorMover::DelayBeforeMoveForwardAtStartGame() {
  co_await engine::WaitForSeconds(1.5);
  // Not capped: the last frame's step may carry the speed a little above the cruise. A finish
  // during the start-up works against this ramp until the machine is at rest; from then on the
  // ramp must not pick the speed up again, or the car would drive off on its own.
  while (_forwardSpeed < _forwardSpeedHelper && !_restAfterFinish) {
    _forwardSpeed += 1.35f * engine::Time::DeltaTime();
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
  _rb->SetVelocity(GetTransform().Forward() * _forwardSpeed);
}

void RoadCreatorMover::Update() {
  if (!_needToMove) {
    return;
  }
  if (engine::Input::GetPointerDown()) {
    _xCenterOfTouch = engine::Input::PointerPosition().x;
    _startAngle = engine::math::WrapAngle360(GetTransform().EulerAngles().y);
    if (_startAngle > 100.0f) {
      _startAngle -= 360.0f;
    }
    _leftBorder = _startAngle - _angleBorder;
    _rigthBorder = _startAngle + _angleBorder;
  }
  if (engine::Input::GetPointer()) {
    TurnYAxis();
  }
}

void RoadCreatorMover::TurnYAxis() {
  const float width = static_cast<float>(engine::Screen::Width());
  const float dragScale = width / 1.5f;
  const float dx = engine::Input::PointerPosition().x - _xCenterOfTouch;
  const float t = (dx + dragScale * 0.5f) / dragScale;
  float angle = _leftBorder + (_rigthBorder - _leftBorder) * t;
  // The limit is about the world's forward direction, not about the heading at the press.
  angle = std::clamp(angle, -_angleBorder, _angleBorder);
  const engine::Quat target = engine::math::Euler(0.0f, angle, 0.0f);
  const float k = std::min(1.0f, 4.0f * engine::Time::DeltaTime());
  engine::Transform& transform = GetTransform();
  transform.SetRotation(engine::math::Slerp(transform.Rotation(), target, k));
}

void RoadCreatorMover::Finish() {
  _needToMove = false;
  CameraController::StopFollow();
  StartRoutine(FinishDeccreaseSpeed());
}

engine::Routine RoadCreatorMover::FinishDeccreaseSpeed() {
  while (_forwardSpeed > 0.0f) {
    _forwardSpeed -= 2.0f * engine::Time::DeltaTime();
    SetCarSpeed(_forwardSpeed);
    MoveForwardAlways();
    co_await engine::WaitForFrame();
  }
  _forwardSpeed = 0.0f;
  _restAfterFinish = true;
  SetCarSpeed(0.0f);
  if (RoadPathCreator* road = GetComponent<RoadPathCreator>()) {
    road->StopRender();
  }
  engine::Tween::MoveAxis(GetTransform(), 1, 10.0f, 1.0f);
}

void RoadCreatorMover::Stop() {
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
