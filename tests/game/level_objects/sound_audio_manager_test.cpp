/*
 * These tests cover AudioManager, which makes one AudioSource for each configured sound, starts
 * the theme itself and plays other sounds by name or enumerator. One manager at a time is the
 * instance: it survives scene loads, and later ones remove themselves. Playback is judged by the
 * trace, where a started clip leaves a "sound" event, and by the fields of the sources. Tests load
 * a text scene, which also runs a frame, and then look at the instance.
 */
#include "game/level_objects/audio_manager.h"
#include "game/level_objects/level_object_components.h"
#include "game/toolkit/enum_helpers.h"

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/trace.h"
#include "engine/data/scene_files.h"
#include "support/engine_harness.h"
#include "support/text_scenes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using testing_support::AssetsDir;
using testing_support::TextScenes;

using engine::SceneObject;
using game::AudioManager;

// Jump appears twice with different clips, so the clip played shows which entry was found. Entries
// that leave out volume, pitch or loop test the defaults.
constexpr const char* kMain = R"({"objects": [
  {"name": "Audio", "components": [{"type": "AudioManager", "sounds": [
    {"name": "Theme", "clip": "theme", "loop": true, "volume": 0.4, "pitch": 1.2},
    {"name": "Jump", "clip": "jump"},
    {"name": "SuperJump", "clip": "super_jump", "volume": 0.7},
    {"name": "Jump", "clip": "fail"},
    {"name": "Fail", "clip": "fail"}
  ]}]},
  {"name": "Monitor"}
]})";

class SoundAudioManagerTest : public ::testing::Test {
 protected:
  SoundAudioManagerTest() {
    engine::AudioSettings settings;
    // No output is needed, since the tests read trace events and source fields rather than
    // rendered samples.
    settings.output = engine::AudioSettings::Output::None;
    settings.clipFolder = AssetsDir() + "/audio";
    engine::audio::Install(engine.Get(), settings);
    game::RegisterLevelObjectComponents();
    engine.SetSceneSource(&scenes);
    scenes.texts["Main"] = kMain;
    scenes.texts["Level1"] = R"({"objects": [{"name": "Road"}]})";
  }
  void Load(const std::string& name, engine::LoadSceneMode mode = engine::LoadSceneMode::Single) {
    ASSERT_TRUE(engine::SceneManager::LoadScene(name, mode));
    // The frame lets the loaded objects start, so the manager and its theme are ready when Load
    // returns.
    Step();
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.Frame(0.02);
  }
  /// The clips played so far, from the trace.
  std::vector<std::string> Played() const {
    std::vector<std::string> clips;
    // The list grows over the whole test and is never cleared, so callers compare it in full or
    // remember its earlier size.
    for (const auto& event : trace.OfKind("sound")) clips.push_back(event["clip"]);
    return clips;
  }

  // Declared before the engine, the capture is built first and destroyed last, so it spans the
  // engine's whole life.
  engine::TraceCapture trace;
  testing_support::EngineHarness engine;
  TextScenes scenes;
};

