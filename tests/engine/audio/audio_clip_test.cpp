/*
 * Checks how WAV and OGG Vorbis bytes become 16-bit clips, and how clips are found by name in a
 * folder and kept. The input is made on the spot: a sine tone is encoded in memory, then decoded
 * as it is, damaged first, or written to a scratch folder for the cache to find. Good input is
 * compared with the tone it came from; bad input must fail with a message that holds a given piece
 * of text. The last test turns to the game's own sound files and needs an environment variable
 * that points at them.
 */
#include "engine/audio/audio_clip.h"
#include "audio_test_support.h"
#include "engine/audio/audio_clip_cache.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>

using engine::AudioClip;
using engine::AudioClipCache;
using namespace audio_test;

namespace {

// Sixteen-bit PCM keeps each sample as it is, so tests that use this format may compare decoded
// samples for equality.
constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
// Vorbis is lossy, so tests that use this format compare length and level, not single samples.
constexpr int kOgg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;

// Root mean square, a measure of loudness in sample units: {3, -3} gives sqrt(18 / 2) = 3. Each
// sample is widened to double before it is squared, so a long clip cannot overflow the sum, and an
// empty clip gives 0 instead of a division by zero.
double SampleRms(const std::vector<int16_t>& samples) {
  double sum = 0.0;
  for (int16_t s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0.0 : std::sqrt(sum / samples.size());
}

// Writes both.wav (0.2 s) beside both.ogg (0.4 s), and only_wav.wav; returns the WAV files' tone.
std::vector<int16_t> WriteOggAndWavClips(const TempFolder& folder) {
  // The two lengths differ on purpose: a test tells from Length() alone which of the two files
  // named "both" was read.
  std::vector<int16_t> tone = SineSamples(440.0, 0.2, 44100, 1, 0.5);
  WriteFile(folder.File("both.wav"), Encode(tone, 44100, 1, kWav16));
  WriteFile(folder.File("both.ogg"),
            Encode(SineSamples(440.0, 0.4, 44100, 1, 0.5), 44100, 1, kOgg));
  WriteFile(folder.File("only_wav.wav"), Encode(tone, 44100, 1, kWav16));
  return tone;
}

}  // namespace

TEST(AudioClip, DecodesWavExactlyInMonoAndStereo) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    std::vector<int16_t> samples = SineSamples(440.0, 0.25, 22050, channels, 0.7, 1);
    auto clip = AudioClip::Decode("tone", Encode(samples, 22050, channels, kWav16), "tone.wav");
    ASSERT_TRUE(clip.Ok()) << clip.Error();
    EXPECT_EQ(clip.Value()->Name(), "tone");
    EXPECT_EQ(clip.Value()->Channels(), channels);
    EXPECT_EQ(clip.Value()->SampleRate(), 22050);
    // The vector holds one value per channel for each frame, so a stereo clip has half as many
    // frames as values.
    EXPECT_EQ(clip.Value()->Frames(), static_cast<int64_t>(samples.size()) / channels);
    EXPECT_NEAR(clip.Value()->Length(), 0.25, 1e-4);
    EXPECT_EQ(clip.Value()->Samples(), samples);
  }
}

TEST(AudioClip, DecodesOggVorbisToTheSameSound) {
  std::vector<int16_t> samples = SineSamples(440.0, 0.5, 44100, 1, 0.5);
  auto clip = AudioClip::Decode("tone", Encode(samples, 44100, 1, kOgg), "tone.ogg");
  ASSERT_TRUE(clip.Ok()) << clip.Error();
  EXPECT_EQ(clip.Value()->Channels(), 1);
  EXPECT_EQ(clip.Value()->SampleRate(), 44100);
  // Compression changes the sample values but not how many there are, so the frame count must
  // match exactly.
  EXPECT_EQ(clip.Value()->Frames(), static_cast<int64_t>(samples.size()));
  // Lossy, but the level of a pure tone survives to within a few percent.
  EXPECT_NEAR(SampleRms(clip.Value()->Samples()) / SampleRms(samples), 1.0, 0.05);
}

