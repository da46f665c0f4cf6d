/*
 * Runs each playback on two tracks: a playhead computed from the engine's clock, and OpenAL
 * sources borrowed from AudioSystem when there is a device. Play sets the playhead first and then
 * goes as far towards real output as it can; IsPlaying consults the playhead alone.
 * SyncWithOutput, called every frame, carries changed settings into both tracks and returns
 * finished one-shots. The scene-file side is here as well: field declarations and the codec that
 * turns a clip name into a clip through the system's cache.
 */
#include "engine/audio/audio_source.h"

#include "engine/audio/audio_system.h"
#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/data/component_registry.h"
#include "engine/data/field_codec.h"

#include <nlohmann/json.hpp>

#include <AL/al.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The lower bound keeps the playhead moving forward: a pitch of 0 or below becomes 0.01.
float ClampPitch(float pitch) { return std::clamp(pitch, 0.01f, 10.0f); }
float ClampVolume(float volume) { return std::clamp(volume, 0.0f, 1.0f); }

void TraceSound(const AudioClip& clip) {
  if (!Trace::Enabled()) return;
  Trace::Fields fields = Trace::Fields::object();
  fields["clip"] = clip.Name();
  Trace::Record("sound", fields);
}

}  // namespace

// The playback members keep their defaults. Copied source ids would have two components releasing
// the same OpenAL source.
AudioSource::AudioSource(const AudioSource& other)
    : Component(other),
      clip(other.clip),
      volume(other.volume),
      pitch(other.pitch),
      loop(other.loop),
      playOnAwake(other.playOnAwake) {}

AudioSource::~AudioSource() {
  // OnDestroy has given the sources back already when the engine removed us; this covers a
  // component that never ran its destroy call.
  if (HoldsSources()) {
    if (AudioSystem* system = AudioSystem::Current()) ReleaseOutput(*system);
  }
}

void AudioSource::OnEnable() {
  if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
  _playing = false;
  if (AudioSystem* system = AudioSystem::Current()) ReleaseOutput(*system);
}

void AudioSource::OnDestroy() {
  _playing = false;
  if (AudioSystem* system = AudioSystem::Current()) ReleaseOutput(*system);
}

// Clears the ids after releasing them, so the calls from OnDisable, OnDestroy and the destructor
// may follow one another without a double release.
void AudioSource::ReleaseOutput(AudioSystem& system) {
  if (_source != 0) system.ReleaseSource(_source);
  for (uint32_t oneShot : _oneShots) system.ReleaseSource(oneShot);
  _source = 0;
  _oneShots.clear();
  _playing = false;
}

void AudioSource::Play() {
  if (!clip) {
    Log::Error("[audio] '" + GetSceneObject().Path() + "': Play with no clip");
    return;
  }
  if (!IsActiveAndEnabled()) {
    Log::Error("[audio] '" + GetSceneObject().Path() + "': Play on a source that is not running");
    return;
  }
  // Traced before any look at the output, so the trace is the same with and without a device.
  TraceSound(*clip);
  _playing = true;
  // A reference of its own: assigning another clip during play does not change the length the
  // playhead is measured against.
  _clipPlaying = clip;
  _startedAt = Time::UnscaledTimeSinceStart();
  _playedBefore = 0.0;
  _pitchPlaying = ClampPitch(pitch);
  _loopPlaying = loop;

  AudioSystem* system = AudioSystem::Current();
  if (system == nullptr) return;
  // Tracked before the device check, because a silent source also needs SyncWithOutput to follow
  // changes of pitch and loop.
  system->Track(*this);
  if (!system->HasDevice()) return;
  uint32_t buffer = system->BufferFor(clip);
  if (buffer == 0) return;
  if (_source == 0) _source = system->AcquireSource(*this);
  if (_source == 0) return;
  ALuint id = _source;
  // OpenAL refuses a new buffer on a source that is playing, and a second Play reuses the same
  // source.
  alSourceStop(id);
  alSourcei(id, AL_BUFFER, static_cast<ALint>(buffer));
  ApplySettings(_source, ClampVolume(volume), loop);
  _gainApplied = ClampVolume(volume);
  _loopApplied = loop;
  alSourcePlay(id);
}

// Releases nothing: stopped one-shots are returned by the next SyncWithOutput, while the main
// source is kept for another Play.
void AudioSource::Stop() {
  _playing = false;
  if (_source != 0) alSourceStop(_source);
  for (uint32_t oneShot : _oneShots) alSourceStop(oneShot);
}

// Passes of the clip played so far, which may exceed 1. A 2 s clip at pitch 2 is at 0.5 * 2 / 2 =
// 0.5 after half a second.
double AudioSource::PlayedFraction() const {
  if (!_clipPlaying) return 0.0;
  double length = _clipPlaying->Length();
  if (length <= 0.0) return 1.0;
  double elapsed = Time::UnscaledTimeSinceStart() - _startedAt;
  return _playedBefore + elapsed * _pitchPlaying / length;
}

