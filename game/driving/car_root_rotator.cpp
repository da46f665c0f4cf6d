/*
 * Leans the visible model with the car's acceleration while keeping it turned along the road.
 */
#include "game/driving/car_root_rotator.h"

#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/data/field_codec.h"
#include "game/driving/car_mover.h"

#include <algorithm>

namespace game {

void CarRootRotator::Update() {
  if (!_check.Present(_car, *this, "CarRootRotator", "_car")) {
    return;
  }
  const float heading = _car->EulerAngles().y;
  // CarMover limits each acceleration to 30 either way, so the tilt stays within 15 degrees per
  // axis.
  const engine::Quat target = engine::math::Euler(
      0.5f * CarMover::ZAcceleration(), heading + 180.0f, 0.5f * CarMover::XAcceleration());
  // Capped at 1 so that frames longer than 0.1 s land on the target instead of beyond it.
  const float k = std::min(1.0f, 10.0f * engine::Time::DeltaTime());
  engine::Transform& transform = GetTransform();
  transform.SetRotation(engine::math::Slerp(transform.Rotation(), target, k));
}

void CarRootRotator::DeclareFields(engine::data::FieldBuilder<CarRootRotator>& f) {
  f.Field("_car", &CarRootRotator::_car);
}

}  // namespace game
