#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/math/math.h"

namespace engine {
class Transform;
}

namespace game {

/// The tube of the finish: it drops from above onto the stopped car's trunk, sucks the cargo
/// still in the trunk up through itself one item after another, and then wins the level.
class FinishTube : public engine::Component {
 public:
  /// Height above the trunk where the tube starts and the items fly to.
  static constexpr float kDropHeight = 30.0f;
  /// Seconds of the tube's move onto the trunk.
  static constexpr float kDropDuration = 1.0f;
  /// Seconds of each item's flight to the target.
  static constexpr float kSuckDuration = 5.0f;
  /// Seconds of game time between two items.
  static constexpr float kItemInterval = 0.1f;

  /// Puts the tube above trunk and drops it on; the suck follows when the drop ends.
  void StartFinishTubeWork(engine::Transform& trunk);

  /// No fields.
  static void DeclareFields(engine::data::FieldBuilder<FinishTube>&);

 private:
  engine::Routine StartSuck(engine::Ref<engine::Transform> carTrunk);
  void LevelComplete();
};

}  // namespace game
