#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_codec.h"

#include <string>

namespace engine::ui {
class TextLabel;
}

namespace game {

/// The start menu's label of the diamonds the player has gathered over every won level (the
/// total kept in the data file). Left empty when the total cannot be read.
class StartMenuGold : public engine::Component {
 public:
  /// Binds the fields scene files may set: "_goldText".
  static void DeclareFields(engine::data::FieldBuilder<StartMenuGold>& f);
  /// Writes the total.
  void Start() override;
  /// Reads the total again and writes it.
  void UpdateGoldText();

  /// The label's text for a total: "DIAMONDS 12".
  static std::string Text(int total);

 private:
  engine::Ref<engine::ui::TextLabel> _goldText;
};

}  // namespace game
