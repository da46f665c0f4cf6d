/*
 * Checks the HUD shown during a level: its level label, its buttons, the praise pop-up and the
 * confetti. SetUp stores a level before it loads the main scene, because the label is filled from
 * the stored value. Buttons are either tapped, which covers the binding in the scene text, or
 * called directly. Steps that reload the scene replace its objects, so the tests look the HUD up
 * again by path. The pop-up tests depend on timing: a pop-up is still there after 1.3 seconds and
 * gone after 1.4.
 */
#include "game/ui/in_game_ui.h"
#include "engine/base/random.h"
#include "engine/core/trace.h"
#include "engine/render/particle_system.h"
#include "game/ui/in_game_buttons.h"
#include "game/ui/pause_menu.h"
#include "game/ui/ui_effects.h"
#include "game_ui_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using ui_game_testing::GameUITest;

const char* const kHud = "Canvas/UI/HUD";

class InGameUITest : public GameUITest {
 protected:
  void SetUp() override {
    GameUITest::SetUp();
    // Level 2 of 3 leaves room to step both ways, and writing both before the load lets the first
    // label text be checked.
    game::PrefsWrapper::SetMaxLevelReached(3);
    game::PrefsWrapper::SetLevel(2);
    Load("Main");
  }
  // Looked up at each call, because a restart puts a new HUD in the place of the old one.
  game::InGameUI& Hud() const { return *Get<game::InGameUI>(kHud); }
  // Nearly the whole pop-up animation, so that shake and punch have settled.
  static constexpr double kWholeAnimation = 1.3;
};

TEST_F(InGameUITest, ShowsTheStoredLevelAndRewritesItOnReload) {
  EXPECT_EQ(TextOf("Canvas/UI/HUD/Level"), "2");
  game::PrefsWrapper::SetLevel(3);
  // The label is not tied to the store; it keeps its text until Reload reads the level again.
  EXPECT_EQ(TextOf("Canvas/UI/HUD/Level"), "2");
  Hud().Reload();
  EXPECT_EQ(TextOf("Canvas/UI/HUD/Level"), "3");
}

TEST_F(InGameUITest, PauseButtonOpensThePausePanel) {
  Tap("Canvas/UI/HUD/Pause");
  EXPECT_TRUE(Get<game::PauseMenu>("Canvas/UI/Pause")->IsOpened());
  EXPECT_FALSE(At(kHud)->ActiveSelf());
  EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
}

TEST_F(InGameUITest, RestartReloadsTheMainSceneWithTheSameLevel) {
  // A Ref turns false once its object is destroyed, which tells a real reload from a HUD that was
  // merely refreshed.
  engine::Ref<engine::SceneObject> oldHud(At(kHud));
  Tap("Canvas/UI/HUD/Restart");
  // Tap has already run the frame that handles the click; this further one lets the requested load
  // take place.
  Frame();
  EXPECT_FALSE(oldHud);
  ASSERT_NE(At(kHud), nullptr);
  EXPECT_EQ(engine::SceneManager::ActiveScene()->Name(), "Main");
  EXPECT_EQ(TextOf("Canvas/UI/HUD/Level"), "2");
  EXPECT_EQ(game::PrefsWrapper::Level(), 2);
}