// The scale between float and integer may be 32767 or 32768, and rounding comes on top: 16384 /
// 32768 * 32767 is 16383.5. Hence each sample may be off by up to 2 steps.
TEST(AudioClip, ConvertsFloatWavToSixteenBits) {
  std::vector<int16_t> samples = SineSamples(300.0, 0.1, 8000, 1, 0.5);
  auto clip = AudioClip::Decode("float", Encode(samples, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT),
                                "float.wav");
  ASSERT_TRUE(clip.Ok()) << clip.Error();
  // An ASSERT, because the loop below indexes the decoded samples by the length of the original
  // ones.
  ASSERT_EQ(clip.Value()->Samples().size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_NEAR(clip.Value()->Samples()[i], samples[i], 2) << "sample " << i;
  }
}

TEST(AudioClip, RefusesBrokenFilesWithTheReason) {
  std::vector<int16_t> tone = SineSamples(440.0, 0.3, 44100, 1, 0.5);
  std::vector<uint8_t> wav = Encode(tone, 44100, 1, kWav16);
  std::vector<uint8_t> ogg = Encode(tone, 44100, 1, kOgg);
  std::vector<uint8_t> noise(4096);
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  // 600 values over 6 channels are 100 whole frames, which leaves the channel count as the reason
  // to refuse the file.
  std::vector<uint8_t> sixChannels =
      Encode(std::vector<int16_t>(600, 100), 44100, 6, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // Damage the capture pattern of the last page header.
  std::vector<uint8_t> oggCorrupted = ogg;
  // Searches backwards, so the first match is the last page. The start at size - 4 keeps the four
  // compared bytes inside the buffer.
  for (size_t i = ogg.size() - 4; i > 0; --i) {
    if (std::memcmp(&ogg[i], "OggS", 4) == 0) {
      oggCorrupted[i] = 'X';
      break;
    }
  }

  // The reason is a piece of text that the error must contain, not the whole message.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  // A data chunk that claims four gigabytes.
  std::vector<uint8_t> wavHuge = wav;
  // Byte 12 is the first after "RIFF", the size and "WAVE". The chunk's length follows its
  // four-letter id, so bytes i + 4 to i + 7 are set to 0xff, which reads as 4294967295, while the
  // samples behind them stay as short as they were.
  for (size_t i = 12; i + 8 <= wav.size(); ++i) {
    if (std::memcmp(&wav[i], "data", 4) == 0) {
      for (size_t b = 0; b < 4; ++b) wavHuge[i + 4 + b] = 0xff;
      break;
    }
  }

  // The cuts fall at different depths. 44 bytes are the 12-byte RIFF head, a 24-byte format chunk
  // and the 8-byte head of the data chunk, without a sample; 20 bytes end right after the format
  // chunk's own head. An OGG file cut at 60 keeps its 58-byte first page and two bytes of the
  // next.
  const Case cases[] = {
      {"empty", {}, "empty"},
      {"wav with a huge declared length", wavHuge, "truncated"},
      {"random bytes", noise, "expected WAV or OGG"},
      {"wav header only", std::vector<uint8_t>(wav.begin(), wav.begin() + 44), "truncated"},
      {"wav cut in half", std::vector<uint8_t>(wav.begin(), wav.begin() + wav.size() / 2),
       "truncated"},
      {"wav cut inside its header", std::vector<uint8_t>(wav.begin(), wav.begin() + 20),
       "truncated"},
      {"ogg cut in half", std::vector<uint8_t>(ogg.begin(), ogg.begin() + ogg.size() / 2),
       "truncated"},
      {"ogg cut after its first page", std::vector<uint8_t>(ogg.begin(), ogg.begin() + 60),
       "truncated"},
      {"ogg with a damaged page header", oggCorrupted, "damaged"},
      {"six channels", sixChannels, "only mono and stereo"},
  };
  // Read for their length alone (a run without sound output), the same files fail the same way.
  for (bool samples : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (samples ? "" : ", length only"));
      auto clip = AudioClip::Decode("broken", c.bytes, "sounds/broken.wav", samples);
      ASSERT_FALSE(clip.Ok());
      // The message has to name the path that was passed in, so that a player of the log can find
      // the file and not just the clip.
      EXPECT_NE(clip.Error().find("sounds/broken.wav"), std::string::npos) << clip.Error();
      EXPECT_NE(clip.Error().find(c.reason), std::string::npos) << clip.Error();
    }
  }
}

