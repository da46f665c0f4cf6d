/*
 * Makes sine tones, encodes them as sound files and measures rendered output. SineSamples supplies
 * the samples for in-memory clips and for Encode, whose bytes a test can store with WriteFile. The
 * measuring functions expect interleaved stereo and take channel 0 for left or 1 for right.
 */
#include "audio_test_support.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace audio_test {

namespace fs = std::filesystem;

// Amplitude is a fraction of full scale and must not exceed 1, or the values leave the int16_t
// range. Mono ignores channelMask; otherwise bit c switches channel c on, and the other channels
// are filled with zeros.
std::vector<int16_t> SineSamples(double frequency, double seconds, int sampleRate, int channels,
                                 double amplitude, int channelMask) {
  const double kPi = 3.14159265358979323846;
  size_t frames = static_cast<size_t>(std::lround(seconds * sampleRate));
  std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    double value = amplitude * 32767.0 * std::sin(2.0 * kPi * frequency * i / sampleRate);
    for (int c = 0; c < channels; ++c) {
      bool on = channels == 1 || (channelMask & (1 << c)) != 0;
      samples[i * channels + c] = on ? static_cast<int16_t>(std::lround(value)) : 0;
    }
  }
  return samples;
}

engine::AudioClipPtr SineClip(const std::string& name, double frequency, double seconds,
                              int sampleRate, int channels, double amplitude, int channelMask) {
  auto clip = engine::AudioClip::FromSamples(
      name, sampleRate, channels,
      SineSamples(frequency, seconds, sampleRate, channels, amplitude, channelMask));
  // A failed clip marks the test as failed but does not end it, so the caller may receive null.
  EXPECT_TRUE(clip.Ok()) << clip.Error();
  return clip.Ok() ? clip.Value() : nullptr;
}

std::vector<uint8_t> Encode(const std::vector<int16_t>& samples, int sampleRate, int channels,
                            int format) {
  TempFolder folder;
  std::string path = folder.File("encoded");
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  // ASSERT needs a function returning void, so the early return is written out here.
  if (file == nullptr) return {};
  sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
  EXPECT_EQ(sf_writef_short(file, samples.data(), frames), frames);
  // Closing finishes the file, so it has to happen before the bytes are read back. The folder is
  // deleted on return, after they have been copied.
  sf_close(file);
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

TempFolder::TempFolder() {
  static std::atomic<int> counter{0};
  // The process id separates test processes running at once, and the counter separates folders
  // within one. Leftovers under a reused id are removed first.
  fs::path base = fs::path(testing::TempDir()) /
                  ("audio_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
  fs::remove_all(base);
  fs::create_directories(base);
  _path = base.string();
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(_path, ec);
}

// Steps by two to stay on one channel. A sine of amplitude 0.5 gives about 0.354, and an empty
// buffer gives 0.
double Rms(const std::vector<float>& stereo, int channel) {
  double sum = 0.0;
  size_t n = 0;
  for (size_t i = static_cast<size_t>(channel); i < stereo.size(); i += 2, ++n) {
    sum += static_cast<double>(stereo[i]) * stereo[i];
  }
  return n > 0 ? std::sqrt(sum / n) : 0.0;
}

double Peak(const std::vector<float>& stereo, int channel) {
  double peak = 0.0;
  for (size_t i = static_cast<size_t>(channel); i < stereo.size(); i += 2) {
    peak = std::max(peak, std::fabs(static_cast<double>(stereo[i])));
  }
  return peak;
}

int ZeroCrossings(const std::vector<float>& stereo, int channel, float threshold) {
  int crossings = 0;
  int lastSign = 0;
  for (size_t i = static_cast<size_t>(channel); i < stereo.size(); i += 2) {
    float v = stereo[i];
    // Samples within the threshold are skipped and leave lastSign alone, so 0.5, 0, -0.5 counts as
    // one crossing and faint noise around zero as none. The first loud sample just sets the sign.
    if (std::fabs(v) <= threshold) continue;
    int sign = v > 0 ? 1 : -1;
    if (lastSign != 0 && sign != lastSign) ++crossings;
    lastSign = sign;
  }
  return crossings;
}

}  // namespace audio_test
