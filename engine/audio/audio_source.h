#pragma once

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_clip_field.h"
#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"

#include <cstdint>
#include <vector>

namespace engine {

class AudioSystem;

/// Plays a clip: a component with a volume, a pitch and a loop flag. Sounds are not placed in
/// space; every source is heard at its volume. The OpenAL source behind it is taken on the first
/// play and given back when the component is disabled or destroyed. Every play is written to the
/// trace (kind "sound", the clip's name). Without a sound device everything works the same,
/// silently. IsPlaying always follows the engine's clock, never the device's, so that a run
/// repeats exactly with or without sound.
class AudioSource : public Component {
 public:
  /// A source with no clip at volume 1 and pitch 1.
  AudioSource() = default;
  /// A copy keeps the settings, never the playback.
  AudioSource(const AudioSource& other);
  /// Gives back any OpenAL source still held.
  ~AudioSource() override;

  /// What Play plays; may be none.
  AudioClipPtr clip;
  /// 0 to 1; changes apply to a playing sound within the frame.
  float volume = 1.0f;
  /// Playback speed and pitch together, 0.01 to 10 (2 is an octave up at twice the speed).
  float pitch = 1.0f;
  /// Whether Play repeats the clip until Stop.
  bool loop = false;
  /// Whether the source starts playing when it is enabled.
  bool playOnAwake = false;

  /// Scene-file fields: clip (by name), volume, pitch, loop, playOnAwake.
  static void DeclareFields(data::FieldBuilder<AudioSource>& f);

  /// Plays clip from its start, restarting it if it plays already. Logs an error and does
  /// nothing without a clip, or while the component is not running.
  void Play();
  /// Stops the clip and every one-shot of this source.
  void Stop();
  /// True from Play until the clip has played through at the pitch (never ends while looping),
  /// measured in unscaled engine time, or until Stop.
  bool IsPlaying() const;
  /// Plays another clip once over whatever this source plays, at volume * volumeScale.
  void PlayOneShot(const AudioClipPtr& oneShot, float volumeScale = 1.0f);

  /// The OpenAL source of Play, 0 when it has none (muted, not played yet).
  uint32_t SourceId() const { return _source; }

  /// Called once a frame by the audio system: applies changed settings and frees finished
  /// one-shots.
  void SyncWithOutput();
  /// True while it holds OpenAL sources.
  bool HoldsSources() const { return _source != 0 || !_oneShots.empty(); }
  /// Stops and gives every OpenAL source back to system (which is going away, or disabled us).
  void ReleaseOutput(AudioSystem& system);

  /// Plays when playOnAwake is set and there is a clip.
  void OnEnable() override;
  /// Stops and gives the OpenAL sources back.
  void OnDisable() override;
  /// Stops and gives the OpenAL sources back.
  void OnDestroy() override;

 private:
  void ApplySettings(uint32_t source, float gain, bool looping);
  double PlayedFraction() const;

  uint32_t _source = 0;
  std::vector<uint32_t> _oneShots;
  // The engine-clock playhead: playback began at _startedAt (unscaled seconds), with _playedBefore
  // of the clip (as a fraction) already behind it at the pitch _pitchPlaying.
  bool _playing = false;
  double _startedAt = 0.0;
  double _playedBefore = 0.0;
  float _pitchPlaying = 1.0f;
  float _gainApplied = -1.0f;
  bool _loopApplied = false;
  bool _loopPlaying = false;
  AudioClipPtr _clipPlaying;
};

/// Registers the audio components (AudioSource) for scene files.
void RegisterAudioComponents();

}  // namespace engine