TEST_F(SoundAudioManagerTest, MakesASourcePerSoundAndStartsTheThemeOnce) {
  Load("Main");
  AudioManager* manager = AudioManager::Instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->GetSceneObject().Name(), "Audio");
  const auto sources = manager->GetSceneObject().GetComponents<engine::AudioSource>();
  ASSERT_EQ(sources.size(), manager->sounds.size());
  struct Expect {
    const char* clip;
    float volume, pitch;
    bool loop;
  };
  // The rows follow the order of the sounds in kMain, because the loop matches sound, source and
  // row by index.
  const Expect expected[] = {{"theme", 0.4f, 1.2f, true},
                             {"jump", 1.0f, 1.0f, false},
                             {"super_jump", 0.7f, 1.0f, false},
                             {"fail", 1.0f, 1.0f, false},
                             {"fail", 1.0f, 1.0f, false}};
  for (size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE("sound " + std::to_string(i));
    const game::Sound& sound = manager->sounds[i];
    EXPECT_EQ(sound.source.Get(), sources[i]);
    ASSERT_NE(sources[i]->clip, nullptr);
    EXPECT_EQ(sources[i]->clip->Name(), expected[i].clip);
    EXPECT_FLOAT_EQ(sources[i]->volume, expected[i].volume);
    EXPECT_FLOAT_EQ(sources[i]->pitch, expected[i].pitch);
    EXPECT_EQ(sources[i]->loop, expected[i].loop);
  }
  // The test has not called Play, so this single event is the manager starting the theme by
  // itself.
  EXPECT_EQ(Played(), std::vector<std::string>{"theme"});
  EXPECT_TRUE(sources[0]->IsPlaying());
  // 100 frames are 2 s of engine time. The theme must keep playing through them without adding
  // another event to the trace.
  Step(100);
  EXPECT_TRUE(sources[0]->IsPlaying()) << "the theme loops";
  EXPECT_EQ(Played(), std::vector<std::string>{"theme"});
}

TEST_F(SoundAudioManagerTest, PlayTakesTheFirstSoundOfExactlyThatName) {
  Load("Main");
  AudioManager* manager = AudioManager::Instance();
  ASSERT_NE(manager, nullptr);
  struct Case {
    std::string name;
    std::vector<std::string> plays;
  };
  // The lookup goes by sound name, not clip name: "theme" is a clip in this scene yet plays
  // nothing. Case and trailing spaces count too.
  const Case cases[] = {
      {"Jump", {"jump"}},  // the second "Jump" is never reached
      {"SuperJump", {"super_jump"}},
      {"Fail", {"fail"}},
      {"Theme", {"theme"}},
      {"theme", {}},
      {"THEME", {}},
      {"Theme ", {}},
      {"", {}},
      {"Win", {}},  // a sound of the enumeration that this scene does not configure
  };
  engine::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.name + "'");
    // Only clips added by this call are compared. In the first case the theme is already listed,
    // so before is 1 and "jump" is read from index 1.
    const size_t before = Played().size();
    manager->Play(c.name);
    const auto played = Played();
    EXPECT_EQ(std::vector<std::string>(played.begin() + static_cast<long>(before), played.end()),
              c.plays);
  }
  EXPECT_TRUE(log.Lines().empty()) << "unknown names are ignored silently";
}

