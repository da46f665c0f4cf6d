#include "game/level_objects/audio_manager.h"

#include "game/driving/road_creator_mover.h"
#include "game/flow/api/sound_cues.h"
#include "game/toolkit/enum_helpers.h"

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

// Frames between two look-ups of the machine while there is none (the start menu, a level that
// is loading): finding it walks every object.
constexpr int kLookUpInterval = 15;
// The hum's pitch is written to the trace each time it has moved this far.
constexpr float kTracedPitchStep = 0.05f;

double Rounded(float value) { return std::round(static_cast<double>(value) * 1000.0) / 1000.0; }

}  // namespace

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
  // The game's cues (crash, loss, win, pick-up, ...) play through this manager's named sounds.
  SoundCues::SetPlayer([self = engine::Ref<AudioManager>(this)](const char* name) {
    if (AudioManager* manager = self.Get()) manager->OnCue(name);
  });
  engine::Engine::Current().DontDestroyOnLoad(&GetSceneObject());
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

void AudioManager::Update() {
  if (!_isInstance) return;
  RoadCreatorMover* machine = _machine.Get();
  if (machine == nullptr && --_framesToLookUp <= 0) {
    _framesToLookUp = kLookUpInterval;
    machine = engine::Engine::Current().FindObjectOfType<RoadCreatorMover>();
    _machine = machine;
    // A new machine (the next level, a restart) drives afresh.
    if (machine != nullptr) _humCut = false;
  }
  // With no machine (the start menu, between levels) the hum is left alone once it is stopped.
  if (machine == nullptr && !_humFollowsMachine) return;
  _humFollowsMachine = machine != nullptr;
  float share = 0.0f;
  // A paused game holds the machine where it is; so the hum stops until the game goes on.
  if (machine != nullptr && !_humCut && engine::Time::TimeScale() > 0.0f) {
    const float cruise = machine->CruiseSpeed();
    share = cruise > 0.0f ? machine->ForwardSpeed() / cruise : 0.0f;
  }
  SetHumSpeed(share);
}

Sound* AudioManager::Find(const std::string& name) {
  for (Sound& sound : sounds) {
    if (sound.name == name) return &sound;
  }
  return nullptr;
}

void AudioManager::OnCue(const char* name) {
  if (SoundCues::EndsTheRun(name)) {
    _humCut = true;
    SetHumSpeed(0.0f);
  }
  Play(name);
}

float AudioManager::HumPitch(float speedShare) {
  const float share = std::clamp(std::isnan(speedShare) ? 0.0f : speedShare, 0.0f, 1.0f);
  return kHumLowPitch + (kHumHighPitch - kHumLowPitch) * share;
}

float AudioManager::HumVolume(float speedShare) {
  const float share = std::clamp(std::isnan(speedShare) ? 0.0f : speedShare, 0.0f, 1.0f);
  return kHumLowVolume + (1.0f - kHumLowVolume) * share;
}

void AudioManager::SetHumSpeed(float speedShare) {
  Sound* hum = Find(EnumName(Sounds::Hum));
  engine::AudioSource* source = hum != nullptr ? hum->source.Get() : nullptr;
  if (source == nullptr) return;
  if (!(speedShare > kHumRest)) {
    if (source->IsPlaying()) {
      source->Stop();
      _tracedHumPitch = -1.0f;
      engine::Trace::Record("hum", {{"playing", false}});
    }
    return;
  }
  source->pitch = HumPitch(speedShare) * hum->pitch;
  source->volume = HumVolume(speedShare) * hum->volume;
  if (!source->IsPlaying()) source->Play();
  if (std::fabs(source->pitch - _tracedHumPitch) >= kTracedPitchStep) {
    _tracedHumPitch = source->pitch;
    engine::Trace::Record("hum", {{"playing", true},
                                  {"pitch", Rounded(source->pitch)},
                                  {"volume", Rounded(source->volume)}});
  }
}

bool AudioManager::HumPlaying() const {
  for (const Sound& sound : sounds) {
    if (sound.name != EnumName(Sounds::Hum)) continue;
    const engine::AudioSource* source = sound.source.Get();
    return source != nullptr && source->IsPlaying();
  }
  return false;
}

void AudioManager::Play(const std::string& name) {
  if (Sound* sound = Find(name)) {
    if (engine::AudioSource* source = sound->source.Get()) source->Play();
  }
}

void AudioManager::Play(Sounds sound) { Play(EnumName(sound)); }

}  // namespace game
