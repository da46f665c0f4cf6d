/*
 * Rolls the brush in step with the machine's speed, by way of the time one full turn takes.
 */
#include "game/driving/brush_roller_rotator.h"

#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/data/field_codec.h"
#include "game/driving/road_creator_mover.h"

namespace game {

float BrushRollerRotator::CalculateTimeOfOneTurnOver() const {
  const float speed = _roadCreatorMover->ForwardSpeed();
  // Zero stands for "not turning" and guards the division; Update skips the rotation on it.
  return speed == 0.0f ? 0.0f : _circumference / speed;
}

void BrushRollerRotator::Update() {
  if (!_needToRotate ||
      !_check.Present(_roadCreatorMover, *this, "BrushRollerRotator", "_roadCreatorMover")) {
    return;
  }
  const float turnTime = CalculateTimeOfOneTurnOver();
  if (turnTime != 0.0f) {
    // At 3.5185838 units per second a turn takes 0.5 s, so a 0.02 s frame adds 14.4 degrees.
    GetTransform().Rotate(engine::math::Right, 360.0f * engine::Time::DeltaTime() / turnTime,
                          false);
  }
}

void BrushRollerRotator::DeclareFields(engine::data::FieldBuilder<BrushRollerRotator>& f) {
  f.Field("_roadCreatorMover", &BrushRollerRotator::_roadCreatorMover);
}

}  // namespace game
