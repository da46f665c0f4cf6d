/*
 * Both switches are read from the preferences store on every call and no copy is kept. A setter
 * therefore writes first and then calls Apply, which reads the stored values back.
 */
#include "game/ui/game_settings.h"

#include "engine/audio/audio_system.h"
#include "engine/platform/haptics.h"
#include "engine/platform/preferences.h"

namespace game {

bool GameSettings::SoundOn() { return engine::Preferences::Shared().GetInt(kSoundKey, 1) != 0; }

void GameSettings::SetSoundOn(bool on) {
  engine::Preferences::Shared().SetInt(kSoundKey, on ? 1 : 0);
  Apply();
}

bool GameSettings::HapticsOn() { return engine::Preferences::Shared().GetInt(kHapticsKey, 1) != 0; }

void GameSettings::SetHapticsOn(bool on) {
  engine::Preferences::Shared().SetInt(kHapticsKey, on ? 1 : 0);
  Apply();
}

void GameSettings::Apply() {
  // Without a current audio system, only haptics are updated.
  if (engine::AudioSystem* audio = engine::AudioSystem::Current()) audio->SetMuted(!SoundOn());
  engine::Haptics::SetEnabled(HapticsOn());
}

}  // namespace game
