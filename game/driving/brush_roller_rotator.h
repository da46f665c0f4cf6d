#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_builder_fwd.h"
#include "game/driving/level_data_check.h"

namespace game {

class RoadCreatorMover;

/// The machine's brush roller: turns about its local x axis once per 1.7592919 units the machine
/// travels, until stopped.
class BrushRollerRotator : public engine::Component {
 public:
  /// "_roadCreatorMover": the machine whose speed drives the roller.
  static void DeclareFields(engine::data::FieldBuilder<BrushRollerRotator>& f);

  /// Turns by the distance the machine covered in this frame.
  void Update() override;
  /// Stops the roller for good.
  void Stop() { _needToRotate = false; }

 private:
  float CalculateTimeOfOneTurnOver() const;

  static constexpr float _circumference = 1.7592919f;
  engine::Ref<RoadCreatorMover> _roadCreatorMover;
  bool _needToRotate = true;
  LevelDataCheck _check;
};

}  // namespace game
