#pragma once

#include "engine/audio/audio_clip.h"

#include <cstdint>
#include <string>
#include <vector>

namespace audio_test {

/// A sine wave of frequency Hz and amplitude (0..1 of full scale) as a mono or stereo clip; in
/// stereo only the channels in channelMask (bit 0 left, bit 1 right) carry it.
engine::AudioClipPtr SineClip(const std::string& name, double frequency, double seconds,
                              int sampleRate = 44100, int channels = 1, double amplitude = 0.5,
                              int channelMask = 3);

/// Interleaved 16-bit samples of a sine, as SineClip makes them.
std::vector<int16_t> SineSamples(double frequency, double seconds, int sampleRate, int channels,
                                 double amplitude, int channelMask = 3);

/// Encodes samples with libsndfile in format (SF_FORMAT_WAV | SF_FORMAT_PCM_16, ...) and returns
/// the bytes of the file.
std::vector<uint8_t> Encode(const std::vector<int16_t>& samples, int sampleRate, int channels,
                            int format);

/// Writes bytes to path.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

/// A fresh folder under the test temp folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return _path; }
  /// path/name
  std::string File(const std::string& name) const { return _path + "/" + name; }

 private:
  std::string _path;
};

/// Root mean square of one channel (0 left, 1 right) of interleaved stereo samples.
double Rms(const std::vector<float>& stereo, int channel);
/// Largest absolute sample of one channel.
double Peak(const std::vector<float>& stereo, int channel);
/// Number of sign changes of one channel, ignoring samples within threshold of zero.
int ZeroCrossings(const std::vector<float>& stereo, int channel, float threshold = 1e-3f);

}  // namespace audio_test
