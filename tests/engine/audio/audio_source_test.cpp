/*
 * Checks the component that plays clips in a scene: its fields in scene files, its playback over
 * time, the OpenAL voices it takes and gives back, and what it writes to the trace and the log.
 * The fixture writes a short clip to a scratch folder, installs the audio system with loopback
 * output and lets the engine read scenes from the same folder. Time moves on in two ways: frames
 * advance the engine, which IsPlaying() follows, while sound is produced when a test asks for
 * rendered samples. Voice counts come from the audio system, so a test can see a leak that the
 * component itself would not show.
 */
#include "engine/audio/audio_source.h"
#include "audio_test_support.h"
#include "engine/audio/audio_system.h"
#include "engine/base/log.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/trace.h"
#include "engine/data/scene_files.h"
#include "support/engine_harness.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>

using engine::AudioClipPtr;
using engine::AudioSettings;
using engine::AudioSource;
using engine::AudioSystem;
using namespace audio_test;

namespace {

// At this rate a 441 Hz tone repeats every 100 samples exactly.
constexpr int kRate = 44100;
// The timing tests step by a quarter of this, about 4 ms, so that the step stays small beside
// their margins.
constexpr double kFrame = 1.0 / 60.0;

// An engine with loopback sound and a scratch assets folder holding scenes and clips.
class AudioScene : public ::testing::Test {
 protected:
  // The folders and the clip are written before the audio system and the scene source are pointed
  // at them. The clip lasts 0.5 s, and the timing tests below count on that length.
  AudioScene() {
    std::filesystem::create_directories(assets.File("scenes"));
    std::filesystem::create_directories(assets.File("audio"));
    WriteFile(assets.File("audio/beep.wav"), Encode(SineSamples(441.0, 0.5, kRate, 1, 0.5), kRate,
                                                    1, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    AudioSettings settings;
    settings.output = AudioSettings::Output::Loopback;
    settings.clipFolder = assets.File("audio");
    system = &engine::audio::Install(engine.Get(), settings);
    files = std::make_unique<engine::data::SceneFiles>(assets.Path());
    engine.SetSceneSource(files.get());
  }

  // Takes the bare scene name, the same one that is later passed to Load.
  void WriteScene(const std::string& name, const std::string& text) {
    std::string path = assets.File("scenes/" + name + ".json");
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // Loads a scene alone and runs the frame in which the load completes.
  void Load(const std::string& name) {
    // A failed ASSERT leaves this helper only, not the test that called it; it also needs the
    // helper to return void.
    ASSERT_TRUE(engine::SceneManager::LoadScene(name));
    engine.Frame(kFrame);
  }
  // The scene object owns the component, so the reference is good until that object is destroyed.
  // The clip is set after the component was added, and nothing sounds until the test calls Play.
  AudioSource& NewSource(const std::string& name, const AudioClipPtr& clip) {
    AudioSource* source = engine.CreateObject(name)->AddComponent<AudioSource>();
    source->clip = clip;
    return *source;
  }

  // Declared first and so destroyed last: the folder outlives the engine and the scene source that
  // use it.
  TempFolder assets;
  testing_support::EngineHarness engine;
  AudioSystem* system = nullptr;
  std::unique_ptr<engine::data::SceneFiles> files;
};

}  // namespace

TEST_F(AudioScene, SceneFilesSetTheFieldsAndLoadTheClipByName) {
  // Capture starts before the load, since playOnAwake plays during it.
  engine::TraceCapture trace;
  WriteScene("Level", R"({"objects": [
    {"name": "Music", "components": [{"type": "AudioSource", "clip": "beep", "volume": 0.4,
      "pitch": 1.5, "loop": true, "playOnAwake": true}]},
    {"name": "Quiet", "components": [{"type": "AudioSource", "clip": null}]}
  ]})");
  Load("Level");
  AudioSource* music = engine.Find("Music")->GetComponent<AudioSource>();
  ASSERT_NE(music, nullptr);
  ASSERT_TRUE(music->clip);
  EXPECT_EQ(music->clip->Name(), "beep");
  EXPECT_NEAR(music->clip->Length(), 0.5, 1e-3);
  EXPECT_FLOAT_EQ(music->volume, 0.4f);
  EXPECT_FLOAT_EQ(music->pitch, 1.5f);
  EXPECT_TRUE(music->loop);
  EXPECT_TRUE(music->playOnAwake);
  EXPECT_TRUE(music->IsPlaying()) << "playOnAwake starts it when the scene starts";
  // A nonzero id means that the component holds an OpenAL source; 0 means that it holds none.
  EXPECT_NE(music->SourceId(), 0u);

