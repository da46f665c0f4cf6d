#pragma once

#include "game/level_objects/pick_upable.h"

#include "engine/data/field_builder_fwd.h"

namespace game {

/// A collectible diamond: whatever enters its trigger picks it up, with an effect where it stood
/// and a light haptic impulse; then it is gone. Changes no counter.
class Diamond : public PickUpable {
 public:
  /// Scene-file fields: _vfx.
  static void DeclareFields(engine::data::FieldBuilder<Diamond>& f);

  /// Picks the diamond up, once; any collider counts, whatever its layer or tag.
  void OnTriggerEnter(engine::Collider& other) override;

  /// The template of the pick-up effect.
  engine::Ref<engine::SceneObject> _vfx;

 private:
  bool _pickedUp = false;
};

}  // namespace game