TEST_F(InGameUITest, SteppingTheLevelStoresItAndRestartsClampedOnRead) {
  struct Case {
    const char* name;
    int level;
    bool next;
    int stored;
    int shown;
  };
  // The ceiling is 3. Stepping up from 3 stores 4 but shows 3, and stepping down from 1 stores 0
  // but shows 1: the limits apply when the level is read and not when it is written.
  const std::vector<Case> cases = {
      {"next below the ceiling", 2, true, 3, 3},
      {"next at the ceiling", 3, true, 4, 3},
      {"previous above 1", 3, false, 2, 2},
      {"previous at 1", 1, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game::PrefsWrapper::SetLevel(c.level);
    // An object is entered as the current level so that the step has something to clear.
    game::Level::SetCurrentLevel(At("Canvas"));
    auto* buttons = Get<game::InGameButtons>(kHud);
    ASSERT_NE(buttons, nullptr);
    if (c.next) {
      buttons->NextLevel();
    } else {
      buttons->PreviousLevel();
    }
    // Read from the store itself, because the wrapper would return the clamped level and hide the
    // raw 4 or 0.
    EXPECT_EQ(engine::Preferences::Shared().GetInt("Level"), c.stored);
    // Checked before a frame runs, so the step itself must have let go of the old level.
    EXPECT_FALSE(game::Level::CurrentLevel());
    Frame();
    Frame();
    EXPECT_EQ(engine::SceneManager::ActiveScene()->Name(), "Main");
    EXPECT_EQ(TextOf("Canvas/UI/HUD/Level"), std::to_string(c.shown));
  }
}

TEST_F(InGameUITest, NextLevelButtonOfTheHudGoesThroughTheButtonBinding) {
  engine::TraceCapture trace;
  Tap("Canvas/UI/HUD/Next");
  Frame();
  EXPECT_EQ(engine::Preferences::Shared().GetInt("Level"), 3);
  EXPECT_EQ(TextOf("Canvas/UI/HUD/Level"), "3");
  auto clicks = trace.OfKind("ui_click");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0]["object"], "Canvas/UI/HUD/Next");
}

TEST_F(InGameUITest, OnePraisePopUpAtATime) {
  Hud().CallPerfect();
  engine::Ref<engine::SceneObject> first = Hud().CurrentPerfect();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetTransform().Parent(), &At("Canvas/UI/HUD/PraiseAt")->GetTransform());
  EXPECT_EQ(first->GetComponent<engine::ui::TextLabel>()->Text(), "Perfect!");
  RunFor(0.5);
  Hud().CallPerfect();
  // Half a second in, the first pop-up is still alive, so a second call must keep it and add
  // nothing below the anchor.
  EXPECT_EQ(Hud().CurrentPerfect(), first);
  EXPECT_EQ(At("Canvas/UI/HUD/PraiseAt")->GetTransform().Children().size(), 1u);
  RunFor(1.0);
  // 1.5 seconds after the call the copy has been destroyed, which frees the place for a new one.
  EXPECT_FALSE(first);
  EXPECT_FALSE(Hud().CurrentPerfect());
  Hud().CallPerfect();
  ASSERT_TRUE(Hud().CurrentPerfect());
  EXPECT_NE(Hud().CurrentPerfect(), first);
}

TEST_F(InGameUITest, PraisePopUpShakesAndPunchesBackToItsPlace) {
  engine::SceneObject* anchor = At("Canvas/UI/HUD/PraiseAt");
  Hud().CallPerfect();
  engine::SceneObject* copy = Hud().CurrentPerfect().Get();
  ASSERT_NE(copy, nullptr);
  auto* rect = copy->GetComponent<engine::ui::UIRect>();
  const engine::Vec3 home = anchor->GetTransform().Position();
  EXPECT_NEAR(copy->GetTransform().Position().x, home.x, 1e-3f);
  EXPECT_NEAR(copy->GetTransform().Position().y, home.y, 1e-3f);
  float largestMove = 0.0f;
  float largestScale = 1.0f;
  // Thirty frames are half a second, long enough to catch the peaks of both movements. The largest
  // values are kept because a single frame could fall on a zero crossing.
  for (int i = 0; i < 30; ++i) {
    Frame();
    largestMove = std::max(largestMove, glm::length(rect->AnchoredPosition()));
    largestScale = std::max(largestScale, copy->GetTransform().LocalScale().x);
  }
  EXPECT_GT(largestMove, 1.0f);
  EXPECT_LE(largestMove, 30.5f);
  EXPECT_GT(largestScale, 1.05f);
  EXPECT_LE(largestScale, 1.5f + 1e-3f);
}