  AudioSource* quiet = engine.Find("Quiet")->GetComponent<AudioSource>();
  ASSERT_NE(quiet, nullptr);
  EXPECT_FALSE(quiet->clip);
  // From here on the defaults are checked, for fields that the scene file leaves out.
  EXPECT_FLOAT_EQ(quiet->volume, 1.0f);
  EXPECT_FLOAT_EQ(quiet->pitch, 1.0f);
  EXPECT_FALSE(quiet->loop);
  EXPECT_FALSE(quiet->playOnAwake);
  EXPECT_FALSE(quiet->IsPlaying());

  auto sounds = trace.OfKind("sound");
  // One event for two components: "Quiet" loaded without a sound.
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0]["clip"], "beep");
  EXPECT_EQ(music->clip.get(), system->Clips().Load("beep").Value().get())
      << "scene files share the cached clip";
}

TEST_F(AudioScene, ABadClipFieldFailsTheLoadWithTheReason) {
  // The file stops inside the RIFF header, so it exists under the right name but cannot be
  // decoded.
  WriteFile(assets.File("audio/broken.wav"), {'R', 'I', 'F', 'F', 0, 0});
  struct Case {
    const char* what;
    const char* clipValue;
    std::vector<std::string> inError;
  };
  // The clip value is pasted into the JSON as it stands, so names carry their own quotes and the 3
  // arrives as a number.
  const Case cases[] = {
      {"missing clip", "\"nothere\"", {"scenes/Bad.json", "Speaker", "nothere.ogg", "nothere.wav"}},
      {"broken file", "\"broken\"", {"scenes/Bad.json", "Speaker", "broken.wav"}},
      {"a number", "3", {"scenes/Bad.json", "Speaker", "expected the name of a clip"}},
      {"a path", "\"../scenes/Bad\"", {"not a plain file name"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case, so the count of one error below is for this load alone.
    engine::LogCapture log;
    WriteScene("Bad", std::string(R"({"objects": [{"name": "Speaker", "components": [)") +
                          R"({"type": "AudioSource", "clip": )" + c.clipValue + "}]}]}");
    Load("Bad");
    EXPECT_EQ(engine.Find("Speaker"), nullptr) << "no partly built scene";
    ASSERT_EQ(log.ErrorCount(), 1) << testing::PrintToString(log.Texts());
    std::string error = log.Texts(engine::Log::Level::Error)[0];
    for (const std::string& part : c.inError) {
      EXPECT_NE(error.find(part), std::string::npos) << error;
    }
  }
}

// A plain TEST, because the fixture would install the audio system whose absence is the point
// here.
TEST(AudioSourceFields, AClipNeedsTheAudioSystemToLoad) {
  TempFolder assets;
  std::filesystem::create_directories(assets.File("scenes"));
  std::string text =
      R"({"objects": [{"name": "Speaker", "components": [{"type": "AudioSource", "clip": "x"}]}]})";
  WriteFile(assets.File("scenes/S.json"), std::vector<uint8_t>(text.begin(), text.end()));
  // Makes the component type known without installing any sound, so the load gets as far as the
  // clip field and fails there.
  engine::RegisterAudioComponents();
  testing_support::EngineHarness engine;
  engine::data::SceneFiles files(assets.Path());
  engine.SetSceneSource(&files);
  engine::LogCapture log;
  ASSERT_TRUE(engine::SceneManager::LoadScene("S"));
  engine.Frame(kFrame);
  ASSERT_EQ(log.ErrorCount(), 1);
  // The error has to name the call that the program left out.
  EXPECT_NE(log.Texts()[0].find("engine::audio::Install"), std::string::npos) << log.Texts()[0];
}

// The trace records calls, not what is heard: a second Play while the clip still sounds is an
// event of its own, and Stop adds none.
TEST_F(AudioScene, EveryPlayAndOneShotGoesToTheTrace) {
  engine::TraceCapture trace;
  AudioClipPtr jump = SineClip("jump", 600.0, 0.1);
  AudioSource& source = NewSource("Speaker", SineClip("theme", 441.0, 1.0));
  source.Play();
  source.Play();
  source.PlayOneShot(jump);
  source.Stop();
  std::vector<std::string> clips;
  for (const auto& event : trace.OfKind("sound")) {
    ASSERT_EQ(event["kind"], "sound");
    clips.push_back(event["clip"]);
  }
  EXPECT_EQ(clips, (std::vector<std::string>{"theme", "theme", "jump"}));
}

TEST_F(AudioScene, MisuseLogsAndPlaysNothing) {
  engine::TraceCapture trace;
  engine::LogCapture log;
  AudioSource& empty = NewSource("Empty", nullptr);
  empty.Play();
  empty.PlayOneShot(nullptr);
  EXPECT_FALSE(empty.IsPlaying());

  // This source has a clip, so being disabled is the one thing wrong with it.
  AudioSource& off = NewSource("Off", SineClip("tone", 441.0, 1.0));
  off.SetEnabled(false);
  off.Play();
  EXPECT_FALSE(off.IsPlaying());
  // Stop on a disabled source is no misuse: the count of exactly three errors below would show a
  // fourth.
  off.Stop();

  EXPECT_TRUE(trace.OfKind("sound").empty());
  std::vector<std::string> errors = log.Texts(engine::Log::Level::Error);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "[audio] 'Empty': Play with no clip");
  EXPECT_EQ(errors[1], "[audio] 'Empty': PlayOneShot with no clip");
  EXPECT_EQ(errors[2], "[audio] 'Off': Play on a source that is not running");
  EXPECT_EQ(system->LiveSourceCount(), 0u);
}

// The 0.5 s clip lasts 0.5 / pitch seconds: 0.5 at pitch 1, 0.25 at pitch 2 and 1.0 at pitch 0.5.
// Each case looks once shortly before that end and once shortly after it.
TEST_F(AudioScene, IsPlayingFollowsTheClipLengthAtThePitch) {
  struct Case {
    float pitch;
    bool loop;
    double playingAt;  // seconds after Play when it still plays
    double doneAt;  // seconds after Play when it has stopped (never for a loop)
  };
  const Case cases[] = {
      {1.0f, false, 0.4, 0.6},
      {2.0f, false, 0.2, 0.3},
      {0.5f, false, 0.9, 1.1},
      {1.0f, true, 2.0, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("pitch " + std::to_string(c.pitch) + (c.loop ? " looping" : ""));
    AudioSource& source = NewSource("Speaker", system->Clips().Load("beep").Value());
    source.pitch = c.pitch;
    source.loop = c.loop;
    source.Play();
    EXPECT_TRUE(source.IsPlaying()) << "playing at once";
    engine.RunFor(c.playingAt, kFrame / 4);
    EXPECT_TRUE(source.IsPlaying());
    // Runs just the rest of the time, so that doneAt is counted from Play and not from the check
    // above.
    engine.RunFor(c.doneAt - c.playingAt, kFrame / 4);
    // After 3 s the looping clip has gone round six times and must still play; the others must
    // have ended.
    EXPECT_EQ(source.IsPlaying(), c.loop);
    source.Stop();
    EXPECT_FALSE(source.IsPlaying());
  }
}

TEST_F(AudioScene, TurningLoopOffLetsTheCurrentRoundFinish) {
  AudioSource& source = NewSource("Speaker", system->Clips().Load("beep").Value());
  source.loop = true;
  source.Play();
  // 1.25 s is two full rounds of 0.5 s and half of the third, which ends at 1.5 s.
  engine.RunFor(1.25, kFrame / 4);
  ASSERT_TRUE(source.IsPlaying());
  source.loop = false;
  engine.Frame(kFrame / 4);
  // Now at about 1.40 s, before the round ends; the next 0.15 s lead to about 1.55 s, just past
  // it.
  engine.RunFor(0.15, kFrame / 4);
  EXPECT_TRUE(source.IsPlaying()) << "a quarter of the round is left";
  engine.RunFor(0.15, kFrame / 4);
  EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioScene, SourcesGoBackWhenDisabledOrDestroyed) {
  AudioClipPtr tone = SineClip("tone", 441.0, 1.0);
  AudioSource& first = NewSource("First", tone);
  AudioSource& second = NewSource("Second", tone);
  first.loop = true;
  first.Play();
  second.Play();
  first.PlayOneShot(tone);
  // One voice for each of the two clips and one for the one-shot, which does not take over the
  // voice of its source.
  EXPECT_EQ(system->LiveSourceCount(), 3u);

  // No frame runs before the count, so disabling has to free the voices at once, unlike Destroy
  // further down.
  first.GetSceneObject().SetActive(false);
  EXPECT_EQ(system->LiveSourceCount(), 1u) << "the disabled source and its one-shot are freed";
  EXPECT_FALSE(first.IsPlaying());
  EXPECT_EQ(first.SourceId(), 0u);
  first.GetSceneObject().SetActive(true);
  EXPECT_FALSE(first.IsPlaying()) << "enabling again does not resume without playOnAwake";

  engine::Destroy(&second.GetSceneObject());
  EXPECT_EQ(system->LiveSourceCount(), 1u) << "destroy is deferred to the end of the frame";
  engine.Frame(kFrame);
  EXPECT_EQ(system->LiveSourceCount(), 0u);
}

TEST_F(AudioScene, PlayOnAwakePlaysEachTimeTheSourceIsEnabled) {
  engine::TraceCapture trace;
  engine::SceneObject* object = engine.CreateObject("Speaker");
  // Inactive before the component is added: the clip and playOnAwake can then be set before the
  // source is enabled for the first time.
  object->SetActive(false);
  AudioSource* source = object->AddComponent<AudioSource>();
  source->clip = SineClip("tone", 441.0, 1.0);
  source->playOnAwake = true;
  EXPECT_TRUE(trace.OfKind("sound").empty());
  object->SetActive(true);
  EXPECT_TRUE(source->IsPlaying());
  source->SetEnabled(false);
  EXPECT_FALSE(source->IsPlaying());
  source->SetEnabled(true);
  EXPECT_TRUE(source->IsPlaying());
  // One sound for activating the object and one for enabling the component again.
  EXPECT_EQ(trace.OfKind("sound").size(), 2u);
}

TEST_F(AudioScene, FinishedOneShotsFreeTheirVoices) {
  AudioSource& source = NewSource("Speaker", SineClip("tone", 441.0, 1.0));
  AudioClipPtr blip = SineClip("blip", 880.0, 0.05);
  source.PlayOneShot(blip);
  source.PlayOneShot(blip, 0.5f);
  EXPECT_EQ(system->LiveSourceCount(), 2u);
  engine.Frame(kFrame);
  EXPECT_EQ(system->LiveSourceCount(), 2u) << "still sounding: nothing was rendered yet";
  // A tenth of a second of sound, twice the length of the blip, so both one-shots have run out.
  // The frame that follows gives the engine its chance to free their voices.
  system->RenderLoopbackSamples(kRate / 10);
  engine.Frame(kFrame);
  EXPECT_EQ(system->LiveSourceCount(), 0u);
}

TEST_F(AudioScene, OneShotsPlayOverTheClipAtTheirOwnVolume) {
  AudioClipPtr tone = SineClip("tone", 441.0, 1.0, kRate, 1, 0.4);
  AudioSource& source = NewSource("Speaker", tone);
  source.PlayOneShot(tone, 1.0f);
  // The first 512 frames are thrown away, here and below, so that the start of the sound does not
  // enter the measurement.
  system->RenderLoopbackSamples(512);
  double once = Rms(system->RenderLoopbackSamples(kRate / 5), 0);
  // About 0.21 s of the 1 s tone has been rendered, so it would still sound under the second
  // measurement if Stop did not end one-shots too.
  source.Stop();
  source.volume = 0.5f;
  source.PlayOneShot(tone, 0.5f);
  system->RenderLoopbackSamples(512);
  // The volume of the source and that of the one-shot multiply: 0.5 * 0.5 = 0.25 of the first
  // level.
  EXPECT_NEAR(Rms(system->RenderLoopbackSamples(kRate / 5), 0) / once, 0.25, 0.01);
}

TEST_F(AudioScene, CopiesKeepTheSettingsButNotThePlayback) {
  AudioSource& original = NewSource("Speaker", SineClip("tone", 441.0, 1.0));
  original.volume = 0.3f;
  original.pitch = 1.2f;
  original.loop = true;
  original.Play();
  // Copied while the original plays, which is when a voice could wrongly be carried over.
  engine::SceneObject* copy = engine::Instantiate(original.GetSceneObject());
  AudioSource* copied = copy->GetComponent<AudioSource>();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->clip.get(), original.clip.get());
  EXPECT_FLOAT_EQ(copied->volume, 0.3f);
  EXPECT_FLOAT_EQ(copied->pitch, 1.2f);
  EXPECT_TRUE(copied->loop);
  EXPECT_FALSE(copied->IsPlaying());
  // The copy must not share the voice: two components with one id would both control and free it.
  EXPECT_EQ(copied->SourceId(), 0u);
  EXPECT_NE(original.SourceId(), 0u);
}

TEST_F(AudioScene, RunningOutOfVoicesDropsSoundsWithOneError) {
  engine::LogCapture log;
  AudioClipPtr tone = SineClip("tone", 441.0, 0.5);
  std::vector<AudioSource*> sources;
  // More sources than there are voices: with 256 of them, the last 44 get none.
  for (int i = 0; i < 300; ++i) {
    sources.push_back(&NewSource("Speaker" + std::to_string(i), tone));
    sources.back()->Play();
  }
  size_t voiced = 0;
  for (AudioSource* source : sources) voiced += source->SourceId() != 0 ? 1 : 0;
  EXPECT_LT(voiced, sources.size()) << "OpenAL Soft has 256 voices by default";
  // No voice is taken without an owner, and none is counted twice.
  EXPECT_EQ(voiced, system->LiveSourceCount());
  // Many sounds are dropped, but the log gets one line, not one for each.
  EXPECT_EQ(log.Count("[audio] no OpenAL source left"), 1);
  EXPECT_TRUE(sources.back()->IsPlaying()) << "a dropped sound still counts as playing";

  // Freeing voices lets later sounds through again.
  for (int i = 0; i < 10; ++i) engine::Destroy(&sources[static_cast<size_t>(i)]->GetSceneObject());
  engine.Frame(kFrame);
  sources.back()->Play();
  EXPECT_NE(sources.back()->SourceId(), 0u);
}
