#pragma once

#include "engine/core/component.h"
#include "engine/data/field_codec.h"

namespace game {

/// Gives every button of its own scene the click cue: a press that clicks a button is heard.
/// Buttons made later (copies) are not given it.
class ButtonSounds : public engine::Component {
 public:
  /// No fields.
  static void DeclareFields(engine::data::FieldBuilder<ButtonSounds>&) {}
  /// Adds the cue to the buttons of the scene.
  void Start() override;
};

}  // namespace game
