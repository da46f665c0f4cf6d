#pragma once

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_clip_field.h"
#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "engine/data/field_builder_fwd.h"

#include <string>

namespace game {

/// One configured sound of the AudioManager: a clip played under a name, with its volume, pitch
/// and loop flag.
struct Sound {
  /// The key by which the sound is played.
  std::string name;
  /// What is played; may be none.
  engine::AudioClipPtr clip;
  /// Whether the source repeats the clip.
  bool loop = false;
  /// Playback volume, 0 to 1.
  float volume = 1.0f;
  /// Playback pitch, 0.1 to 3.
  float pitch = 1.0f;
  /// The source made for this sound when the manager is created (not a scene-file field).
  engine::Ref<engine::AudioSource> source;

  /// Scene-file fields: name, clip, loop, volume, pitch.
  static void DeclareFields(engine::data::FieldBuilder<Sound>& f);
};

}  // namespace game
