#include "game/level_objects/audio_manager.h"

#include "engine/data/component_registry.h"
#include "engine/data/field_codec.h"
#include "game/flow/api/sound_cues.h"
#include "game/toolkit/enum_helpers.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace game {

void AudioManager::Awake() {
  AudioManager* existing = _instance.Get();
  if (existing != nullptr && existing != this) {
    // The first manager lives for the whole run; a later one (the next load of "Main") removes
    // itself before making any source, so the theme never starts twice.
    engine::Destroy(&GetSceneObject());
    return;
  }
  _instance = this;
  _isInstance = true;
  // The game's cues (crash, loss, win, pick-up) play through this manager's named sounds.
  SoundCues::SetPlayer([self = engine::Ref<AudioManager>(this)](const char* name) {
    if (AudioManager* manager = self.Get()) manager->Play(name);
  });
  engine::DontDestroyOnLoad(&GetSceneObject());
  for (Sound& sound : sounds) {
    auto* source = GetSceneObject().AddComponent<engine::AudioSource>();
    sound.source = source;
    source->clip = sound.clip;
    source->volume = sound.volume;
    source->pitch = sound.pitch;
    source->loop = sound.loop;
  }
}

void AudioManager::Start() {
  if (!_isInstance) return;
  Play(Sounds::Theme);
}

void AudioManager::Play(const std::string& name) {
  for (Sound& sound : sounds) {
    if (sound.name != name) continue;
    if (engine::AudioSource* source = sound.source.Get()) source->Play();
    return;
  }
}

void AudioManager::Play(Sounds sound) { Play(EnumName(sound)); }

void AudioManager::DeclareFields(engine::data::FieldBuilder<AudioManager>& f) {
  f.Field("sounds", &AudioManager::sounds);
}

}  // namespace game
