/*
 * Flips the stored sound and haptics settings and shows them on two labels. The state lives in
 * GameSettings: a toggle writes the inverse of what it reads, then both labels are rewritten from
 * there. Nothing here watches for changes made elsewhere, so those need their own call to
 * UpdateTexts.
 */
#include "game/ui/settings_switches.h"

#include "engine/base/log.h"
#include "engine/data/field_codec.h"
#include "engine/ui/text_label.h"
#include "game/ui/game_settings.h"

#include <string>

namespace game {

void SettingsSwitches::DeclareFields(engine::data::FieldBuilder<SettingsSwitches>& f) {
  f.Field("_soundText", &SettingsSwitches::_soundText)
      .Field("_hapticsText", &SettingsSwitches::_hapticsText);
}

void SettingsSwitches::Start() {
  GameSettings::Apply();
  UpdateTexts();
}

void SettingsSwitches::ToggleSound() {
  GameSettings::SetSoundOn(!GameSettings::SoundOn());
  UpdateTexts();
}

void SettingsSwitches::ToggleHaptics() {
  GameSettings::SetHapticsOn(!GameSettings::HapticsOn());
  UpdateTexts();
}

void SettingsSwitches::UpdateTexts() {
  // A missing label is logged and skipped, so the other one is still written.
  const auto show = [this](engine::ui::TextLabel* label, const char* what, bool on) {
    if (label == nullptr) {
      engine::Log::Error("[ui] SettingsSwitches on '" + GetSceneObject().Path() +
                         "': no label for " + what);
      return;
    }
    // "SOUND: ON" reads as the switch's state; the tap flips it.
    label->SetText(std::string(what) + (on ? ": ON" : ": OFF"));
  };
  show(_soundText.Get(), "SOUND", GameSettings::SoundOn());
  show(_hapticsText.Get(), "HAPTICS", GameSettings::HapticsOn());
}

}  // namespace game
