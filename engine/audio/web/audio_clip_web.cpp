// The browser's sound decoding: WAV read here and Ogg Vorbis through stb_vorbis (one header from
// Debian's stb), instead of libsndfile and its codec libraries, which have no web build here. The
// clips come out the same: 16-bit PCM at the file's own rate.
#include "engine/audio/audio_clip.h"

#include "engine/audio/sound_file.h"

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

namespace engine {

namespace {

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
    size_t size = sound_file::ReadLittle32(chunk + 4);
    // A format chunk that is under 16 bytes or runs past the file is passed over like an unknown
    // chunk, so the data chunk after it is refused. The 16 bytes reach up to the bit depth, the
    // last field read below.
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && at + 8 + size <= bytes.size()) {
      format = sound_file::ReadLittle16(chunk + 8);
      channels = sound_file::ReadLittle16(chunk + 10);
      rate = static_cast<int>(sound_file::ReadLittle32(chunk + 12));
      bits = sound_file::ReadLittle16(chunk + 22);
      // WAVE_FORMAT_EXTENSIBLE keeps the real format in its sub-format's first two bytes.
      if (format == 0xfffe && size >= 26) format = sound_file::ReadLittle16(chunk + 32);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // Sample width and channel count both come from the format chunk, and a count of zero would
      // divide by zero below.
      if (!haveFormat) return "the data chunk comes before the format chunk";
      if (channels < 1) return "it declares no channels";
      const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
      const bool floats = format == 3 && bits == 32;
      if (!pcm && !floats) {
        return "format " + std::to_string(format) + " with " + std::to_string(bits) +
               "-bit samples is not supported (expected PCM or 32-bit float)";
      }
      // The format check above leaves only 8, 16, 24 or 32 bits, so the width is 1 to 4 bytes and
      // never zero.
      const size_t width = static_cast<size_t>(bits / 8);
      const size_t count = size / width;
      // The limit is in frames, not samples, and is tested before the resize so that an overlong
      // clip allocates nothing.
      if (count / static_cast<size_t>(channels) > static_cast<size_t>(AudioClip::kMaxFrames)) {
        return "longer than the " + std::to_string(AudioClip::kMaxFrames) + " frames allowed";
      }
      // Drops an unfinished last frame: 7 stereo samples become 6. Every later division by the
      // channel count is then exact.
      samples.resize(count - count % static_cast<size_t>(channels));
      const uint8_t* p = chunk + 8;
      for (size_t i = 0; i < samples.size(); ++i, p += width) {
        int32_t value = 0;
        if (floats) {
          float f = 0.0f;
          std::memcpy(&f, p, 4);
          // Clamping first keeps the result within 16 bits: 1.5 gives 32767, -1.0 gives -32767,
          // and 0.5 gives 16383 because the cast cuts the fraction off.
          value = static_cast<int32_t>(std::clamp(f, -1.0f, 1.0f) * 32767.0f);
        } else if (bits == 8) {
          // 8-bit WAV is unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255
          // becomes 32512.
          value = (static_cast<int32_t>(p[0]) - 128) << 8;
        } else if (bits == 16) {
          value = static_cast<int16_t>(sound_file::ReadLittle16(p));
        } else if (bits == 24) {
          // The three bytes fill the top of a 32-bit word, which puts their sign bit at bit 31.
          // The shift then brings the sign down and drops the lowest byte: 00 00 80 becomes
          // -32768.
          value = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 |
                                       static_cast<uint32_t>(p[1]) << 16 |
                                       static_cast<uint32_t>(p[2]) << 24) >>
                  16;
        } else {
          value = static_cast<int32_t>(sound_file::ReadLittle32(p)) >> 16;
        }
        samples[i] = static_cast<int16_t>(value);
      }
      // The first data chunk ends the walk, the same one CheckWavComplete measured; that check is
      // why the reads above stay inside the file.
      return "";
    }
    // Chunks are padded to an even length, so one of 5 bytes takes 8 + 5 + 1 = 14. Without the pad
    // byte the next chunk name would be read one byte off.
    at += 8 + size + (size & 1);
  }
  return "it has no data chunk";
}

}  // namespace

// Refuses incomplete files first, then tries the short way for clips without samples, then decodes
// in full and checks the result. Every failure carries label, so the message tells which file was
// at fault.
Result<AudioClipPtr> AudioClip::Decode(std::string name, const std::vector<uint8_t>& bytes,
                                       const std::string& label, bool withSamples) {
  using R = Result<AudioClipPtr>;
  if (bytes.empty()) return R::Failure("cannot decode " + label + ": the file is empty");
  // Each check returns an empty text for a file of another kind, so both can run before the format
  // is known.
  std::string incomplete = sound_file::CheckWavComplete(bytes);
  if (incomplete.empty()) incomplete = sound_file::CheckOggComplete(bytes);
  if (!incomplete.empty()) return R::Failure("cannot decode " + label + ": " + incomplete);

  int rate = 0;
  int channels = 0;
  if (!withSamples) {
    // Nothing will be heard: an Ogg Vorbis clip needs only its length, read from its pages.
    int64_t frames = 0;
    // These are the limits the full decode applies below. A file that misses one falls through to
    // the decoder, which either reads it properly or ends in the matching error message.
    if (sound_file::OggVorbisInfo(bytes, rate, channels, frames) &&
        (channels == 1 || channels == 2) && rate <= 384000 && frames <= kMaxFrames) {
      return AudioClipPtr(new AudioClip(std::move(name), rate, channels, {}, frames));
    }
  }

  std::vector<int16_t> samples;
  if (sound_file::IsWav(bytes)) {
    std::string problem = DecodeWav(bytes, rate, channels, samples);
    if (!problem.empty()) return R::Failure("cannot decode " + label + ": " + problem);
  } else if (sound_file::IsOgg(bytes)) {
    // stb_vorbis allocates this buffer and hands it over, so each way out of this branch has to
    // free it.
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
    // The decoder counts frames per channel: 1000 stereo frames are 2000 samples.
    samples.assign(decoded, decoded + static_cast<size_t>(frames) * static_cast<size_t>(channels));
    std::free(decoded);
  } else {
    return R::Failure("cannot decode " + label + ": not a WAV or OGG Vorbis file");
  }
  // DecodeWav only rules out zero channels, so this is where a WAV with more than two is refused.
  if (channels != 1 && channels != 2) {
    return R::Failure("cannot decode " + label + ": " + std::to_string(channels) +
                      " channels; only mono and stereo are supported");
  }
  if (rate <= 0 || rate > 384000) {
    return R::Failure("cannot decode " + label + ": sample rate " + std::to_string(rate) +
                      " is out of range");
  }
  // Reached by a WAV whose data chunk is empty or shorter than one frame.
  if (samples.empty()) return R::Failure("cannot decode " + label + ": it holds no samples");
  // The samples were needed only to count the frames; the clip keeps the length and they are
  // dropped.
  if (!withSamples) {
    const auto frames = static_cast<int64_t>(samples.size() / static_cast<size_t>(channels));
    return AudioClipPtr(new AudioClip(std::move(name), rate, channels, {}, frames));
  }
  return FromSamples(std::move(name), rate, channels, std::move(samples));
}

}  // namespace engine