TEST_F(SoundAudioManagerTest, EnumeratorsNameTheSounds) {
  Load("Main");
  AudioManager* manager = AudioManager::Instance();
  ASSERT_NE(manager, nullptr);
  struct Case {
    AudioManager::Sounds sound;
    const char* name;
    int value;
  };
  const Case cases[] = {{AudioManager::Sounds::Theme, "Theme", 0},
                        {AudioManager::Sounds::Success, "Success", 1},
                        {AudioManager::Sounds::Win, "Win", 2},
                        {AudioManager::Sounds::Jump, "Jump", 3},
                        {AudioManager::Sounds::SuperJump, "SuperJump", 4},
                        {AudioManager::Sounds::Fail, "Fail", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(game::EnumName(c.sound), c.name);
    EXPECT_EQ(static_cast<int>(c.sound), c.value);
  }
  // The enumerator overload must reach the same entry as the name "SuperJump", whose clip is
  // super_jump.
  manager->Play(AudioManager::Sounds::SuperJump);
  EXPECT_EQ(Played().back(), "super_jump");
}

TEST_F(SoundAudioManagerTest, TheFirstManagerOutlivesSceneLoadsAndLaterOnesRemoveThemselves) {
  Load("Main");
  AudioManager* first = AudioManager::Instance();
  ASSERT_NE(first, nullptr);
  engine::Ref<SceneObject> firstObject = &first->GetSceneObject();

  struct Case {
    const char* what;
    const char* scene;
    engine::LoadSceneMode mode;
  };
  // The cases run in order on one engine and build on each other: the manager from the first load
  // must live through all three.
  const Case cases[] = {
      {"a level loaded alone", "Level1", engine::LoadSceneMode::Single},
      {"the main scene loaded again alone", "Main", engine::LoadSceneMode::Single},
      {"a second main scene beside it", "Main", engine::LoadSceneMode::Additive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(c.scene, c.mode);
    // Load has already run one frame; a second gives a surplus manager time to be gone before the
    // objects are counted.
    Step();
    EXPECT_TRUE(firstObject);
    EXPECT_EQ(AudioManager::Instance(), first);
    EXPECT_EQ(engine.FindObjectsOfType<AudioManager>().size(), 1u);
    // The trace covers the whole test, so a surplus manager that started its theme before removing
    // itself would show up here.
    EXPECT_EQ(Played(), std::vector<std::string>{"theme"}) << "the theme never starts twice";
    EXPECT_EQ(first->GetSceneObject().GetComponents<engine::AudioSource>().size(), 5u);
  }
  // The scene's other objects came and went with their scene; only the manager is kept.
  EXPECT_NE(engine.Find("Monitor"), nullptr);
}

TEST_F(SoundAudioManagerTest, ADestroyedManagerCountsAsNoneAndANewOneTakesOver) {
  // No manager may be left over from a test that ran earlier in the same process.
  EXPECT_EQ(AudioManager::Instance(), nullptr);
  Load("Main");
  ASSERT_NE(AudioManager::Instance(), nullptr);
  engine::Destroy(&AudioManager::Instance()->GetSceneObject());
  Step();
  EXPECT_EQ(AudioManager::Instance(), nullptr);
  Load("Main");
  ASSERT_NE(AudioManager::Instance(), nullptr);
  // One theme for each of the two managers. The extra parentheses keep the macro from splitting
  // its arguments at the comma inside the braces.
  EXPECT_EQ(Played(), (std::vector<std::string>{"theme", "theme"}));
}

TEST_F(SoundAudioManagerTest, ASoundWithoutAClipIsSkippedWithTheSourcesError) {
  scenes.texts["Quiet"] = R"({"objects": [{"name": "Audio", "components": [
    {"type": "AudioManager", "sounds": [{"name": "Theme"}]}]}]})";
  // The capture must be in place before the load, because the error is logged while the manager
  // starts its theme.
  engine::LogCapture log;
  Load("Quiet");
  AudioManager* manager = AudioManager::Instance();
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->sounds.size(), 1u);
  EXPECT_EQ(manager->sounds[0].volume, 1.0f);
  EXPECT_EQ(manager->sounds[0].pitch, 1.0f);
  EXPECT_FALSE(manager->sounds[0].loop);
  EXPECT_TRUE(Played().empty());
  EXPECT_EQ(log.Texts(engine::Log::Level::Error).size(), 1u);
}

TEST_F(SoundAudioManagerTest, AClipThatIsNotThereFailsTheLoad) {
  scenes.texts["Broken"] = R"({"objects": [{"name": "Audio", "components": [
    {"type": "AudioManager", "sounds": [{"name": "Theme", "clip": "no_such_clip"}]}]}]})";
  engine::LogCapture log;
  // LoadScene returns true even here; the failure shows only in the missing manager and the log. A
  // sound with no clip key, by contrast, leaves the manager alive.
  ASSERT_TRUE(engine::SceneManager::LoadScene("Broken"));
  Step();
  EXPECT_EQ(AudioManager::Instance(), nullptr);
  const auto errors = log.Texts(engine::Log::Level::Error);
  ASSERT_FALSE(errors.empty());
  // The first error has to name both the clip and the scene, so that the bad entry can be found
  // from the log alone.
  EXPECT_NE(errors[0].find("no_such_clip"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("Broken"), std::string::npos) << errors[0];
}

}  // namespace
