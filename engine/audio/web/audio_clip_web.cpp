// The browser's sound decoding: WAV read here and Ogg Vorbis through stb_vorbis (one header from
// Debian's stb), instead of libsndfile and its codec libraries, which have no web build here. The
// clips come out the same: 16-bit PCM at the file's own rate.
#include "engine/audio/audio_clip.h"

#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb_vorbis.h>
// stb_vorbis leaves a few one-letter macros defined.
#undef C
#undef L
#undef R

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace engine {

namespace {

uint32_t ReadLittle32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// libsndfile quietly shortens a WAV whose data chunk runs past the end of the file, so a cut-off
// download would play as a shorter sound. Walk the chunks and report such a file instead.
std::string CheckWavComplete(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return "";
  }
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    uint64_t size = ReadLittle32(bytes.data() + at + 4);
    if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      uint64_t available = bytes.size() - (at + 8);
      if (size > available) {
        return "the file is truncated: its data chunk declares " + std::to_string(size) +
               " bytes but only " + std::to_string(available) + " are there";
      }
      return "";
    }
    at += 8 + size + (size & 1);
  }
  return "the file is truncated: it has no complete data chunk";
}

// An Ogg stream ends with a page flagged as its last; a file cut short lacks it, and libsndfile
// would play what remains without a word.
std::string CheckOggComplete(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 27 || std::memcmp(bytes.data(), "OggS", 4) != 0) return "";
  size_t at = 0;
  bool sawLast = false;
  while (at + 27 <= bytes.size()) {
    if (std::memcmp(bytes.data() + at, "OggS", 4) != 0) {
      return "the file is damaged: no Ogg page at byte " + std::to_string(at);
    }
    size_t segments = bytes[at + 26];
    if (at + 27 + segments > bytes.size()) break;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += bytes[at + 27 + i];
    size_t next = at + 27 + segments + body;
    if (next > bytes.size()) break;
    sawLast = (bytes[at + 5] & 0x04) != 0;
    at = next;
  }
  if (at != bytes.size() || !sawLast) {
    return "the file is truncated: its Ogg stream stops at byte " + std::to_string(at) +
           " without its last page";
  }
  return "";
}

uint16_t ReadLittle16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The samples of a complete WAV file (checked by CheckWavComplete): integer PCM of 8 to 32 bits
// or 32-bit float, turned into 16-bit samples.
std::string DecodeWav(const std::vector<uint8_t>& bytes, int& rate, int& channels,
                      std::vector<int16_t>& samples) {
  size_t at = 12;
  int format = 0;
  int bits = 0;
  bool haveFormat = false;
  while (at + 8 <= bytes.size()) {
    const uint8_t* chunk = bytes.data() + at;
    size_t size = ReadLittle32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && at + 8 + size <= bytes.size()) {
      format = ReadLittle16(chunk + 8);
      channels = ReadLittle16(chunk + 10);
      rate = static_cast<int>(ReadLittle32(chunk + 12));
      bits = ReadLittle16(chunk + 22);
      // WAVE_FORMAT_EXTENSIBLE keeps the real format in its sub-format's first two bytes.
      if (format == 0xfffe && size >= 26) format = ReadLittle16(chunk + 32);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return "the data chunk comes before the format chunk";
      if (channels < 1) return "it declares no channels";
      const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
      const bool floats = format == 3 && bits == 32;
      if (!pcm && !floats) {
        return "format " + std::to_string(format) + " with " + std::to_string(bits) +
               "-bit samples is not supported (expected PCM or 32-bit float)";
      }
      const size_t width = static_cast<size_t>(bits / 8);
      const size_t count = size / width;
      if (count / static_cast<size_t>(channels) > static_cast<size_t>(AudioClip::kMaxFrames)) {
        return "longer than the " + std::to_string(AudioClip::kMaxFrames) + " frames allowed";
      }
      samples.resize(count - count % static_cast<size_t>(channels));
      const uint8_t* p = chunk + 8;
      for (size_t i = 0; i < samples.size(); ++i, p += width) {
        int32_t value = 0;
        if (floats) {
          float f = 0.0f;
          std::memcpy(&f, p, 4);
          value = static_cast<int32_t>(std::clamp(f, -1.0f, 1.0f) * 32767.0f);
        } else if (bits == 8) {
          value = (static_cast<int32_t>(p[0]) - 128) << 8;
        } else if (bits == 16) {
          value = static_cast<int16_t>(ReadLittle16(p));
        } else if (bits == 24) {
          value = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 |
                                       static_cast<uint32_t>(p[1]) << 16 |
                                       static_cast<uint32_t>(p[2]) << 24) >>
                  16;
        } else {
          value = static_cast<int32_t>(ReadLittle32(p)) >> 16;
        }
        samples[i] = static_cast<int16_t>(value);
      }
      return "";
    }
    at += 8 + size + (size & 1);
  }
  return "it has no data chunk";
}

}  // namespace

