#pragma once

// The structure of the sound files the game reads, checked before any decoder sees them: both
// decoders (libsndfile on the desktop, stb_vorbis and our own WAV reader in the browser) would
// otherwise play a file cut short without a word.

#include <cstdint>
#include <string>
#include <vector>

namespace engine::sound_file {

uint16_t ReadLittle16(const uint8_t* p);
uint32_t ReadLittle32(const uint8_t* p);
uint64_t ReadLittle64(const uint8_t* p);

/// True for the RIFF/WAVE header; false for anything else.
bool IsWav(const std::vector<uint8_t>& bytes);
/// True for a file that starts with an Ogg page.
bool IsOgg(const std::vector<uint8_t>& bytes);

/// Empty for a WAV file whose data chunk is whole (or for a file that is not WAV at all), else
/// what is wrong with it.
std::string CheckWavComplete(const std::vector<uint8_t>& bytes);
/// Empty for an Ogg stream that ends with its last page (or for a file that is not Ogg), else
/// what is wrong with it.
std::string CheckOggComplete(const std::vector<uint8_t>& bytes);

/// Rate, channels and length of a plain Ogg Vorbis file from its pages alone, without setting up
/// a decoder. False for anything else (other codecs, chained or multiplexed streams).
bool OggVorbisInfo(const std::vector<uint8_t>& bytes, int& rate, int& channels, int64_t& frames);

}  // namespace engine::sound_file
