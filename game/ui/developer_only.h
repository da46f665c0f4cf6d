#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"

namespace game {

/// Marks a developer tool of the interface (the HUD's level-stepping buttons): in the player
/// profile its object is switched off when created, so a player never sees or taps it; in the
/// developer profile it changes nothing.
class DeveloperOnly : public engine::Component {
 public:
  /// Binds the fields scene files may set (none).
  static void DeclareFields(engine::data::FieldBuilder<DeveloperOnly>&);
  /// Deactivates the object outside the developer profile.
  void Awake() override;
};

}  // namespace game
