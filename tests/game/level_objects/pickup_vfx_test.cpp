/*
 * These tests cover the VFX wrapper and the VFXcaster component that owns one. A wrapper holds a
 * template object; SummonEffect makes a copy at a position, and the colour setters and
 * PlayAndDestroy then act on the newest copy. Calling them before a summon must end in a logged
 * error. The fixture supplies a headless engine, text scenes and the EffectSparkle template, and
 * time moves only when a test steps frames.
 */
#include "game/level_objects/level_object_components.h"
#include "game/level_objects/vfx.h"
#include "game/level_objects/vfx_caster.h"

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/data/scene_files.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_components.h"
#include "support/engine_harness.h"
#include "support/text_scenes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

using testing_support::AssetsDir;
using testing_support::TextScenes;

using engine::Color;
using engine::SceneObject;
using engine::Vec3;
using game::VFX;

class PickupVfxTest : public ::testing::Test {
 protected:
  PickupVfxTest() {
    engine::render::RegisterRenderComponents();
    game::RegisterLevelObjectComponents();
    engine.SetSceneSource(&scenes);
  }
  /// The committed two-second sparkle that waits to be played.
  const SceneObject* Sparkle() {
    // EXPECT is used because an ASSERT cannot return from a function with a result. On failure the
    // caller gets nullptr.
    auto root = scenes.files.Template("EffectSparkle");
    EXPECT_TRUE(root.Ok()) << root.Error();
    return root.Ok() ? root.Value() : nullptr;
  }
  void Step(int frames = 1) {
    // Each frame is 0.02 s, so 50 frames make one second of engine time.
    for (int i = 0; i < frames; ++i) engine.Frame(0.02);
  }

  testing_support::EngineHarness engine;
  TextScenes scenes;
};

TEST_F(PickupVfxTest, SummonedEffectTakesItsColoursPlaysAndGoesAfterItsDuration) {
  const SceneObject* sparkle = Sparkle();
  ASSERT_NE(sparkle, nullptr);
  VFX vfx(sparkle);
  EXPECT_EQ(vfx.VfxTemplate(), sparkle);
  EXPECT_EQ(vfx.Instantiated(), nullptr);

  const Color start{0.9f, 0.1f, 0.2f, 1.0f};
  const Color tint{0.2f, 0.8f, 0.3f, 0.5f};
  VFX& chained =
      vfx.SummonEffect(Vec3(1.0f, 2.0f, 3.0f)).SetSartColor(start).SetMaterialColor(tint);
  // The setters return the wrapper itself, not a copy of it, so a chain keeps working on the same
  // summoned effect.
  EXPECT_EQ(&chained, &vfx);
  SceneObject* copy = vfx.Instantiated();
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, sparkle);
  EXPECT_EQ(copy->GetTransform().Position(), Vec3(1.0f, 2.0f, 3.0f));
  // A w of 1 or -1 both mean no rotation, hence the absolute value.
  EXPECT_GT(std::fabs(copy->GetTransform().Rotation().w), 0.99999f);
  engine::render::ParticleSystem* ps = vfx.Particles();
  ASSERT_NE(ps, nullptr);
  ASSERT_EQ(ps->startColors.size(), 1u);
  EXPECT_EQ(ps->startColors[0], start);
  EXPECT_EQ(ps->materialColor, tint);
  // The template keeps its own colours: the copy has its own settings.
  const auto* original = sparkle->GetComponent<engine::render::ParticleSystem>();
  EXPECT_NE(original->materialColor, tint);
  EXPECT_FALSE(ps->IsPlaying()) << "the sparkle waits to be played";
  ASSERT_EQ(ps->duration, 2.0f);

  // The Ref turns false once the object is destroyed, which a raw pointer could not tell.
  engine::Ref<SceneObject> copyRef = copy;
  vfx.PlayAndDestroy();
  EXPECT_TRUE(ps->IsPlaying());
  const double playedAt = engine::Time::TimeSinceStart();
  while (copyRef && engine::Time::TimeSinceStart() - playedAt < 1.9) Step();
  EXPECT_TRUE(copyRef) << "still there 1.9 s after the call";
  // Ten frames add 0.2 s to the 1.9 s already waited, reaching about 2.1 s, just past the duration
  // of 2 s asserted above.
  Step(10);
  EXPECT_FALSE(copyRef) << "gone once 2 s have passed";
  EXPECT_EQ(vfx.Particles(), nullptr);
}

TEST_F(PickupVfxTest, EachSummonKeepsTheNewCopyAndLeavesTheOldOne) {
  VFX vfx(Sparkle());
  vfx.SummonEffect(Vec3(0.0f));
  SceneObject* first = vfx.Instantiated();
  vfx.SummonEffect(Vec3(5.0f, 0.0f, 0.0f));
  SceneObject* second = vfx.Instantiated();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  Step();
  engine::Ref<SceneObject> firstRef = first;
  EXPECT_TRUE(firstRef);
  // Particles follows the latest summon; the first copy lives on but is no longer reachable
  // through the wrapper.
  EXPECT_EQ(vfx.Particles(), second->GetComponent<engine::render::ParticleSystem>());
}

TEST_F(PickupVfxTest, ActingBeforeASummonIsReported) {
  struct Case {
    const char* what;
    void (*act)(VFX&);
  };
  // Each name doubles as the method name expected in the error text, so it must match the call in
  // its lambda.
  const Case cases[] = {
      {"SetSartColor",
       [](VFX& v) {
         v.SetSartColor(Color{1, 0, 0, 1});
       }},
      {"SetMaterialColor",
       [](VFX& v) {
         v.SetMaterialColor(Color{1, 0, 0, 1});
       }},
      {"PlayAndDestroy", [](VFX& v) { v.PlayAndDestroy(); }},
  };
  VFX vfx(Sparkle());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::LogCapture log;
    c.act(vfx);
    const auto errors = log.Texts(engine::Log::Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(std::string("VFX.") + c.what + ": no summoned effect"),
              std::string::npos)
        << errors[0];
  }
  // A wrapper without a template summons nothing.
  engine::LogCapture log;
  VFX empty(nullptr);
  empty.SummonEffect(Vec3(0.0f)).SetSartColor(Color{1, 1, 1, 1});
  EXPECT_EQ(empty.Instantiated(), nullptr);
  // The count covers the whole chain: SummonEffect still returns the wrapper when it has no
  // template, so SetSartColor runs with no copy to colour.
  EXPECT_EQ(log.Texts(engine::Log::Level::Error).size(), 2u);
}

TEST_F(PickupVfxTest, CasterMakesItsWrapperFromTheTemplateOfTheScene) {
  scenes.texts["Level"] = R"({"objects": [
    {"name": "Caster", "components": [{"type": "VFXcaster", "_VFXtemplate": {"template": "EffectSparkle"}}]}
  ]})";
  ASSERT_TRUE(engine::SceneManager::LoadScene("Level"));
  Step();
  auto* caster = engine.Find("Caster")->GetComponent<game::VFXcaster>();
  ASSERT_NE(caster, nullptr);
  EXPECT_EQ(caster->GetVFX().VfxTemplate(), Sparkle());
  caster->GetVFX().SummonEffect(Vec3(0.0f, 1.0f, 0.0f)).PlayAndDestroy();
  EXPECT_NE(caster->GetVFX().Instantiated(), nullptr);
  // GetVFX must return one lasting wrapper; a fresh one per call would lose the copy summoned two
  // lines above.
  EXPECT_EQ(&caster->GetVFX(), &caster->GetVFX());
}

}  // namespace
