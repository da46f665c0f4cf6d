#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_builder_fwd.h"
#include "game/driving/level_data_check.h"

namespace engine {
class Transform;
}

namespace game {

/// The car's visual root: turns the model to the car's heading plus 180 degrees and tilts it
/// by half of the car's forward (pitch) and sideways (roll) acceleration, smoothly per frame.
class CarRootRotator : public engine::Component {
 public:
  /// "_car": the car's scene object.
  static void DeclareFields(engine::data::FieldBuilder<CarRootRotator>& f);

  /// Turns towards the target rotation with factor 10 × frame time.
  void Update() override;

 private:
  engine::Ref<engine::Transform> _car;
  LevelDataCheck _check;
};

}  // namespace game
