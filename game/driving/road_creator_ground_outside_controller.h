#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/data/field_builder_fwd.h"

namespace game {

class GroundHitCheker;

/// Drops the machine once nothing lies below it while the level runs: stops it, frees its body
/// under gravity with a push forward, stops the camera and the road, and fails the level 1 s later.
class RoadCreatorGroundOutsideController : public engine::Component {
 public:
  /// No fields.
  static void DeclareFields(engine::data::FieldBuilder<RoadCreatorGroundOutsideController>&);

  /// Adds the ground test to the machine.
  void Awake() override;
  /// Tests the ground while the level runs and reacts to a fall, once.
  void Update() override;
  /// True once the machine was found off the ground.
  bool Losing() const { return _losing; }

 private:
  engine::Routine LoseAfterFall();

  bool _losing = false;
  engine::Ref<GroundHitCheker> _groundChecker;
};

}  // namespace game
