/*
 * Plays clips through the audio system and judges the result by measuring the samples that come
 * out: root mean square for loudness, peak for silence, zero crossings for pitch. On the fixture a
 * test makes a source, calls Play, renders with Listen and in many cases divides by a reference
 * rendered the same way, so the mixer's own gain cancels out. Loopback time moves on only when
 * samples are rendered, while changed fields and runs without a device depend on engine frames.
 * The tests after the fixture's install the system on engines of their own, to cover a muted
 * start, a missing device, a device opened early and repeated engine starts.
 */
#include "engine/audio/audio_system.h"
#include "audio_test_support.h"
#include "engine/audio/audio_source.h"
#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/trace.h"
#include "support/engine_harness.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <cmath>

using engine::AudioClipPtr;
using engine::AudioSettings;
using engine::AudioSource;
using engine::AudioSystem;
using namespace audio_test;

namespace {

// Shared by the clips and the loopback device, so a clip at pitch 1 needs no resampling and a time
// in seconds turns into frames by one multiplication.
constexpr int kRate = 44100;

AudioSettings Loopback() {
  AudioSettings settings;
  settings.output = AudioSettings::Output::Loopback;
  settings.loopbackSampleRate = kRate;
  return settings;
}

// An engine whose sound goes to OpenAL's loopback device, rendered on request.
class LoopbackAudio : public ::testing::Test {
 protected:
  LoopbackAudio() : system(engine::audio::Install(engine.Get(), Loopback())) {}

  // Makes a new object for each call, so several sources can exist in one test. The fields are set
  // before the caller calls Play, and nothing sounds until then.
  AudioSource& Source(const AudioClipPtr& clip, float volume = 1.0f, float pitch = 1.0f,
                      bool loop = false) {
    engine::SceneObject* object = engine.CreateObject("speaker" + std::to_string(++_made));
    AudioSource* source = object->AddComponent<AudioSource>();
    source->clip = clip;
    source->volume = volume;
    source->pitch = pitch;
    source->loop = loop;
    return *source;
  }
  // Renders a short lead-in (OpenAL eases gain changes in over a few samples), then seconds.
  std::vector<float> Listen(double seconds) {
    // The lead-in is dropped, but it still moves playback on by 512 frames, about 0.012 s. Calls
    // in a row hear successive parts of a clip, not the same part again.
    system.RenderLoopbackSamples(512);
    return system.RenderLoopbackSamples(static_cast<int>(seconds * kRate));
  }

  // Declared before system because members are initialised in order of declaration, and the
  // initialiser of system calls engine.Get().
  testing_support::EngineHarness engine;
  AudioSystem& system;

 private:
  int _made = 0;
};

}  // namespace

TEST_F(LoopbackAudio, OpensTheLoopbackDevice) {
  EXPECT_TRUE(system.HasDevice());
  EXPECT_TRUE(system.IsLoopback());
  EXPECT_EQ(system.SampleRate(), kRate);
  EXPECT_EQ(AudioSystem::Current(), &system);
  std::vector<float> quiet = Listen(0.1);
  // Counted in floats, two to a stereo frame: 0.1 s is 4410 frames and so 8820 values. Without
  // this check an empty buffer could pass for silence.
  ASSERT_EQ(quiet.size(), static_cast<size_t>(0.1 * kRate) * 2);
  EXPECT_EQ(Peak(quiet, 0), 0.0) << "nothing plays, nothing is heard";
  // A device that can sound gets the clips' samples.
  auto file = system.Clips().Load("jump");
  // Reading the value of a failed Result stops the whole program, so a failed load has to end the
  // test here.
  ASSERT_TRUE(file.Ok()) << file.Error();
  EXPECT_TRUE(file.Value()->HasSamples());
}