AudioClip::AudioClip(std::string name, int sampleRate, int channels, std::vector<int16_t> samples)
    : _name(std::move(name)),
      _sampleRate(sampleRate),
      _channels(channels),
      _samples(std::move(samples)) {}

Result<AudioClipPtr> AudioClip::FromSamples(std::string name, int sampleRate, int channels,
                                            std::vector<int16_t> samples) {
  using R = Result<AudioClipPtr>;
  if (channels != 1 && channels != 2) {
    return R::Failure("clip '" + name + "': " + std::to_string(channels) +
                      " channels; only mono and stereo are supported");
  }
  if (sampleRate <= 0 || sampleRate > 384000) {
    return R::Failure("clip '" + name + "': sample rate " + std::to_string(sampleRate) +
                      " is out of range");
  }
  if (samples.empty() || samples.size() % static_cast<size_t>(channels) != 0) {
    return R::Failure("clip '" + name + "': " + std::to_string(samples.size()) +
                      " samples do not make whole frames of " + std::to_string(channels) +
                      " channels");
  }
  return AudioClipPtr(new AudioClip(std::move(name), sampleRate, channels, std::move(samples)));
}

Result<AudioClipPtr> AudioClip::Decode(std::string name, const std::vector<uint8_t>& bytes,
                                       const std::string& label) {
  using R = Result<AudioClipPtr>;
  if (bytes.empty()) return R::Failure("cannot decode " + label + ": the file is empty");
  std::string incomplete = CheckWavComplete(bytes);
  if (incomplete.empty()) incomplete = CheckOggComplete(bytes);
  if (!incomplete.empty()) return R::Failure("cannot decode " + label + ": " + incomplete);

  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
      std::memcmp(bytes.data() + 8, "WAVE", 4) == 0) {
    std::string problem = DecodeWav(bytes, rate, channels, samples);
    if (!problem.empty()) return R::Failure("cannot decode " + label + ": " + problem);
  } else if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) {
    short* decoded = nullptr;
    int frames = stb_vorbis_decode_memory(bytes.data(), static_cast<int>(bytes.size()), &channels,
                                          &rate, &decoded);
    if (frames < 0 || decoded == nullptr) {
      std::free(decoded);
      return R::Failure("cannot decode " + label + ": not a readable Ogg Vorbis stream");
    }
    if (frames > kMaxFrames) {
      std::free(decoded);
      return R::Failure("cannot decode " + label + ": " + std::to_string(frames) +
                        " frames is longer than the " + std::to_string(kMaxFrames) + " allowed");
    }
    samples.assign(decoded, decoded + static_cast<size_t>(frames) * static_cast<size_t>(channels));
    std::free(decoded);
  } else {
    return R::Failure("cannot decode " + label + ": not a WAV or OGG Vorbis file");
  }
  if (channels != 1 && channels != 2) {
    return R::Failure("cannot decode " + label + ": " + std::to_string(channels) +
                      " channels; only mono and stereo are supported");
  }
  if (rate <= 0 || rate > 384000) {
    return R::Failure("cannot decode " + label + ": sample rate " + std::to_string(rate) +
                      " is out of range");
  }
  if (samples.empty()) return R::Failure("cannot decode " + label + ": it holds no samples");
  return FromSamples(std::move(name), rate, channels, std::move(samples));
}

Result<AudioClipPtr> AudioClip::LoadFile(std::string name, const std::string& path) {
  using R = Result<AudioClipPtr>;
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return R::Failure("cannot open sound file " + path + ": " + ec.message());
  if (size > kMaxFileBytes) {
    return R::Failure("sound file " + path + " is " + std::to_string(size) +
                      " bytes, more than the " + std::to_string(kMaxFileBytes) + " allowed");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return R::Failure("cannot open sound file " + path);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (static_cast<uintmax_t>(in.gcount()) != size) {
    return R::Failure("cannot read sound file " + path + ": it changed while being read");
  }
  return Decode(std::move(name), bytes, path);
}

}  // namespace engine