TEST(AudioClip, StepsOverOtherChunksBeforeTheData) {
  std::vector<int16_t> samples = SineSamples(440.0, 0.05, 8000, 1, 0.5);
  std::vector<uint8_t> wav = Encode(samples, 8000, 1, kWav16);
  // Insert a chunk of odd length (padded to even, as RIFF wants) in front of the data chunk.
  size_t data = 12;
  // Walks from chunk to chunk: 8 bytes of id and length, then the body. From 12, a 16-byte format
  // chunk leads to 12 + 8 + 16 = 36. The length is little-endian, and its three low bytes are
  // plenty for a file this small.
  while (std::memcmp(&wav[data], "data", 4) != 0) {
    data += 8 + (wav[data + 4] | wav[data + 5] << 8 | wav[data + 6] << 16);
  }
  // The length says 3, but 12 bytes are inserted. A reader that steps 8 + 3 = 11 bytes lands on
  // the padding zero and misses the data chunk one byte further on.
  const uint8_t extra[] = {'n', 'o', 't', 'e', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  wav.insert(wav.begin() + static_cast<long>(data), std::begin(extra), std::end(extra));
  // The RIFF length counts all that follows its first 8 bytes, and the file has just grown by 12.
  // It is written back lowest byte first: 1000, or 0x3e8, becomes e8 03 00 00.
  uint32_t riffSize = static_cast<uint32_t>(wav.size() - 8);
  for (int b = 0; b < 4; ++b) wav[4 + b] = static_cast<uint8_t>(riffSize >> (8 * b));
  auto clip = AudioClip::Decode("noted", wav, "noted.wav");
  ASSERT_TRUE(clip.Ok()) << clip.Error();
  EXPECT_EQ(clip.Value()->Samples(), samples);
}

TEST(AudioClip, RefusesMissingAndOversizedFiles) {
  TempFolder folder;
  auto missing = AudioClip::LoadFile("gone", folder.File("gone.wav"));
  ASSERT_FALSE(missing.Ok());
  EXPECT_NE(missing.Error().find("cannot open sound file"), std::string::npos) << missing.Error();
  EXPECT_NE(missing.Error().find("gone.wav"), std::string::npos) << missing.Error();

  // A sparse file: large on paper, nothing on disk.
  std::string huge = folder.File("huge.wav");
  WriteFile(huge, Encode(SineSamples(440.0, 0.05, 8000, 1, 0.5), 8000, 1, kWav16));
  // One byte above the limit is the smallest size that must be refused. The file still begins as a
  // valid WAV, so the text checked below has to come from the size check.
  std::filesystem::resize_file(huge, AudioClip::kMaxFileBytes + 1);
  auto oversized = AudioClip::LoadFile("huge", huge);
  ASSERT_FALSE(oversized.Ok());
  EXPECT_NE(oversized.Error().find("more than the"), std::string::npos) << oversized.Error();
  EXPECT_NE(oversized.Error().find("huge.wav"), std::string::npos) << oversized.Error();
}

TEST(AudioClip, FromSamplesChecksItsInput) {
  struct Case {
    const char* what;
    int rate;
    int channels;
    size_t count;
    const char* reason;
  };
  // Samples must fill at least one frame and leave no rest: 3 values in stereo are one and a half
  // frames. The 9 values for three channels do make whole frames, so there the channel count is to
  // blame.
  const Case cases[] = {
      {"no samples", 44100, 1, 0, "whole frames"},
      {"odd count in stereo", 44100, 2, 3, "whole frames"},
      {"three channels", 44100, 3, 9, "only mono and stereo"},
      {"zero rate", 0, 1, 4, "sample rate"},
      {"negative rate", -8000, 1, 4, "sample rate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto clip = AudioClip::FromSamples("x", c.rate, c.channels, std::vector<int16_t>(c.count));
    ASSERT_FALSE(clip.Ok());
    EXPECT_NE(clip.Error().find(c.reason), std::string::npos) << clip.Error();
  }
  // 16000 values in stereo are 8000 frames, exactly one second at 8000 Hz.
  auto good = AudioClip::FromSamples("x", 8000, 2, std::vector<int16_t>(16000));
  ASSERT_TRUE(good.Ok()) << good.Error();
  EXPECT_EQ(good.Value()->Frames(), 8000);
  EXPECT_DOUBLE_EQ(good.Value()->Length(), 1.0);
}

TEST(AudioClipCache, LoadsByNamePreferringOggAndCachesTheClip) {
  TempFolder folder;
  const std::vector<int16_t> tone = WriteOggAndWavClips(folder);
  AudioClipCache cache(folder.Path());

  auto both = cache.Load("both");
  ASSERT_TRUE(both.Ok()) << both.Error();
  EXPECT_NEAR(both.Value()->Length(), 0.4, 1e-3) << "the OGG file wins over the WAV file";
  auto wav = cache.Load("only_wav");
  ASSERT_TRUE(wav.Ok()) << wav.Error();
  EXPECT_EQ(wav.Value()->Samples(), tone);

  // The second load hands out the same clip without reading the file again.
  std::filesystem::remove(folder.File("only_wav.wav"));
  auto again = cache.Load("only_wav");
  ASSERT_TRUE(again.Ok());
  // The first clip is still held here, so no new clip could have its address: equal pointers prove
  // that the cache shares one object.
  EXPECT_EQ(again.Value().get(), wav.Value().get());
  EXPECT_TRUE(cache.Contains("only_wav"));
}

TEST(AudioClipCache, DecodesAFolderAheadAsLoadWouldFindItsClips) {
  TempFolder folder;
  const std::vector<int16_t> tone = WriteOggAndWavClips(folder);
  // The right first four bytes mark this as OGG, but no complete page follows, so it fails in
  // decoding.
  WriteFile(folder.File("broken.ogg"), {'O', 'g', 'g', 'S', 0, 1, 2, 3});
  WriteFile(folder.File("notes.txt"), {'h', 'i'});

  std::vector<engine::AudioClipPtr> clips = AudioClipCache::DecodeFolder(folder.Path());
  std::map<std::string, engine::AudioClipPtr> byName;
  // Looked up by name, so the test does not depend on the order in which the folder was read.
  for (const auto& clip : clips) byName[clip->Name()] = clip;
  ASSERT_EQ(byName.size(), 2u) << "a broken file and other files are left out";
  ASSERT_EQ(byName.count("both"), 1u);
  EXPECT_NEAR(byName["both"]->Length(), 0.4, 1e-3) << "the OGG file wins over the WAV file";
  ASSERT_EQ(byName.count("only_wav"), 1u);
  EXPECT_EQ(byName["only_wav"]->Samples(), tone);

  // Added to a cache they are what Load hands out; the broken file is still reported there.
  AudioClipCache cache(folder.Path());
  for (const auto& clip : clips) cache.Add(clip);
  auto both = cache.Load("both");
  ASSERT_TRUE(both.Ok());
  EXPECT_EQ(both.Value().get(), byName["both"].get());
  auto broken = cache.Load("broken");
  ASSERT_FALSE(broken.Ok());
  EXPECT_NE(broken.Error().find("broken.ogg"), std::string::npos) << broken.Error();

  // A folder that does not exist gives an empty list, not a failure.
  EXPECT_TRUE(AudioClipCache::DecodeFolder(folder.File("no such folder")).empty());
}

TEST(AudioClipCache, ReportsMissingBrokenAndUnsafeNames) {
  TempFolder folder;
  WriteFile(folder.File("broken.ogg"), {'O', 'g', 'g', 'S', 1, 2, 3});
  WriteFile(folder.File("empty.wav"), {});
  AudioClipCache cache(folder.Path());

  // Each listed piece must appear in the error; a missing clip has to name both files that were
  // looked for.
  struct Case {
    std::string name;
    std::vector<std::string> inError;
  };
  const Case cases[] = {
      {"missing", {"no sound file for clip 'missing'", "missing.ogg", "missing.wav"}},
      {"broken", {"broken.ogg"}},
      {"empty", {"empty.wav", "empty"}},
      {"../escape", {"not a plain file name"}},
      {"a/b", {"not a plain file name"}},
      {"", {"not a plain file name"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("clip '" + c.name + "'");
    auto clip = cache.Load(c.name);
    ASSERT_FALSE(clip.Ok());
    for (const std::string& part : c.inError) {
      EXPECT_NE(clip.Error().find(part), std::string::npos) << clip.Error();
    }
    // A failed load does not count as a clip held, although the cache remembers the error until it
    // is cleared.
    EXPECT_FALSE(cache.Contains(c.name));
  }
}

// The file is written only after the first failure. The second Load still fails from memory, and
// Clear() makes the third one look at the folder again.
TEST(AudioClipCache, KeepsAnErrorUntilClearedAndAddedClipsWin) {
  TempFolder folder;
  AudioClipCache cache(folder.Path());
  ASSERT_FALSE(cache.Load("late").Ok());
  WriteFile(folder.File("late.wav"),
            Encode(SineSamples(440.0, 0.1, 8000, 1, 0.5), 8000, 1, kWav16));
  EXPECT_FALSE(cache.Load("late").Ok()) << "a failed name is not read again every time";
  cache.Clear();
  EXPECT_TRUE(cache.Load("late").Ok());

  // The cache already holds a clip "late" from the file, so this shows that Add replaces an entry
  // of the same name.
  auto made = SineClip("late", 880.0, 0.05);
  cache.Add(made);
  auto loaded = cache.Load("late");
  ASSERT_TRUE(loaded.Ok());
  EXPECT_EQ(loaded.Value().get(), made.get());
}

TEST(AudioClipCache, TheGameClipsDecode) {
  const char* assets = std::getenv("CARGOROAD_ASSETS");
  ASSERT_NE(assets, nullptr) << "CTest sets CARGOROAD_ASSETS to the assets folder";
  AudioClipCache cache(std::string(assets) + "/audio");
  // The bounds are wide in seconds: they catch a wrong or cut file, yet leave room to edit a
  // sound.
  struct Case {
    const char* name;
    double minSeconds;
    double maxSeconds;
  };
  const Case cases[] = {
      {"theme", 4.0, 20.0}, {"success", 0.1, 1.5},    {"win", 0.3, 3.0},
      {"jump", 0.05, 1.0},  {"super_jump", 0.1, 1.5}, {"fail", 0.2, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto clip = cache.Load(c.name);
    ASSERT_TRUE(clip.Ok()) << clip.Error();
    EXPECT_GE(clip.Value()->Length(), c.minSeconds);
    EXPECT_LE(clip.Value()->Length(), c.maxSeconds);
    // 300 is about one percent of the 16-bit range, far below any normal sound but above near
    // silence.
    EXPECT_GT(SampleRms(clip.Value()->Samples()), 300.0) << "the clip is not silent";
    // Without sound output the clip is its length alone, the same length as decoded.
    AudioClipCache silent(std::string(assets) + "/audio");
    // Set before the first Load, on a cache of its own: the other cache already holds this name
    // with its samples.
    silent.SetDecodeSamples(false);
    auto header = silent.Load(c.name);
    ASSERT_TRUE(header.Ok()) << header.Error();
    EXPECT_FALSE(header.Value()->HasSamples());
    EXPECT_EQ(header.Value()->Frames(), clip.Value()->Frames());
    EXPECT_EQ(header.Value()->SampleRate(), clip.Value()->SampleRate());
    EXPECT_EQ(header.Value()->Channels(), clip.Value()->Channels());
  }
}
