#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_builder_fwd.h"

namespace game {

class GroundHitCheker;

/// Drops the car once nothing lies below it: stops its mover, frees the body under gravity and
/// pushes it on over the edge. The car's fall alone does not fail the level.
class CarGroundOutsideController : public engine::Component {
 public:
  /// No fields.
  static void DeclareFields(engine::data::FieldBuilder<CarGroundOutsideController>&);

  /// Adds the ground test to the car.
  void Awake() override;
  /// Tests the ground and reacts to a fall, once.
  void Update() override;
  /// True once the car was found off the ground.
  bool Losing() const { return _losing; }

 private:
  void CarFalls();

  engine::Ref<GroundHitCheker> _groundChecker;
  bool _losing = false;
};

}  // namespace game
