#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_builder_fwd.h"

namespace engine::ui {
class TextLabel;
}

namespace game {

/// A plain label of the start menu that shows the stored level.
class StartMenuUI : public engine::Component {
 public:
  /// Binds the fields scene files may set.
  static void DeclareFields(engine::data::FieldBuilder<StartMenuUI>& f);
  /// UpdateLevelText().
  void Start() override;
  /// Writes the stored level into the label.
  void UpdateLevelText();

 private:
  engine::Ref<engine::ui::TextLabel> _levelText;
};

}  // namespace game