TEST_F(InGameUITest, PraisePopUpKeepsItsSizeOnASmallerScreen) {
  // At half the reference size the canvas scales everything by one half.
  engine::Screen::SetSize(540, 960);
  // Loaded again so that the canvas and its children start out at the smaller size.
  Load("Main");
  Hud().CallPerfect();
  engine::SceneObject* copy = Hud().CurrentPerfect().Get();
  ASSERT_NE(copy, nullptr);
  // The copy itself stays at scale 1; the halving comes from the canvas above it and must not be
  // applied twice or cancelled out.
  EXPECT_EQ(copy->GetTransform().LocalScale(), engine::Vec3(1.0f));
  RunFor(InGameUITest::kWholeAnimation);
  // Confirms that the pop-up still exists after the wait, since copy is used again below.
  ASSERT_TRUE(Hud().CurrentPerfect());
  auto* rect = copy->GetComponent<engine::ui::UIRect>();
  engine::ui::SyncLayout(*copy);
  const engine::ui::Rect screen = rect->ScreenRect();
  // The template's 400 by 150 units at half scale are 200 by 75 pixels.
  EXPECT_NEAR(screen.width, 200.0f, 1.0f);
  EXPECT_NEAR(screen.height, 75.0f, 1.0f);
  // Centred on the praise rectangle.
  const engine::ui::Rect anchor = Get<engine::ui::UIRect>("Canvas/UI/HUD/PraiseAt")->ScreenRect();
  EXPECT_NEAR(screen.x + screen.width / 2, anchor.x + anchor.width / 2, 1.0f);
  EXPECT_NEAR(screen.y + screen.height / 2, anchor.y + anchor.height / 2, 1.0f);
}

TEST_F(InGameUITest, EveryPopUpIsACopyOfOneOfTheTemplates) {
  files->AddTemplateText("Praise2", R"({"object": {"name": "Praise2", "components": [
    {"type": "UIRect", "sizeDelta": [400, 150]},
    {"type": "TextLabel", "text": "Great!"}]}})");
  // Replaces the Main scene that SetUp wrote. The text searched for has to match kMainScene to the
  // letter: without a match, replace gets an out-of-range position and throws.
  WriteScene("Main", [] {
    std::string text = ui_game_testing::kMainScene;
    const std::string what = R"("_perfects": [{"template": "Praise"}])";
    text.replace(text.find(what), what.size(),
                 R"("_perfects": [{"template": "Praise"}, {"template": "Praise2"}])");
    return text;
  }());
  Load("Main");
  // A fixed seed makes the picks repeatable, so the twelve draws give the same result on each run.
  engine::Random::Seed(7);
  std::set<std::string> seen;
  for (int i = 0; i < 12; ++i) {
    Hud().CallPerfect();
    ASSERT_TRUE(Hud().CurrentPerfect());
    seen.insert(Hud().CurrentPerfect()->GetComponent<engine::ui::TextLabel>()->Text());
    // Waits until the pop-up is gone; otherwise the next call would keep it and the same text
    // would be read twice.
    RunFor(1.4);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"Perfect!", "Great!"}));
}

TEST_F(InGameUITest, ConfettiWithoutParticlesDoesNothingAndWithParticlesPlays) {
  engine::SceneObject* effects = engine->CreateObject("Effects");
  auto* ui = effects->AddComponent<game::UIeffects>();
  // Nothing to check but that the call returns when there is no particle system below the object.
  ui->FireConfeti();
  engine::SceneObject* confetti = engine->CreateObject("Confetti");
  confetti->GetTransform().SetParent(&effects->GetTransform(), false);
  auto* particles = confetti->AddComponent<engine::render::ParticleSystem>();
  // Stopped first, so that playing afterwards is the work of FireConfeti and not of the system's
  // own start.
  particles->Stop(true);
  EXPECT_FALSE(particles->IsPlaying());
  // The child was added after the first call, so this one must find it anew and not rely on an
  // earlier empty search.
  ui->FireConfeti();
  EXPECT_TRUE(particles->IsPlaying());
}

}  // namespace