TEST_F(LoopbackAudio, VolumeScalesTheAmplitude) {
  AudioClipPtr tone = SineClip("tone", 441.0, 2.0, kRate, 1, 0.5);
  AudioSource& reference = Source(tone, 1.0f, 1.0f, true);
  reference.Play();
  double full = Rms(Listen(0.5), 0);
  // Output is the mix of all playing sources, so the reference must be stopped before the next one
  // is measured.
  reference.Stop();
  // A sine of amplitude 0.5 has a root mean square of about 0.35, which leaves room for the
  // mixer's gain on a mono clip. The check also keeps the divisions below away from a divisor near
  // zero.
  ASSERT_GT(full, 0.1) << "a half-scale sine at full volume is clearly heard";

  for (float volume : {0.75f, 0.5f, 0.25f, 0.1f}) {
    SCOPED_TRACE("volume " + std::to_string(volume));
    AudioSource& source = Source(tone, volume, 1.0f, true);
    source.Play();
    std::vector<float> heard = Listen(0.5);
    // Volume is a linear factor on the amplitude: at 0.25 the ratio has to lie between 0.24 and
    // 0.26. A mono clip must reach both channels alike.
    EXPECT_NEAR(Rms(heard, 0) / full, volume, 0.01);
    EXPECT_NEAR(Rms(heard, 1) / full, volume, 0.01);
    source.Stop();
  }
  AudioSource& silent = Source(tone, 0.0f, 1.0f, true);
  silent.Play();
  EXPECT_LT(Peak(Listen(0.2), 0), 1e-4);
}

TEST_F(LoopbackAudio, VolumeOutsideZeroToOneIsClamped) {
  // The tone is a quarter of full scale so that a volume of 4 has headroom. Unclamped it would
  // come out about four times as loud, instead of being hidden by clipping at full scale.
  AudioClipPtr tone = SineClip("tone", 441.0, 1.0, kRate, 1, 0.25);
  AudioSource& reference = Source(tone, 1.0f, 1.0f, true);
  reference.Play();
  double full = Rms(Listen(0.3), 0);
  reference.Stop();
  AudioSource& loud = Source(tone, 4.0f, 1.0f, true);
  loud.Play();
  EXPECT_NEAR(Rms(Listen(0.3), 0) / full, 1.0, 0.01);
  loud.Stop();
  // A negative volume counts as 0. If its sign were merely dropped, the tone would be heard at
  // full volume.
  AudioSource& negative = Source(tone, -1.0f, 1.0f, true);
  negative.Play();
  EXPECT_LT(Peak(Listen(0.2), 0), 1e-4);
}

TEST_F(LoopbackAudio, PitchScalesTheFrequency) {
  AudioClipPtr tone = SineClip("tone", 441.0, 3.0, kRate, 1, 0.5);
  AudioSource& reference = Source(tone, 1.0f, 1.0f, true);
  reference.Play();
  int base = ZeroCrossings(Listen(1.0), 0);
  reference.Stop();
  EXPECT_NEAR(base, 882, 3) << "441 Hz crosses zero 882 times a second";

  // The crossings grow with the pitch: at 1.5 about 1323 are expected against 882. The sources
  // loop because at pitch 3 the lead-in and one second of output use up more than the 3 s clip.
  // The clip holds a whole number of periods, 1323, so the wave continues smoothly where it wraps.
  for (float pitch : {2.0f, 0.5f, 1.5f, 3.0f}) {
    SCOPED_TRACE("pitch " + std::to_string(pitch));
    AudioSource& source = Source(tone, 1.0f, pitch, true);
    source.Play();
    int crossings = ZeroCrossings(Listen(1.0), 0);
    EXPECT_NEAR(static_cast<double>(crossings) / base, pitch, 0.01);
    source.Stop();
  }
}

TEST_F(LoopbackAudio, PitchChangeWhilePlayingTakesEffectWithinAFrame) {
  AudioClipPtr tone = SineClip("tone", 441.0, 3.0, kRate, 1, 0.5);
  AudioSource& source = Source(tone, 1.0f, 1.0f, true);
  source.Play();
  int base = ZeroCrossings(Listen(0.5), 0);
  source.pitch = 2.0f;
  source.volume = 0.5f;
  // Rendered after the fields changed but before a frame ran, so it still has the old volume. Were
  // the fields applied at once, this would already be halved and the ratio below would be 1, not
  // 0.5.
  double before = Rms(Listen(0.2), 0);
  // One frame is what passes the changed pitch and volume on to the playing sound.
  engine.Frame(1.0 / 60.0);
  std::vector<float> after = Listen(0.5);
  EXPECT_NEAR(static_cast<double>(ZeroCrossings(after, 0)) / base, 2.0, 0.02);
  EXPECT_NEAR(Rms(after, 0) / before, 0.5, 0.01);
}

