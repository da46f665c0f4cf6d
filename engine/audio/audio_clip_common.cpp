// What a clip is, apart from how its file is decoded: audio_clip.cpp decodes with libsndfile,
// web/audio_clip_web.cpp with stb_vorbis and a WAV reader of its own.
#include "engine/audio/audio_clip.h"

#include <filesystem>
#include <fstream>

namespace engine {

// Checks nothing; callers validate first. frames is passed separately because a clip without
// samples has no other record of its length.
AudioClip::AudioClip(std::string name, int sampleRate, int channels, std::vector<int16_t> samples,
                     int64_t frames)
    : _name(std::move(name)),
      _sampleRate(sampleRate),
      _channels(channels),
      _samples(std::move(samples)),
      _frames(frames) {}

Result<AudioClipPtr> AudioClip::FromSamples(std::string name, int sampleRate, int channels,
                                            std::vector<int16_t> samples) {
  using R = Result<AudioClipPtr>;
  if (channels != 1 && channels != 2) {
    return R::Failure("clip '" + name + "': " + std::to_string(channels) +
                      " channels; only mono and stereo are supported");
  }
  // A rate of 0 would make Length() divide by zero.
  if (sampleRate <= 0 || sampleRate > 384000) {
    return R::Failure("clip '" + name + "': sample rate " + std::to_string(sampleRate) +
                      " is out of range");
  }
  // Empty input is refused too, since HasSamples() reads an empty vector as a clip of its length
  // alone.
  if (samples.empty() || samples.size() % static_cast<size_t>(channels) != 0) {
    return R::Failure("clip '" + name + "': " + std::to_string(samples.size()) +
                      " samples do not make whole frames of " + std::to_string(channels) +
                      " channels");
  }
  // Six samples in stereo are 3 frames, in mono 6.
  const int64_t frames = static_cast<int64_t>(samples.size()) / channels;
  // The constructor is private, which std::make_shared could not call, hence the plain new.
  return AudioClipPtr(
      new AudioClip(std::move(name), sampleRate, channels, std::move(samples), frames));
}

Result<AudioClipPtr> AudioClip::LoadFile(std::string name, const std::string& path, bool samples) {
  using R = Result<AudioClipPtr>;
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return R::Failure("cannot open sound file " + path + ": " + ec.message());
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (size > kMaxFileBytes) {
    return R::Failure("sound file " + path + " is " + std::to_string(size) +
                      " bytes, more than the " + std::to_string(kMaxFileBytes) + " allowed");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return R::Failure("cannot open sound file " + path);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  // A file that shrank after file_size gives fewer bytes than asked for; decoding the zero-filled
  // rest would blame the format instead.
  if (static_cast<uintmax_t>(in.gcount()) != size) {
    return R::Failure("cannot read sound file " + path + ": it changed while being read");
  }
  // The path goes in as the label, so that decoding errors name the file.
  return Decode(std::move(name), bytes, path, samples);
}

}  // namespace engine
