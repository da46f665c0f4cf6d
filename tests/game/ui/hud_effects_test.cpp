// The HUD's feedback while a level is played, in a small canvas with the real components: the
// progress bar's fill, and the streaks that show the machine's speed.

#include "engine/core/input.h"
#include "engine/core/scene_manager.h"
#include "engine/core/trace.h"
#include "engine/core/transform.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "game/flow/api/level_tally.h"
#include "game/ui/game_ui_components.h"
#include "game/ui/level_progress_bar.h"
#include "game/ui/speed_lines.h"
#include "support/engine_harness.h"
#include "support/text_scenes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using game::LevelTally;

// The progress bar is stretched between the canvas's sides, so its sizeDelta is taken off the
// width: 1080 - 420 = 660 units at the reference size. The fill is given no size here, as the
// component sets it.
constexpr const char* kHud = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1080, 1920]}],
   "children": [
    {"name": "SpeedLines", "components": [
      {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      {"type": "SpeedLines"}]},
    {"name": "Progress", "components": [
      {"type": "UIRect", "anchoredPosition": [0, -196], "sizeDelta": [-420, 20],
       "anchorMin": [0, 1], "anchorMax": [1, 1]},
      {"type": "LevelProgressBar", "_fill": {"ref": "fill", "component": "UIRect"}}],
     "children": [{"name": "Fill", "id": "fill", "components": [{"type": "UIRect"}]}]}]}
]})";

// Uses an engine of its own with scenes held in memory, since these tests need neither preferences
// nor scene files.
class HudEffectsTest : public ::testing::Test {
 protected:
  HudEffectsTest() {
    engine::ui::Install(engine.Get());
    game::RegisterGameUIComponents();
    // The scene source is declared after the engine, but the body of the constructor runs when
    // both exist, so its address can be handed over here.
    engine.SetSceneSource(&scenes);
    scenes.texts["Hud"] = kHud;
  }
  void SetUp() override {
    // The tally is static and keeps values between tests, so it is cleared before the scene's
    // components read it for the first time.
    LevelTally::BeginLevel();
    ASSERT_TRUE(engine::SceneManager::LoadScene("Hud"));
    Step();
    bar = engine.FindObjectOfType<game::LevelProgressBar>();
    lines = engine.FindObjectOfType<game::SpeedLines>();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(lines, nullptr);
  }
  void TearDown() override { LevelTally::BeginLevel(); }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.Frame(1.0 / 60.0);
  }
  // The fill's width as a share of the track's, as the player sees it.
  float FillShare() const {
    engine::SceneObject* fill = engine.Find("Fill");
    engine::SceneObject* track = engine.Find("Progress");
    // A negative share cannot be mistaken for an empty bar, which reads 0.
    if (fill == nullptr || track == nullptr) return -1.0f;
    engine::ui::SyncLayout(*fill);
    const float track_width = track->GetComponent<engine::ui::UIRect>()->ScreenRect().width;
    return fill->GetComponent<engine::ui::UIRect>()->ScreenRect().width / track_width;
  }
  std::vector<engine::SceneObject*> Streaks() const {
    std::vector<engine::SceneObject*> out;
    // The scene text gives SpeedLines no children, so whatever hangs below it was made by the
    // component.
    for (engine::Transform* child : lines->GetTransform().Children()) {
      out.push_back(&child->GetSceneObject());
    }
    return out;
  }

  // Declared before the engine, so it records from the engine's start and is destroyed after it.
  engine::TraceCapture trace;
  testing_support::EngineHarness engine;
  testing_support::TextScenes scenes;
  game::LevelProgressBar* bar = nullptr;
  game::SpeedLines* lines = nullptr;
};

TEST_F(HudEffectsTest, TheBarFillsAsFarAsTheMachineHasComeAndStartsAgainWithALevel) {
  EXPECT_NEAR(FillShare(), 0.0f, 1e-3f);
  for (float progress : {0.25f, 0.6f, 1.0f}) {
    SCOPED_TRACE("progress " + std::to_string(progress));
    LevelTally::NoteProgress(progress);
    Step();
    EXPECT_NEAR(FillShare(), progress, 2e-3f);
    // The component keeps the exact progress; only the drawn width needs a tolerance.
    EXPECT_EQ(bar->Fill(), progress);
  }
  std::vector<double> fills;
  for (const auto& event : trace.OfKind("progress")) fills.push_back(event["fill"]);
  // The trace reports in tenths, rounded down: 0.25 is noted as 0.2. The empty bar of the first
  // frame leaves no event.
  EXPECT_EQ(fills, (std::vector<double>{0.2, 0.6, 1.0}));

  LevelTally::BeginLevel();
  Step();
  EXPECT_NEAR(FillShare(), 0.0f, 1e-3f);
  LevelTally::NoteProgress(0.15f);
  Step();
  // 0.15 is noted as 0.1. That is below the 1.0 reached before, so an event here shows that the
  // steps were reset along with the level.
  EXPECT_EQ(trace.OfKind("progress").back()["fill"], 0.1) << "the new level's first step";
}

