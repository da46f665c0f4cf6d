#pragma once

#include "engine/base/result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

/// A decoded sound: 16-bit PCM, mono or stereo, at its own sample rate. Immutable once made and
/// shared between the sources that play it (`std::shared_ptr<const AudioClip>`). Where nothing
/// can be heard, a clip may hold its length alone, without the samples (see HasSamples).
class AudioClip {
 public:
  /// Largest clip accepted from a file, in sample frames (ten minutes at 48 kHz).
  static constexpr int64_t kMaxFrames = 48000LL * 600;
  /// Largest sound file read, in bytes.
  static constexpr uintmax_t kMaxFileBytes = 64u << 20;

  /// Makes a clip from interleaved samples; channels must be 1 or 2, sampleRate positive and the
  /// sample count a multiple of channels (otherwise a failure that says which).
  static Result<std::shared_ptr<const AudioClip>> FromSamples(std::string name, int sampleRate,
                                                              int channels,
                                                              std::vector<int16_t> samples);
  /// Decodes a WAV or OGG (Vorbis) file held in memory; label names the source in errors. The
  /// decoder is the platform's: libsndfile on the desktop (audio_clip.cpp), stb_vorbis in the
  /// browser (web/audio_clip_web.cpp).
  static Result<std::shared_ptr<const AudioClip>> Decode(std::string name,
                                                         const std::vector<uint8_t>& bytes,
                                                         const std::string& label,
                                                         bool samples = true);
  /// Reads and decodes a WAV or OGG file; errors name the file and the fault. Without samples
  /// only the header is read (rate, channels, length) and the file's structure checked: the
  /// clip of a run that has no sound output.
  static Result<std::shared_ptr<const AudioClip>> LoadFile(std::string name,
                                                           const std::string& path,
                                                           bool samples = true);

  /// The name the clip is known by (its file name without the extension).
  const std::string& Name() const { return _name; }
  /// Frames per second.
  int SampleRate() const { return _sampleRate; }
  /// 1 for mono, 2 for stereo.
  int Channels() const { return _channels; }
  /// Number of sample frames (samples per channel).
  int64_t Frames() const { return _frames; }
  /// Length in seconds at pitch 1.
  double Length() const { return static_cast<double>(Frames()) / _sampleRate; }
  /// Interleaved samples, Frames() * Channels() of them; empty for a clip of its length alone.
  const std::vector<int16_t>& Samples() const { return _samples; }
  /// False for a clip read without its samples.
  bool HasSamples() const { return !_samples.empty(); }

 private:
  AudioClip(std::string name, int sampleRate, int channels, std::vector<int16_t> samples,
            int64_t frames);

  std::string _name;
  int _sampleRate;
  int _channels;
  std::vector<int16_t> _samples;
  int64_t _frames;
};

/// The shared, immutable form in which clips are passed around.
using AudioClipPtr = std::shared_ptr<const AudioClip>;

}  // namespace engine