TEST_F(LoopbackAudio, StereoClipsKeepTheirChannels) {
  // The last argument is the channel mask, and 1 fills the left channel only. Any sound on the
  // right would mean that the channels were mixed.
  AudioClipPtr leftOnly = SineClip("left", 441.0, 1.0, kRate, 2, 0.5, 1);
  AudioSource& source = Source(leftOnly, 1.0f, 1.0f, true);
  source.Play();
  std::vector<float> heard = Listen(0.3);
  EXPECT_GT(Rms(heard, 0), 0.1);
  EXPECT_LT(Rms(heard, 1), 1e-3);
}

TEST_F(LoopbackAudio, ClipsAtOtherRatesPlayAtTheirOwnSpeed) {
  AudioClipPtr tone = SineClip("slow_rate", 441.0, 2.0, 22050, 1, 0.5);
  AudioSource& source = Source(tone, 1.0f, 1.0f, true);
  source.Play();
  // The device runs at twice the clip's rate. Playing the clip frame for frame would double its
  // speed and give about 1764 crossings instead of 882.
  EXPECT_NEAR(ZeroCrossings(Listen(1.0), 0), 882, 4);
}

TEST_F(LoopbackAudio, StopSilencesAndAOnceClipEnds) {
  AudioClipPtr shortTone = SineClip("short", 441.0, 0.2, kRate, 1, 0.5);
  AudioSource& once = Source(shortTone);
  once.Play();
  std::vector<float> heard = Listen(0.5);
  // The cast comes before the doubling, so the cut falls between whole frames and channel 0 stays
  // the left one. The clip lasts 0.2 s less the lead-in, so the first 0.15 s lie inside it.
  std::vector<float> firstPart(heard.begin(), heard.begin() + static_cast<long>(0.15 * kRate) * 2);
  // The last 0.2 s of a 0.5 s render start at 0.3 s, well after the clip has ended.
  std::vector<float> lastPart(heard.end() - static_cast<long>(0.2 * kRate) * 2, heard.end());
  EXPECT_GT(Rms(firstPart, 0), 0.1);
  EXPECT_EQ(Peak(lastPart, 0), 0.0) << "a clip without loop plays once";

  AudioSource& looping = Source(shortTone, 1.0f, 1.0f, true);
  looping.Play();
  std::vector<float> looped = Listen(0.5);
  std::vector<float> looptail(looped.end() - static_cast<long>(0.2 * kRate) * 2, looped.end());
  EXPECT_GT(Rms(looptail, 0), 0.1) << "a looping clip goes on";
  looping.Stop();
  // The peak can be exactly 0 because any easing out after Stop falls into the lead-in that Listen
  // drops.
  EXPECT_EQ(Peak(Listen(0.1), 0), 0.0);
}

TEST_F(LoopbackAudio, MuteSilencesWithoutStoppingAndVolumeScalesEverything) {
  AudioClipPtr tone = SineClip("tone", 441.0, 2.0, kRate, 1, 0.5);
  AudioSource& source = Source(tone, 1.0f, 1.0f, true);
  source.Play();
  double full = Rms(Listen(0.3), 0);
  system.SetMuted(true);
  EXPECT_TRUE(system.IsMuted());
  EXPECT_LT(Peak(Listen(0.3), 0), 1e-4);
  // Muting takes away the sound but not the playback, so the source is heard again below without
  // another Play.
  EXPECT_TRUE(source.IsPlaying());
  system.SetMuted(false);
  EXPECT_NEAR(Rms(Listen(0.3), 0) / full, 1.0, 0.01);
  system.SetVolume(0.5f);
  EXPECT_NEAR(Rms(Listen(0.3), 0) / full, 0.5, 0.01);
  // A master volume above 1 is stored as 1, which is why the value read back is compared exactly.
  system.SetVolume(7.0f);
  EXPECT_EQ(system.Volume(), 1.0f);
}