// _playing stays true when a clip runs out; the end shows only in the fraction reaching 1.
bool AudioSource::IsPlaying() const {
  if (!_playing) return false;
  return _loopPlaying || PlayedFraction() < 1.0;
}

void AudioSource::PlayOneShot(const AudioClipPtr& oneShot, float volumeScale) {
  if (!oneShot) {
    Log::Error("[audio] '" + GetSceneObject().Path() + "': PlayOneShot with no clip");
    return;
  }
  if (!IsActiveAndEnabled()) {
    Log::Error("[audio] '" + GetSceneObject().Path() +
               "': PlayOneShot on a source that is not running");
    return;
  }
  TraceSound(*oneShot);
  AudioSystem* system = AudioSystem::Current();
  if (system == nullptr || !system->HasDevice()) return;
  uint32_t buffer = system->BufferFor(oneShot);
  if (buffer == 0) return;
  uint32_t source = system->AcquireSource(*this);
  if (source == 0) return;
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  // The scale has no upper limit: volume 0.5 with a scale of 3 gives a gain of 1.5.
  ApplySettings(source, ClampVolume(volume) * std::max(0.0f, volumeScale), false);
  alSourcePlay(source);
  // AcquireSource has tracked this component, so SyncWithOutput will come by to free the source.
  _oneShots.push_back(source);
}

void AudioSource::ApplySettings(uint32_t source, float gain, bool looping) {
  alSourcef(source, AL_GAIN, gain);
  alSourcef(source, AL_PITCH, ClampPitch(pitch));
  alSourcei(source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
}

void AudioSource::SyncWithOutput() {
  // Keep the engine-clock playhead right when the pitch or the loop flag change mid-play.
  if (_playing && (ClampPitch(pitch) != _pitchPlaying || loop != _loopPlaying)) {
    // Measured at the old pitch before that is replaced. A 4 s clip changed from pitch 1 to 2
    // after 1 s restarts the count at 0.25 and has 0.75 * 4 / 2 = 1.5 s left.
    double fraction = PlayedFraction();
    // While looping the fraction counts whole passes; 2.3 becomes 0.3, so the current pass plays
    // out instead of ending at once.
    if (_loopPlaying && !loop) fraction = std::fmod(fraction, 1.0);
    _playedBefore = fraction;
    _startedAt = Time::UnscaledTimeSinceStart();
    _pitchPlaying = ClampPitch(pitch);
    _loopPlaying = loop;
  }
  AudioSystem* system = AudioSystem::Current();
  if (system == nullptr) return;
  if (_source != 0) {
    float gain = ClampVolume(volume);
    if (gain != _gainApplied || loop != _loopApplied) {
      ApplySettings(_source, gain, loop);
      _gainApplied = gain;
      _loopApplied = loop;
    } else {
      alSourcef(_source, AL_PITCH, ClampPitch(pitch));
    }
  }
  // Finished one-shots give their voice back.
  size_t kept = 0;
  for (uint32_t oneShot : _oneShots) {
    // The preset value makes a failed query count as finished.
    ALint state = AL_STOPPED;
    alGetSourcei(oneShot, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED) {
      // Compacts in place; kept never passes the element being read.
      _oneShots[kept++] = oneShot;
    } else {
      system->ReleaseSource(oneShot);
    }
  }
  _oneShots.resize(kept);
}

void RegisterAudioComponents() { data::RegisterComponent<AudioSource>("AudioSource"); }

void AudioSource::DeclareFields(data::FieldBuilder<AudioSource>& f) {
  f.Field("clip", &AudioSource::clip)
      .Field("volume", &AudioSource::volume)
      .Field("pitch", &AudioSource::pitch)
      .Field("loop", &AudioSource::loop)
      .Field("playOnAwake", &AudioSource::playOnAwake);
}

}  // namespace engine

namespace engine::data {

bool FieldCodec<AudioClipPtr>::Read(const Json& v, AudioClipPtr& out, ReadContext& ctx) {
  // Null is accepted even without an audio system; only a named clip needs one.
  if (v.is_null()) {
    out.reset();
    return true;
  }
  if (!v.is_string()) {
    return ctx.Fail("expected the name of a clip, found " + detail::JsonTypeName(v));
  }
  AudioSystem* system = AudioSystem::Current();
  if (system == nullptr) {
    return ctx.Fail("clip '" + v.get<std::string>() +
                    "' needs the audio system (engine::audio::Install)");
  }
  Result<AudioClipPtr> loaded = system->Clips().Load(v.get<std::string>());
  if (!loaded) return ctx.Fail(loaded.Error());
  out = loaded.Value();
  return true;
}

}  // namespace engine::data
