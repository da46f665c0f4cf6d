/*
 * Checks that the interface's components can be built from scene text, that button handlers are
 * found by their names, and that developer tools depend on the profile. The tests write a scene,
 * load it through the fixture, and then look objects up by path or tap them. The profile is shared
 * by the whole process, so the test that changes it also sets it back.
 */
#include "engine/base/log.h"
#include "engine/base/profile.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_components.h"
#include "engine/ui/ui_actions.h"
#include "game/ui/show_fps.h"
#include "game/ui/ui.h"
#include "game/ui/ui_effects.h"
#include "game/ui/ui_hand_teacher.h"
#include "game_ui_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ui_game_testing::GameUITest;

TEST_F(GameUITest, EveryInterfaceComponentLoadsFromSceneFiles) {
  engine::render::RegisterRenderComponents();
  WriteScene("All", R"({"objects": [
    {"name": "Legacy", "components": [{"type": "UI"}, {"type": "SetTargetFrameRate"},
                                       {"type": "ShowFPS"}]},
    {"name": "Effects", "components": [{"type": "UIeffects"}],
     "children": [{"name": "Confetti", "components": [
       {"type": "ParticleSystem", "playOnAwake": false}]}]},
    {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1080, 1920]}],
     "children": [
      {"name": "Hand", "components": [{"type": "UIRect", "anchoredPosition": [150, -400]},
                                      {"type": "UiHandTeacher"}]},
      {"name": "Confetti", "components": [
        {"type": "UIRect", "anchoredPosition": [0, 0], "sizeDelta": [200, 200]},
        {"type": "Image"},
        {"type": "Button", "onClick": [{"target": {"path": "Effects"}, "method": "FireConfeti"}]}]}
     ]}
  ]})");
  // Capturing starts before the load, because an unknown component type or field would be reported
  // while the scene is built.
  engine::LogCapture log;
  Load("All");
  EXPECT_EQ(log.ErrorCount(), 0) << (log.Texts().empty() ? "" : log.Texts().front());
  EXPECT_NE(game::UI::Instance(), nullptr);
  EXPECT_NE(Get<game::ShowFPS>("Legacy"), nullptr);
  EXPECT_NE(Get<game::UiHandTeacher>("Canvas/Hand"), nullptr);
  auto* particles = Get<engine::render::ParticleSystem>("Effects/Confetti");
  ASSERT_NE(particles, nullptr);
  // The scene turns playOnAwake off, so a playing system after the tap shows that the button
  // reached FireConfeti on the Effects object.
  EXPECT_FALSE(particles->IsPlaying());
  // The tap fires the confetti and also takes the tutorial hand away.
  Tap("Canvas/Confetti");
  EXPECT_TRUE(particles->IsPlaying());
  EXPECT_EQ(At("Canvas/Hand"), nullptr);
}

TEST_F(GameUITest, EveryButtonHandlerIsBoundByName) {
  // Scenes refer to handlers by text, which the compiler cannot check; a renamed method would
  // otherwise show up only as a dead button.
  for (const char* method : {"NextLevel", "Restart", "Resume", "MainMenu", "Pause", "CallPerfect",
                             "LoadMainMenuScene", "PreviousLevel", "LoadLevel", "ResetProgress",
                             "IncreaseLevel", "DecreaseLevel", "FireConfeti"}) {
    SCOPED_TRACE(method);
    EXPECT_TRUE(engine::ui::UIActions::IsRegistered(method));
  }
  // A handler name resolves only on the types that have it.
  engine::SceneObject* object = engine->CreateObject("Effects");
  auto* effects = object->AddComponent<game::UIeffects>();
  EXPECT_EQ(engine::ui::UIActions::Resolve(*effects, "FireConfeti"), effects);
  // Restart is a registered name, as checked above, yet it must resolve to null on a component
  // without that method.
  EXPECT_EQ(engine::ui::UIActions::Resolve(*effects, "Restart"), nullptr);
  EXPECT_TRUE(engine::ui::UIActions::Invoke(*effects, "Pause").has_value());
}

TEST_F(GameUITest, DeveloperToolsOfTheInterfaceShowInTheDeveloperProfileOnly) {
  WriteScene("Tools", R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1080, 1920]}],
     "children": [
      {"name": "Step", "components": [
        {"type": "UIRect", "anchoredPosition": [0, 0], "sizeDelta": [200, 200]},
        {"type": "Image"}, {"type": "DeveloperOnly"}]},
      {"name": "Play", "components": [
        {"type": "UIRect", "anchoredPosition": [0, 400], "sizeDelta": [200, 200]},
        {"type": "Image"}]}]}]})");
  struct Case {
    engine::Profile profile;
    bool toolShown;
  };
  for (const Case& c :
       {Case{engine::Profile::Developer, true}, Case{engine::Profile::Player, false}}) {
    SCOPED_TRACE(c.toolShown ? "developer" : "player");
    // The profile is set before the load, so the scene's objects come up under it.
    engine::SetProfile(c.profile);
    Load("Tools");
    // In the player profile the tool still exists and is merely inactive, so a reference to it
    // from a scene would still find an object.
    ASSERT_NE(At("Canvas/Step"), nullptr);
    EXPECT_EQ(At("Canvas/Step")->ActiveInHierarchy(), c.toolShown);
    // The neighbour without DeveloperOnly shows that the profile hides the marked object and not
    // the canvas around it.
    EXPECT_TRUE(At("Canvas/Play")->ActiveInHierarchy());
  }
  // Tests that run later in this process must not inherit the player profile.
  engine::SetProfile(engine::Profile::Developer);
}

}  // namespace