TEST_F(HudEffectsTest, StreaksShowAndRushFasterTheNearerTheMachineIsToItsCruise) {
  struct Case {
    float share;
    float opacity;
  };
  // Nothing shows up to a share of 0.6, then the opacity rises evenly: (0.8 - 0.6) / (1.0 - 0.6) =
  // 0.5 of the maximum. Above cruise, as at 1.4, it stays at the maximum.
  const Case cases[] = {{0.0f, 0.0f},
                        {0.5f, 0.0f},
                        {0.6f, 0.0f},
                        {0.8f, lines->maxOpacity * 0.5f},
                        {1.0f, lines->maxOpacity},
                        {1.4f, lines->maxOpacity}};
  for (const Case& c : cases) {
    SCOPED_TRACE("share " + std::to_string(c.share));
    EXPECT_NEAR(lines->OpacityFor(c.share), c.opacity, 1e-5f);
  }

  // These pointers are used to the end of the test, so the component has to move the same streaks
  // and not replace them.
  const std::vector<engine::SceneObject*> streaks = Streaks();
  ASSERT_EQ(static_cast<int>(streaks.size()), lines->streaks);
  auto alpha = [](engine::SceneObject* streak) {
    return streak->GetComponent<engine::ui::Image>()->GetColor().a;
  };
  auto height = [](engine::SceneObject* streak) {
    return streak->GetComponent<engine::ui::UIRect>()->AnchoredPosition().y;
  };
  // At rest: nothing shows and nothing moves.
  LevelTally::NoteSpeed(0.0f);
  // One frame lets the component take up the noted speed before a position is remembered.
  Step();
  const float still = height(streaks[0]);
  Step(10);
  EXPECT_EQ(alpha(streaks[0]), 0.0f);
  EXPECT_EQ(height(streaks[0]), still);
  // At cruise: every streak shows and falls; at half the speed above the threshold, less clear.
  LevelTally::NoteSpeed(1.0f);
  // The new speed takes hold in this frame, so the distance measured over the next one belongs
  // wholly to cruise.
  Step();
  const float before = height(streaks[1]);
  Step();
  for (engine::SceneObject* streak : streaks) EXPECT_EQ(alpha(streak), lines->maxOpacity);
  // Falling lowers y, so the earlier height minus the later one is the distance covered in one
  // frame.
  const float fast = before - height(streaks[1]);
  EXPECT_GT(fast, 0.0f);
  LevelTally::NoteSpeed(0.8f);
  Step();
  const float slower = height(streaks[1]);
  Step();
  EXPECT_NEAR(alpha(streaks[1]), lines->maxOpacity * 0.5f, 1e-5f);
  const float slow = slower - height(streaks[1]);
  EXPECT_GT(slow, 0.0f);
  EXPECT_LT(slow, fast);
  // They keep to the screen's two sides, clear of the road in the middle.
  for (engine::SceneObject* streak : streaks) {
    auto* rect = streak->GetComponent<engine::ui::UIRect>();
    engine::ui::SyncLayout(*streak);
    const float centre = rect->ScreenRect().x + rect->ScreenRect().width * 0.5f;
    const float width = static_cast<float>(engine::Screen::Width());
    // Within the outer 17 percent on either side: on a screen 1080 wide, a centre up to 183.6 or
    // from 896.4.
    EXPECT_TRUE(centre <= width * 0.17f || centre >= width * 0.83f) << centre;
  }
  std::vector<bool> shown;
  for (const auto& event : trace.OfKind("speed_lines")) shown.push_back(event["shown"]);
  // An event marks a change of visibility and not of strength: resting at the start adds none, and
  // neither does slowing from 1.0 to 0.8.
  EXPECT_EQ(shown, (std::vector<bool>{true}));
}

}  // namespace
