#include "engine/audio/sound_file.h"

#include <cstring>

namespace engine::sound_file {

uint16_t ReadLittle16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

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
// anything else (other codecs, chained or multiplexed streams), which the decoder then reads.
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

bool IsWav(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
         std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
}

bool IsOgg(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0;
}

}  // namespace engine::sound_file
