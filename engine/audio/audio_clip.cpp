/*
 * Turns the bytes of a WAV or OGG Vorbis file into a clip, or into a failure that carries the
 * caller's label and the reason. Completeness checks on the raw bytes come first. If no samples
 * are wanted, Ogg header data within the limits settles the result without libsndfile. Otherwise
 * libsndfile opens the bytes through callbacks that share one read position, and its header must
 * pass the same limits before the clip is made from the header alone or from decoded blocks.
 */
#include "engine/audio/audio_clip.h"

#include "engine/audio/sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// libsndfile reads the clip straight from memory through these callbacks.
struct MemoryReader {
  // Borrowed from the caller of Decode, so the vector must stay alive and unchanged while the file
  // is open.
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
  // Clamping keeps the position within the data: with 100 bytes, a seek 50 back from 30 lands on
  // 0, and one 10 past the end lands on 100.
  reader->position = std::clamp<sf_count_t>(base + offset, 0, size);
  return reader->position;
}

sf_count_t MemoryRead(void* out, sf_count_t count, void* user) {
  auto* reader = static_cast<MemoryReader*>(user);
  sf_count_t size = static_cast<sf_count_t>(reader->bytes->size());
  // A read near the end is cut short: at position 96 of 100 a request for 16 bytes gives 4, and
  // the next one gives 0.
  sf_count_t n = std::clamp<sf_count_t>(size - reader->position, 0, count);
  if (n > 0) std::memcpy(out, reader->bytes->data() + reader->position, static_cast<size_t>(n));
  reader->position += n;
  return n;
}

// Fills the write slot of the callback table; the file is opened for reading only.
sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t MemoryTell(void* user) { return static_cast<MemoryReader*>(user)->position; }

}  // namespace

Result<AudioClipPtr> AudioClip::Decode(std::string name, const std::vector<uint8_t>& bytes,
                                       const std::string& label, bool samples) {
  using R = Result<AudioClipPtr>;
  if (bytes.empty()) return R::Failure("cannot decode " + label + ": the file is empty");
  std::string incomplete = sound_file::CheckWavComplete(bytes);
  // An empty string means no objection, so the Ogg check runs only when the WAV check raised none.
  if (incomplete.empty()) incomplete = sound_file::CheckOggComplete(bytes);
  if (!incomplete.empty()) return R::Failure("cannot decode " + label + ": " + incomplete);

  if (!samples) {
    int rate = 0;
    int channels = 0;
    int64_t frames = 0;
    // Values outside the limits do not fail here. They fall through to libsndfile, whose checks
    // below name the exact reason.
    if (sound_file::OggVorbisInfo(bytes, rate, channels, frames) &&
        (channels == 1 || channels == 2) && rate <= 384000 && frames <= kMaxFrames) {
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
  // Closes the file on every return below. It is declared after reader, so the close happens while
  // the callbacks' data still exists.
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
  // Sizes here are in samples while libsndfile counts frames: 4096 stereo frames need 8192 values,
  // hence the factor of channels in the insert as well.
  std::vector<int16_t> chunk(4096 * static_cast<size_t>(info.channels));
  sf_count_t total = 0;
  while (true) {
    sf_count_t n = sf_readf_short(file, chunk.data(), 4096);
    if (n <= 0) break;
    total += n;
    // The header's length was checked above, but the data may hold more than it states. Testing
    // before the insert bounds the memory used.
    if (total > kMaxFrames) {
      return R::Failure("cannot decode " + label + ": longer than the " +
                        std::to_string(kMaxFrames) + " frames allowed");
    }
    decoded.insert(decoded.end(), chunk.begin(), chunk.begin() + n * info.channels);
  }
  // The loop ends on 0 frames for both the end of the data and an error, and only this call tells
  // them apart.
  if (sf_error(file) != SF_ERR_NO_ERROR) {
    return R::Failure("cannot decode " + label + ": " + sf_strerror(file));
  }
  if (total == 0) return R::Failure("cannot decode " + label + ": it holds no samples");
  // A header without a length gives nothing to compare with. With one, 30,000 frames read of
  // 44,100 is a failure, not a shorter clip.
  if (info.frames > 0 && total < info.frames) {
    return R::Failure("cannot decode " + label +
                      ": the file is truncated: " + std::to_string(total) + " of " +
                      std::to_string(info.frames) + " frames could be read");
  }
  return FromSamples(std::move(name), info.samplerate, info.channels, std::move(decoded));
}

}  // namespace engine
