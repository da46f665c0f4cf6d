#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_builder_fwd.h"

namespace engine::ui {
class TextLabel;
}

namespace game {

/// The sound and haptics switches of a menu (the start menu, the pause panel): two buttons that
/// flip the stored switches of GameSettings, each with a label that shows its state.
class SettingsSwitches : public engine::Component {
 public:
  /// Binds the fields scene files may set: "_soundText", "_hapticsText".
  static void DeclareFields(engine::data::FieldBuilder<SettingsSwitches>& f);
  /// Applies the stored switches and shows them.
  void Start() override;
  /// Sound button: flips the sound switch.
  void ToggleSound();
  /// Haptics button: flips the haptics switch.
  void ToggleHaptics();
  /// Writes both switches' states into their labels ("SOUND ON", "HAPTICS OFF", ...).
  void UpdateTexts();

 private:
  engine::Ref<engine::ui::TextLabel> _soundText;
  engine::Ref<engine::ui::TextLabel> _hapticsText;
};

}  // namespace game
