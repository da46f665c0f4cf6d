#pragma once

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_clip_cache.h"
#include "engine/core/engine_system.h"
#include "engine/core/object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Engine;
class AudioSource;

/// Start-up settings of the sound output.
struct AudioSettings {
  /// Where sound goes.
  enum class Output {
    /// The default sound device (or deviceName); without one the game runs muted.
    Device,
    /// OpenAL's loopback device: nothing plays, samples are rendered on request (tests, tools).
    Loopback,
    /// No output at all: every call works, nothing is heard.
    None,
  };
  Output output = Output::Device;
  /// The OpenAL device to open; empty for the system's default.
  std::string deviceName;
  /// Frames per second of the loopback device.
  int loopbackSampleRate = 44100;
  /// Folder the clips are loaded from; empty for "audio" in the assets folder of the engine's
  /// scene files (else the one data::FindAssetsDir finds).
  std::string clipFolder;
  /// The global mute setting at start.
  bool muted = false;
  /// The master volume at start, 0 to 1.
  float volume = 1.0f;
};

/// The engine's sound output over OpenAL Soft: opens the device, owns the clip cache, the OpenAL
/// buffers of the clips played and the sources of the audio source components. With no sound
/// device it logs one line and runs muted; every call keeps working. Main thread only (the
/// early open of the default device runs on a thread of its own).
class AudioSystem : public EngineSystem {
 public:
  /// Opens the output the settings ask for.
  explicit AudioSystem(const AudioSettings& settings = {});
  /// Gives back every source still out, then frees the buffers and closes the device.
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  /// The system of the current engine, or nullptr when there is no engine or no audio system.
  static AudioSystem* Current();
  /// Starts opening the default sound device and a context on it on a thread of its own, so
  /// that it overlaps other start-up work (the window), and then decodes the clips of
  /// clipFolder. The next system that opens the default device takes both instead of opening
  /// and decoding its own (the clips only if its folder is the same); DropEarlyDevice closes a
  /// device no system took.
  static void OpenDefaultDeviceEarly(const std::string& clipFolder = "");
  /// Waits for and closes a device opened early that no system took.
  static void DropEarlyDevice();

  /// True when a device (real or loopback) is open and sound can be made.
  bool HasDevice() const { return _context != nullptr; }
  /// True for the loopback output.
  bool IsLoopback() const { return _loopback && HasDevice(); }
  /// The global mute setting: while muted, sources keep playing silently.
  void SetMuted(bool muted);
  /// The global mute setting.
  bool IsMuted() const { return _muted; }
  /// The master volume, clamped to 0..1.
  void SetVolume(float volume);
  /// The master volume.
  float Volume() const { return _volume; }

  /// The clip cache that scene files and the game load clips through.
  AudioClipCache& Clips() { return _clips; }

  /// Renders frames of interleaved stereo float samples from the loopback device; empty when
  /// the output is not the loopback device.
  std::vector<float> RenderLoopbackSamples(int frames);
  /// Frames per second of the open device, 0 without one.
  int SampleRate() const { return _sampleRate; }

  /// Keeps the playing sources in step with their components once a frame.
  void AfterRoutines(float deltaTime, float unscaledDeltaTime) override;

  // For AudioSource: OpenAL sources and buffers. A source id of 0 means none (muted).
  /// A new OpenAL source for owner, or 0 when there is no device or none is left.
  uint32_t AcquireSource(AudioSource& owner);
  /// Has owner's SyncWithOutput called every frame while it plays or holds sources.
  void Track(AudioSource& owner);
  /// Stops and deletes a source from AcquireSource.
  void ReleaseSource(uint32_t source);
  /// The OpenAL buffer holding clip, made on first use; 0 without a device.
  uint32_t BufferFor(const AudioClipPtr& clip);
  /// Number of OpenAL sources handed out and not yet released.
  size_t LiveSourceCount() const { return _liveSources; }

 private:
  void OpenDevice(const AudioSettings& settings);
  void OpenLoopback(const AudioSettings& settings);
  void ApplyListenerGain();
  bool CheckError(const char* what);

  void* _device = nullptr;
  void* _context = nullptr;
  bool _loopback = false;
  void* _renderSamples = nullptr;
  int _sampleRate = 0;
  bool _muted = false;
  float _volume = 1.0f;
  bool _sourcesExhausted = false;
  size_t _liveSources = 0;
  AudioClipCache _clips;
  std::unordered_map<const AudioClip*, std::pair<AudioClipPtr, uint32_t>> _buffers;
  std::vector<Ref<AudioSource>> _tracked;
};

namespace audio {
/// Adds an AudioSystem with settings to engine and registers the audio components for scene
/// files. Returns the system.
AudioSystem& Install(Engine& engine, const AudioSettings& settings = {});
}  // namespace audio

}  // namespace engine
