// The game's sound list as Main.json configures it, rendered through OpenAL's loopback device:
// the machine's hum follows its speed in pitch and loudness, and no moment of the game, with
// every sound that can meet there playing at once, drives the output past full scale.

#include "game/level_objects/audio_manager.h"
#include "game/level_objects/level_object_components.h"

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/scene_manager.h"
#include "support/engine_harness.h"
#include "support/test_files.h"
#include "support/text_scenes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using game::AudioManager;
using testing_support::AssetsDir;
using testing_support::ReadFile;

constexpr int kRate = 44100;

double Peak(const std::vector<float>& stereo) {
  double peak = 0.0;
  for (float sample : stereo) peak = std::max(peak, static_cast<double>(std::fabs(sample)));
  return peak;
}

double Rms(const std::vector<float>& stereo) {
  double sum = 0.0;
  for (size_t i = 0; i < stereo.size(); i += 2) sum += stereo[i] * stereo[i];
  return std::sqrt(sum / static_cast<double>(std::max<size_t>(1, stereo.size() / 2)));
}

// Upward crossings of zero per second on the left channel: twice the pitch of the hum's lowest
// partial shows up as a ratio, whatever its waveform.
double CrossingsPerSecond(const std::vector<float>& stereo) {
  int crossings = 0;
  for (size_t i = 2; i < stereo.size(); i += 2) {
    if (stereo[i - 2] < 0.0f && stereo[i] >= 0.0f) ++crossings;
  }
  return crossings / (static_cast<double>(stereo.size() / 2) / kRate);
}

// The main scene's sound player alone, as Main.json has it.
std::string AudioScene() {
  const nlohmann::json main = nlohmann::json::parse(ReadFile(AssetsDir() + "/scenes/Main.json"));
  for (const auto& object : main["objects"]) {
    if (object.value("name", "") != "Audio") continue;
    nlohmann::json scene = {{"objects", nlohmann::json::array({object})}};
    return scene.dump();
  }
  return "";
}

class SoundMixTest : public ::testing::Test {
 protected:
  SoundMixTest() {
    engine::AudioSettings settings;
    settings.output = engine::AudioSettings::Output::Loopback;
    settings.loopbackSampleRate = kRate;
    settings.clipFolder = AssetsDir() + "/audio";
    system = &engine::audio::Install(engine.Get(), settings);
    game::RegisterLevelObjectComponents();
    engine.SetSceneSource(&scenes);
    scenes.texts["Main"] = AudioScene();
  }
  void SetUp() override {
    ASSERT_FALSE(scenes.texts["Main"].empty()) << "Main.json has no Audio object";
    ASSERT_TRUE(engine::SceneManager::LoadScene("Main"));
    engine.Frame(1.0 / 60.0);
    manager = AudioManager::Instance();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(system->IsLoopback());
  }
  engine::AudioSource* Source(const std::string& name) {
    for (game::Sound& sound : manager->sounds) {
      if (sound.name == name) return sound.source.Get();
    }
    return nullptr;
  }
  void StopAll() {
    for (game::Sound& sound : manager->sounds) {
      if (engine::AudioSource* source = sound.source.Get()) source->Stop();
    }
    engine.Frame(1.0 / 60.0);
  }
  // Renders a short lead-in (OpenAL eases changes in over a few samples), then seconds.
  std::vector<float> Listen(double seconds) {
    engine.Frame(1.0 / 60.0);
    system->RenderLoopbackSamples(512);
    return system->RenderLoopbackSamples(static_cast<int>(seconds * kRate));
  }

  testing_support::EngineHarness engine;
  engine::AudioSystem* system = nullptr;
  testing_support::TextScenes scenes;
  AudioManager* manager = nullptr;
};

TEST_F(SoundMixTest, TheHumRisesInPitchAndLoudnessWithTheMachinesSpeed) {
  // The theme started with the manager; the hum alone is listened to.
  StopAll();
  manager->SetHumSpeed(0.25f);
  ASSERT_TRUE(manager->HumPlaying());
  const std::vector<float> slow = Listen(1.0);
  manager->SetHumSpeed(1.0f);
  const std::vector<float> fast = Listen(1.0);
  ASSERT_GT(Rms(slow), 0.01) << "the hum is heard at low speed";
  const double expectedPitch = AudioManager::HumPitch(1.0f) / AudioManager::HumPitch(0.25f);
  EXPECT_NEAR(CrossingsPerSecond(fast) / CrossingsPerSecond(slow), expectedPitch,
              expectedPitch * 0.1);
  const double expectedLoudness = AudioManager::HumVolume(1.0f) / AudioManager::HumVolume(0.25f);
  EXPECT_NEAR(Rms(fast) / Rms(slow), expectedLoudness, expectedLoudness * 0.15);

  // At rest, and below the threshold of rest, it is silent.
  for (float share : {0.0f, AudioManager::kHumRest * 0.5f}) {
    SCOPED_TRACE("share " + std::to_string(share));
    manager->SetHumSpeed(share);
    EXPECT_FALSE(manager->HumPlaying());
    EXPECT_LT(Peak(Listen(0.3)), 1e-4);
  }
}

TEST_F(SoundMixTest, NoMomentOfTheGameClips) {
  // Each moment with the sounds that can sound together there, started in the same frame so that
  // their loudest parts meet. The theme loops under all of them.
  struct Moment {
    const char* name;
    float humSpeed;
    std::vector<const char*> cues;
  };
  const std::vector<Moment> moments = {
      {"driving, a diamond and a spill", 1.0f, {"Success", "Spill"}},
      {"a crash, its cargo spilling", 1.0f, {"Jump", "Spill"}},
      {"a fall, its cargo spilling", 1.0f, {"Fall", "Spill"}},
      {"the tube at the finish", 0.0f, {"Tube"}},
      {"the win", 0.0f, {"Win", "Click"}},
      {"the loss, a button pressed", 0.0f, {"Fail", "Click"}},
      {"every sound at once",
       1.0f,
       {"Success", "Win", "Jump", "SuperJump", "Fail", "Spill", "Tube", "Click", "Fall"}},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    StopAll();
    manager->Play(AudioManager::Sounds::Theme);
    manager->SetHumSpeed(moment.humSpeed);
    for (const char* cue : moment.cues) {
      ASSERT_NE(Source(cue), nullptr) << cue << " is not in Main.json's sound list";
      manager->Play(cue);
    }
    const std::vector<float> heard = Listen(1.5);
    EXPECT_GT(Rms(heard), 0.02) << "the moment is heard";
    EXPECT_LT(Peak(heard), 1.0) << "the output clips";
  }
}

}  // namespace
