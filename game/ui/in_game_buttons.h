#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"

namespace game {

/// Handlers that restart the game, step the stored level and go to the start menu.
class InGameButtons : public engine::Component {
 public:
  /// Binds the fields scene files may set (none).
  static void DeclareFields(engine::data::FieldBuilder<InGameButtons>&);
  /// Loads the active scene again by its name, alone; the main scene then loads the level of the
  /// stored level number.
  static void Restart();
  /// Loads the start-menu scene alone.
  static void LoadMainMenuScene();
  /// Stores the level plus one, forgets the current level, restarts.
  void NextLevel();
  /// Stores the level minus one, forgets the current level, restarts.
  void PreviousLevel();
};

}  // namespace game
