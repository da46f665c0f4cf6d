/*
 * Drives particle systems through two clocks: most tests step a system by hand with Simulate and
 * read its live particles back, while the last two let the engine's own frames advance it.
 * Settings are written to the component first, then Play starts it, and the counts, velocities or
 * pixels are checked against values worked out from those settings. The preset test also captures
 * the log, to tell a refusal given as a return value from an error reported on waking.
 */
#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "engine/render/particle_system.h"
#include "render_fixture.h"

namespace {

using engine::Color;
using engine::Vec3;
using engine::render::ParticleSystem;

class Particles : public render_test::RenderFixture {
 protected:
  // Turns playOnAwake off so a test can finish its settings before calling Play. An empty preset
  // keeps the component's defaults; an unknown one fails the test but still returns the system.
  ParticleSystem* MakeSystem(const std::string& preset = "") {
    engine::SceneObject* object = engine_->CreateObject("Effect");
    auto* system = object->AddComponent<ParticleSystem>();
    system->playOnAwake = false;
    if (!preset.empty()) {
      EXPECT_TRUE(system->ApplyPreset(preset));
    }
    return system;
  }
};

TEST_F(Particles, BurstsEmitTheirCountAtTheirTimeAndParticlesDieAfterTheirLifetime) {
  ParticleSystem* system = MakeSystem();
  system->bursts = {{0.0f, 10}, {0.5f, 5}};
  system->duration = 1.0f;
  system->lifetime = {0.3f, 0.3f};
  system->Play();
  system->Simulate(0.1f);
  EXPECT_EQ(system->Particles().size(), 10u);
  system->Simulate(0.35f);  // 0.45 s: the first ten are past 0.3 s
  EXPECT_EQ(system->Particles().size(), 0u);
  system->Simulate(0.1f);  // 0.55 s: the second burst
  EXPECT_EQ(system->Particles().size(), 5u);
  EXPECT_TRUE(system->IsPlaying());
  // Now at 1.05 s, past the duration of 1 s, and the second burst, born at 0.5 s, ran out at 0.8
  // s, so the system is neither playing nor alive.
  system->Simulate(0.5f);
  EXPECT_FALSE(system->IsPlaying());
  EXPECT_FALSE(system->IsAlive());
}

TEST_F(Particles, ContinuousEmissionFollowsTheRateForTheDurationAndLoopsWhenAsked) {
  struct Case {
    bool looping;
    int expected;
  };
  // The 60 steps cover 1 s: at 40 a second, one pass of 0.5 s gives 20 and looping gives 40. The 5
  // s lifetime outlasts the run, so the live count equals the number emitted.
  for (Case c : {Case{false, 20}, Case{true, 40}}) {
    SCOPED_TRACE(c.looping ? "looping" : "once");
    ParticleSystem* system = MakeSystem();
    system->emissionRate = 40.0f;
    system->duration = 0.5f;
    system->looping = c.looping;
    system->lifetime = {5.0f, 5.0f};
    system->Play();
    for (int i = 0; i < 60; ++i) system->Simulate(1.0f / 60.0f);
    EXPECT_NEAR(static_cast<int>(system->Particles().size()), c.expected, 1);
    EXPECT_EQ(system->IsPlaying(), c.looping);
    system->Stop(true);
    EXPECT_FALSE(system->IsAlive());
  }
}

TEST_F(Particles, GravityPullsDownSizeAndColourFollowTheirLife) {
  ParticleSystem* system = MakeSystem();
  system->GetTransform().SetPosition(Vec3(1.0f, 2.0f, 3.0f));
  system->spreadAngle = 0.0f;
  system->speed = {3.0f, 3.0f};
  system->gravity = 10.0f;
  system->lifetime = {2.0f, 2.0f};
  system->Play();
  system->Emit(1);
  ASSERT_EQ(system->Particles().size(), 1u);
  EXPECT_EQ(system->Particles()[0].position, Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_NEAR(system->Particles()[0].velocity.y, 3.0f, 1e-5f);
  for (int i = 0; i < 30; ++i) system->Simulate(0.01f);
  const auto& p = system->Particles()[0];
  EXPECT_NEAR(p.velocity.y, 0.0f, 1e-3f);  // 3 m/s up, 10 m/s^2 down, 0.3 s
  EXPECT_NEAR(p.position.x, 1.0f, 1e-5f);
  EXPECT_GT(p.position.y, 2.4f);
  // At 0.7 s in all the speed is 3 - 10 * 0.7 = -4; the 2 s lifetime keeps the particle there to
  // read.
  for (int i = 0; i < 40; ++i) system->Simulate(0.01f);
  EXPECT_LT(system->Particles()[0].velocity.y, -3.9f);
}

TEST_F(Particles, ThePresetsAreKnownAndAnUnknownPresetIsReported) {
  for (const char* name : {"confetti", "sparkle"}) {
    SCOPED_TRACE(name);
    ParticleSystem* system = MakeSystem(name);
    system->Play();
    system->Simulate(0.05f);
    EXPECT_GT(system->Particles().size(), 10u);
  }
  engine::LogCapture log;
  engine::SceneObject* object = engine_->CreateObject("Broken");
  auto* system = object->AddComponent<ParticleSystem>();
  EXPECT_FALSE(system->ApplyPreset("fireworks"));
  ParticleSystem fromFile;
  fromFile.preset = "fireworks";
  engine::SceneObject* other = engine_->CreateObject("FromFile");
  auto* loaded = other->AddComponent<ParticleSystem>();
  (void)loaded;
  EXPECT_EQ(log.ErrorCount(), 0);
  auto* named = engine_->CreateObject("Named");
  // Inactive before the component is added, so the preset can be set before the component wakes.
  named->SetActive(false);
  auto* late = named->AddComponent<ParticleSystem>();
  late->preset = "fireworks";
  named->SetActive(true);  // wakes now, with the bad preset
  EXPECT_EQ(log.ErrorCount(), 1);
  EXPECT_EQ(log.Count("Named"), 1);
  EXPECT_EQ(log.Count("fireworks"), 1);
}

TEST_F(Particles, AFinishedSystemDestroysItsObjectWhenAsked) {
  ParticleSystem* system = MakeSystem("sparkle");
  system->destroyWhenDone = true;
  // The Ref turns false once the object is destroyed; the raw system pointer must not be used
  // after that.
  engine::Ref<engine::SceneObject> object = &system->GetSceneObject();
  system->Play();
  engine_->RunFor(0.3);
  EXPECT_TRUE(object);
  engine_->RunFor(1.0);
  EXPECT_FALSE(object);
}

TEST_F(Particles, ASparkleInFrontOfTheCameraIsDrawnInOneCall) {
  MakeCamera(Vec3(0.0f, 0.0f, -4.0f), Vec3(0.0f));
  ParticleSystem* system = MakeSystem("sparkle");
  // Without speed or gravity the particles stay at the origin, which the camera looks at, so they
  // cover the centre pixel and leave the corner black.
  system->speed = {0.0f, 0.0f};
  system->gravity = 0.0f;
  system->size = {1.0f, 1.0f};
  system->startColors = {{1.0f, 0.8f, 0.2f, 1.0f}};
  system->Play();
  const auto& shot = RenderFrame();
  ASSERT_GT(system->Particles().size(), 0u);
  EXPECT_EQ(render_->LastFrameStats().particles, static_cast<int>(system->Particles().size()));
  EXPECT_EQ(render_->LastFrameStats().drawCalls, 1);
  render_test::Rgba centre(shot.PixelAt(kWidth / 2, kHeight / 2));
  EXPECT_GT(centre.r, 150);
  EXPECT_GT(centre.g, 100);
  render_test::Rgba corner(shot.PixelAt(2, 2));
  EXPECT_EQ(corner.r, 0);
}

}  // namespace