TEST(AudioSystem, StartsMutedWhenTheSettingSaysSo) {
  testing_support::EngineHarness engine;
  AudioSettings settings = Loopback();
  settings.muted = true;
  AudioSystem& system = engine::audio::Install(engine.Get(), settings);
  AudioSource* source = engine.CreateObject("speaker")->AddComponent<AudioSource>();
  source->clip = SineClip("tone", 441.0, 1.0, kRate, 1, 0.5);
  // Play is called once, while muted, and the clip does not loop. Both renders with their lead-ins
  // take about 0.52 s of its 1 s, so it is still running when the mute is lifted.
  source->Play();
  system.RenderLoopbackSamples(512);
  EXPECT_LT(Peak(system.RenderLoopbackSamples(kRate / 4), 0), 1e-4);
  system.SetMuted(false);
  system.RenderLoopbackSamples(512);
  EXPECT_GT(Rms(system.RenderLoopbackSamples(kRate / 4), 0), 0.1);
}

// Runs the same checks for a device that cannot be found and for output switched off. Apart from
// the log line both must behave alike: sources keep their state and their timing by the engine's
// clock, though no samples are produced.
TEST(AudioSystem, WithoutADeviceRunsMutedAfterOneLine) {
  struct Case {
    const char* what;
    AudioSettings settings;
    const char* line;
  };
  AudioSettings missing;
  missing.deviceName = "no such sound device";
  AudioSettings off;
  off.output = AudioSettings::Output::None;
  const Case cases[] = {
      {"a device that is not there", missing, "[audio] no sound device; running muted"},
      {"output off", off, "[audio] sound output is off; running muted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The captures start before the system is installed, because the line about the missing device
    // is logged during Install.
    engine::LogCapture log;
    engine::TraceCapture trace;
    testing_support::EngineHarness engine;
    AudioSystem& system = engine::audio::Install(engine.Get(), c.settings);
    EXPECT_FALSE(system.HasDevice());
    EXPECT_FALSE(system.IsLoopback());
    EXPECT_EQ(system.SampleRate(), 0);
    // Compares the whole log, so an extra line fails as surely as a missing one.
    ASSERT_EQ(log.Texts(), std::vector<std::string>{c.line});
    // Nothing can be heard, so a clip from a file is read for its length alone.
    auto file = system.Clips().Load("jump");
    ASSERT_TRUE(file.Ok()) << file.Error();
    EXPECT_FALSE(file.Value()->HasSamples());
    EXPECT_GT(file.Value()->Length(), 0.0);

    AudioSource* source = engine.CreateObject("speaker")->AddComponent<AudioSource>();
    source->clip = SineClip("tone", 441.0, 0.5);
    source->Play();
    source->PlayOneShot(SineClip("blip", 880.0, 0.1));
    EXPECT_TRUE(source->IsPlaying());
    // Id 0 means that the source holds no OpenAL source, though it counts as playing.
    EXPECT_EQ(source->SourceId(), 0u);
    EXPECT_TRUE(system.RenderLoopbackSamples(100).empty());
    system.SetMuted(true);
    system.SetVolume(0.3f);
    // The clip lasts 0.5 s: after 0.3 s it is still playing, and after 0.6 s it has ended without
    // a Stop.
    engine.RunFor(0.3);
    EXPECT_TRUE(source->IsPlaying()) << "the clock of a muted run still counts the clip";
    engine.RunFor(0.3);
    EXPECT_FALSE(source->IsPlaying());
    source->Play();
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(system.LiveSourceCount(), 0u);

    // Half the clip at pitch 1, then the other half at pitch 2 takes a quarter of its length.
    source->Play();
    // Uses up 0.25 s of the 0.5 s clip. At pitch 2 the next 0.1 s use 0.2 s more, which makes 0.45
    // and is still playing. The last 0.05 s would bring it to 0.55, past the end.
    engine.RunFor(0.25);
    source->pitch = 2.0f;
    engine.RunFor(0.1);
    EXPECT_TRUE(source->IsPlaying());
    engine.RunFor(0.05);
    EXPECT_FALSE(source->IsPlaying());

    auto sounds = trace.OfKind("sound");
    // Three calls of Play and one of PlayOneShot are traced in call order, even though nothing can
    // be heard. Stop adds no entry.
    ASSERT_EQ(sounds.size(), 4u);
    EXPECT_EQ(sounds[0]["clip"], "tone");
    EXPECT_EQ(sounds[1]["clip"], "blip");
    EXPECT_EQ(sounds[2]["clip"], "tone");
    EXPECT_EQ(sounds[3]["clip"], "tone");
    EXPECT_EQ(log.Count("[audio]"), 1) << "one line, then silence";
    EXPECT_EQ(log.ErrorCount(), 0);
  }
}

// The window opens the default device on a thread while it starts; the audio system takes the
// device and the clips decoded ahead. OpenAL's null output stands in for a sound card (each test
// runs in a process of its own, so this is set before OpenAL starts).
TEST(AudioSystem, TakesTheDefaultDeviceAndTheClipsOpenedEarly) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  TempFolder folder;
  WriteFile(folder.File("tone.wav"), Encode(SineSamples(440.0, 0.2, 44100, 1, 0.5), 44100, 1,
                                            SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  TempFolder other;
  struct Case {
    const char* what;
    std::string earlyFolder;
    bool decodedAhead;
  };
  const Case cases[] = {
      {"the same folder", folder.Path(), true},
      {"another folder", other.Path(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::LogCapture log;
    // Has to come before Install, which takes over what was opened here. The clips decoded ahead
    // are of use only if this folder is the one in the settings.
    AudioSystem::OpenDefaultDeviceEarly(c.earlyFolder);
    testing_support::EngineHarness engine;
    AudioSettings settings;
    settings.clipFolder = folder.Path();
    AudioSystem& system = engine::audio::Install(engine.Get(), settings);
    ASSERT_TRUE(system.HasDevice()) << "OpenAL's null output did not open";
    EXPECT_EQ(log.Count("[audio] playing on"), 1);
    // Asked before Load, which would bring the clip in itself and hide whether it had been decoded
    // ahead.
    EXPECT_EQ(system.Clips().Contains("tone"), c.decodedAhead);
    auto tone = system.Clips().Load("tone");
    ASSERT_TRUE(tone.Ok()) << tone.Error();
    EXPECT_TRUE(tone.Value()->HasSamples());
    // Taken: nothing is left to drop.
    AudioSystem::DropEarlyDevice();
    EXPECT_EQ(log.ErrorCount(), 0);
  }
  // One that no system takes is closed, and the next system opens its own.
  AudioSystem::OpenDefaultDeviceEarly(folder.Path());
  AudioSystem::DropEarlyDevice();
  testing_support::EngineHarness engine;
  AudioSettings settings;
  settings.clipFolder = folder.Path();
  AudioSystem& system = engine::audio::Install(engine.Get(), settings);
  EXPECT_TRUE(system.HasDevice());
  // The folder matches this time, so a clip found here would have outlived the drop.
  EXPECT_FALSE(system.Clips().Contains("tone"));
}

// The engines follow one another, since only one may run at a time. Each round ends by destroying
// its harness, and the next must get a working device again and be heard through it.
TEST(AudioSystem, ASecondEngineOpensItsOwnDevice) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    testing_support::EngineHarness engine;
    AudioSystem& system = engine::audio::Install(engine.Get(), Loopback());
    ASSERT_TRUE(system.HasDevice());
    AudioSource* source = engine.CreateObject("speaker")->AddComponent<AudioSource>();
    source->clip = SineClip("tone", 441.0, 1.0, kRate, 1, 0.5);
    source->loop = true;
    source->Play();
    system.RenderLoopbackSamples(512);
    EXPECT_GT(Rms(system.RenderLoopbackSamples(kRate / 10), 0), 0.1);
  }
}
