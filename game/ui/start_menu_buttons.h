#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_builder_fwd.h"

namespace engine::ui {
class TextLabel;
}

namespace game {

/// The start menu's button handlers: start the game and step or reset the stored level. The
/// label always shows the level read back after a write.
class StartMenuButtons : public engine::Component {
 public:
  /// Binds the fields scene files may set.
  static void DeclareFields(engine::data::FieldBuilder<StartMenuButtons>& f);
  /// Writes the stored level into the label, when there is one.
  void Start() override;
  /// Loads the main scene alone; it then loads the level of the stored level number.
  void LoadLevel();
  /// Stores 1 as the level; the highest level reached stays.
  void ResetProgress();
  /// Stores the level plus one.
  void IncreaseLevel();
  /// Stores the level minus one.
  void DecreaseLevel();

 private:
  void ShowLevel();
  engine::Ref<engine::ui::TextLabel> _levelText;
};

}  // namespace game
