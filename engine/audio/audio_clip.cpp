#include "engine/audio/audio_clip.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace engine {

namespace {

// libsndfile reads the clip straight from memory through these callbacks.
struct MemoryReader {
  const std::vector<uint8_t>* bytes;
  sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user) {
  return static_cast<sf_count_t>(static_cast<MemoryReader*>(user)->bytes->size());
}

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
  auto* reader = static_cast<MemoryReader*>(user);
  sf_count_t size = static_cast<sf_count_t>(reader->bytes->size());
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? reader->position : size;
  reader->position = std::clamp<sf_count_t>(base + offset, 0, size);
  return reader->position;
}

sf_count_t MemoryRead(void* out, sf_count_t count, void* user) {
  auto* reader = static_cast<MemoryReader*>(user);
  sf_count_t size = static_cast<sf_count_t>(reader->bytes->size());
  sf_count_t n = std::clamp<sf_count_t>(size - reader->position, 0, count);
  if (n > 0) std::memcpy(out, reader->bytes->data() + reader->position, static_cast<size_t>(n));
  reader->position += n;
  return n;
}

sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t MemoryTell(void* user) { return static_cast<MemoryReader*>(user)->position; }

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

uint64_t ReadLittle64(const uint8_t* p) {
  return static_cast<uint64_t>(ReadLittle32(p)) | static_cast<uint64_t>(ReadLittle32(p + 4)) << 32;
}

// Rate, channels and length of a plain Ogg Vorbis file from its pages alone: the identification
// header opens the first page, and the last page's granule position counts the samples. Setting
// up the decoder just to read these costs more than the rest of loading a level. False for
// anything else (other codecs, chained or multiplexed streams), which libsndfile then reads.
bool OggVorbisInfo(const std::vector<uint8_t>& bytes, int& rate, int& channels, int64_t& frames) {
  if (bytes.size() < 27 || std::memcmp(bytes.data(), "OggS", 4) != 0) return false;
  const uint32_t serial = ReadLittle32(bytes.data() + 14);
  size_t at = 0;
  size_t last = 0;
  while (at + 27 <= bytes.size()) {
    if (std::memcmp(bytes.data() + at, "OggS", 4) != 0) return false;
    if (ReadLittle32(bytes.data() + at + 14) != serial) return false;
    size_t segments = bytes[at + 26];
    if (at + 27 + segments > bytes.size()) return false;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += bytes[at + 27 + i];
    last = at;
    at += 27 + segments + body;
  }
  const size_t first = 27 + bytes[26];
  // The identification packet: type 1, "vorbis", version 0, channels, rate.
  if (first + 16 > bytes.size() || bytes[first] != 1 ||
      std::memcmp(bytes.data() + first + 1, "vorbis", 6) != 0 ||
      ReadLittle32(bytes.data() + first + 7) != 0) {
    return false;
  }
  channels = bytes[first + 11];
  rate = static_cast<int>(ReadLittle32(bytes.data() + first + 12));
  const auto granule = static_cast<int64_t>(ReadLittle64(bytes.data() + last + 6));
  if (granule <= 0 || rate <= 0) return false;
  frames = granule;
  return true;
}

}  // namespace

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
  if (sampleRate <= 0 || sampleRate > 384000) {
    return R::Failure("clip '" + name + "': sample rate " + std::to_string(sampleRate) +
                      " is out of range");
  }
  if (samples.empty() || samples.size() % static_cast<size_t>(channels) != 0) {
    return R::Failure("clip '" + name + "': " + std::to_string(samples.size()) +
                      " samples do not make whole frames of " + std::to_string(channels) +
                      " channels");
  }
  const int64_t frames = static_cast<int64_t>(samples.size()) / channels;
  return AudioClipPtr(
      new AudioClip(std::move(name), sampleRate, channels, std::move(samples), frames));
}

Result<AudioClipPtr> AudioClip::Decode(std::string name, const std::vector<uint8_t>& bytes,
                                       const std::string& label, bool samples) {
  using R = Result<AudioClipPtr>;
  if (bytes.empty()) return R::Failure("cannot decode " + label + ": the file is empty");
  std::string incomplete = CheckWavComplete(bytes);
  if (incomplete.empty()) incomplete = CheckOggComplete(bytes);
  if (!incomplete.empty()) return R::Failure("cannot decode " + label + ": " + incomplete);

  if (!samples) {
    int rate = 0;
    int channels = 0;
    int64_t frames = 0;
    if (OggVorbisInfo(bytes, rate, channels, frames) && (channels == 1 || channels == 2) &&
        rate <= 384000 && frames <= kMaxFrames) {
      return AudioClipPtr(new AudioClip(std::move(name), rate, channels, {}, frames));
    }
  }
  MemoryReader reader{&bytes};
  SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &reader);
  if (file == nullptr) {
    return R::Failure("cannot decode " + label + ": " + sf_strerror(nullptr) +
                      " (expected WAV or OGG Vorbis)");
  }
  struct Closer {
    SNDFILE* file;
    ~Closer() { sf_close(file); }
  } closer{file};

  if (info.channels != 1 && info.channels != 2) {
    return R::Failure("cannot decode " + label + ": " + std::to_string(info.channels) +
                      " channels; only mono and stereo are supported");
  }
  if (info.samplerate <= 0 || info.samplerate > 384000) {
    return R::Failure("cannot decode " + label + ": sample rate " +
                      std::to_string(info.samplerate) + " is out of range");
  }
  if (info.frames > kMaxFrames) {
    return R::Failure("cannot decode " + label + ": " + std::to_string(info.frames) +
                      " frames is longer than the " + std::to_string(kMaxFrames) + " allowed");
  }

  if (!samples) {
    // Nothing will be heard: the length from the header is all the clip needs, and the
    // decoding (most of the time of loading a scene with sounds) is skipped.
    if (info.frames <= 0) return R::Failure("cannot decode " + label + ": it holds no samples");
    return AudioClipPtr(
        new AudioClip(std::move(name), info.samplerate, info.channels, {}, info.frames));
  }
  std::vector<int16_t> decoded;
  if (info.frames > 0) decoded.reserve(static_cast<size_t>(info.frames * info.channels));
  std::vector<int16_t> chunk(4096 * static_cast<size_t>(info.channels));
  sf_count_t total = 0;
  while (true) {
    sf_count_t n = sf_readf_short(file, chunk.data(), 4096);
    if (n <= 0) break;
    total += n;
    if (total > kMaxFrames) {
      return R::Failure("cannot decode " + label + ": longer than the " +
                        std::to_string(kMaxFrames) + " frames allowed");
    }
    decoded.insert(decoded.end(), chunk.begin(), chunk.begin() + n * info.channels);
  }
  if (sf_error(file) != SF_ERR_NO_ERROR) {
    return R::Failure("cannot decode " + label + ": " + sf_strerror(file));
  }
  if (total == 0) return R::Failure("cannot decode " + label + ": it holds no samples");
  if (info.frames > 0 && total < info.frames) {
    return R::Failure("cannot decode " + label +
                      ": the file is truncated: " + std::to_string(total) + " of " +
                      std::to_string(info.frames) + " frames could be read");
  }
  return FromSamples(std::move(name), info.samplerate, info.channels, std::move(decoded));
}

Result<AudioClipPtr> AudioClip::LoadFile(std::string name, const std::string& path, bool samples) {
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
  return Decode(std::move(name), bytes, path, samples);
}

}  // namespace engine
