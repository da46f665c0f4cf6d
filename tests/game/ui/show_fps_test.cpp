/*
 * Checks the text, placement and lifetime of the frame-time overlay by reading back the items it
 * drew in the last frame. The posted values are static, shared by whatever overlay exists, so the
 * fixture clears them at both ends of a test. Drawing is also what expires them: the overlay
 * writes its label first and then drops the values whose end the scene clock has passed. A value
 * is therefore seen once more in the frame that removes it, and stays for good when no overlay
 * runs.
 */
#include "game/ui/show_fps.h"
#include "engine/base/profile.h"
#include "engine/core/trace.h"
#include "engine/ui/overlay.h"
#include "game_ui_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ui_game_testing::GameUITest;

class ShowFPSTest : public GameUITest {
 protected:
  // The base set-up comes first because it provides the engine that the overlay object is created
  // in.
  void SetUp() override {
    GameUITest::SetUp();
    game::ShowFPS::ClearCustomValues();
    overlay = engine->CreateObject("Overlay")->AddComponent<game::ShowFPS>();
  }
  void TearDown() override {
    game::ShowFPS::ClearCustomValues();
    GameUITest::TearDown();
  }
  // The overlay text drawn in the last frame.
  std::string Drawn() const {
    // The overlay's item is recognised by the " ms (" of its first line. The placeholder returned
    // otherwise contains no such text, so a missing overlay shows up clearly in a failed
    // comparison.
    for (const auto& item : engine::ui::Overlay::LastFrame()) {
      if (item.text.find(" ms (") != std::string::npos) return item.text;
    }
    return "<nothing drawn>";
  }
  bool DrawnHas(const std::string& line) const { return Drawn().find(line) != std::string::npos; }

  game::ShowFPS* overlay = nullptr;
};

TEST_F(ShowFPSTest, ASteadySixtyFramesReads16Point7Ms) {
  // Each frame closes a tenth of the gap to the real frame time. After 180 frames the part still
  // missing is 0.9 to the power 180, about 6e-9, far below the tolerance.
  RunFor(3.0);
  EXPECT_NEAR(overlay->DeltaTime(), 1.0f / 60.0f, 1e-5f);
  EXPECT_EQ(Drawn(), "16.7 ms (60 fps)\n");
}

TEST_F(ShowFPSTest, TheFrameTimeClimbsFromZero) {
  EXPECT_EQ(overlay->DeltaTime(), 0.0f);
  // The average starts at 0, so the first frame gives 0 + (0.02 - 0) * 0.1 = 0.002 s, shown as 2.0
  // ms and 1 / 0.002 = 500 fps. The second adds a tenth of the remaining 0.018 and reaches 0.0038.
  Frame(0.02);
  EXPECT_NEAR(overlay->DeltaTime(), 0.002f, 1e-6f);
  EXPECT_EQ(Drawn(), "2.0 ms (500 fps)\n");
  Frame(0.02);
  EXPECT_NEAR(overlay->DeltaTime(), 0.002f + (0.02f - 0.002f) * 0.1f, 1e-6f);
}

TEST_F(ShowFPSTest, FormatsTimeAndRate) {
  struct Case {
    float deltaTime;
    const char* text;
  };
  // The rate is one over the time, rounded to a whole number: 1 / 0.0042 = 238.1 reads 238. Two
  // seconds a frame is exactly 0.5 fps and reads 1, where rounding to even would give 0.
  const std::vector<Case> cases = {
      {1.0f / 60.0f, "16.7 ms (60 fps)\n"},
      {1.0f / 30.0f, "33.3 ms (30 fps)\n"},
      {0.1f, "100.0 ms (10 fps)\n"},
      {0.0042f, "4.2 ms (238 fps)\n"},
      // Exact halves of a frame rate round away from zero, not to even.
      {1.0f / 60.5f, "16.5 ms (61 fps)\n"},
      {2.0f, "2000.0 ms (1 fps)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(game::ShowFPS::FormatText(c.deltaTime), c.text);
  }
  game::ShowFPS::AddOrReplaceValue("B", "two");
  game::ShowFPS::AddOrReplaceValue("A", "one");
  const std::string text = game::ShowFPS::FormatText(0.1f);
  // The first line is 18 characters long with its newline. The values after it may come in either
  // order, so both are accepted below.
  EXPECT_EQ(text.substr(0, 18), "100.0 ms (10 fps)\n");
  // One line per value, no newline after the last.
  EXPECT_TRUE(text == "100.0 ms (10 fps)\nA: one\nB: two" ||
              text == "100.0 ms (10 fps)\nB: two\nA: one")
      << text;
}

TEST_F(ShowFPSTest, FontSizeAndRectFollowTheScreenHeight) {
  struct Case {
    int width;
    int height;
    int size;
  };
  // The size is height * 2 / 100 in integers, cut off and not rounded: 2340 gives 46.8 and so 46,
  // 1080 gives 21.6 and so 21. The width plays no part in it.
  const std::vector<Case> cases = {
      {1080, 1920, 38}, {1080, 2340, 46}, {540, 960, 19}, {1920, 1080, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    engine::Screen::SetSize(c.width, c.height);
    Frame();
    const auto& items = engine::ui::Overlay::LastFrame();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].style.fontSize, c.size);
    EXPECT_EQ(items[0].rect.x, 0.0f);
    EXPECT_EQ(items[0].rect.y, 0.0f);
    EXPECT_EQ(items[0].rect.width, static_cast<float>(c.width));
    EXPECT_EQ(items[0].rect.height, static_cast<float>(c.size));
    EXPECT_EQ(items[0].style.alignment, engine::ui::TextAnchor::UpperLeft);
    EXPECT_EQ(items[0].style.color, (engine::Color{0.0f, 0.0f, 0.5f, 1.0f}));
  }
}

TEST_F(ShowFPSTest, AValueLivesUntilTheSceneClockPassesItsEndAndIsDrawnOnceAfter) {
  RunFor(0.5);
  game::ShowFPS::AddOrReplaceValue("Step", "loading", 0.25f);
  // A quarter of a second is 15 frames at 60 per second. The clock lands almost exactly on the end
  // at the fifteenth frame, index 14, so rounding can move the removal by a frame; the checks
  // allow 13 to 15 and a millisecond of slack.
  const double end = engine::Time::TimeSinceLevelLoad() + 0.25;
  int goneAt = -1;
  for (int frame = 0; frame < 30; ++frame) {
    Frame();
    const double now = engine::Time::TimeSinceLevelLoad();
    const bool shown = DrawnHas("Step: loading");
    const bool kept = game::ShowFPS::CustomValues().count("Step") == 1;
    SCOPED_TRACE(now);
    if (goneAt < 0 && kept) {
      // Still alive: the clock has not passed the end.
      EXPECT_TRUE(shown);
      EXPECT_LE(now, end + 1e-3);
    } else if (goneAt < 0) {
      // The drawing that drops it still shows it: the expiry follows the label.
      goneAt = frame;
      EXPECT_TRUE(shown);
      EXPECT_GE(now, end - 1e-3);
    } else {
      EXPECT_FALSE(shown);
    }
  }
  EXPECT_GE(goneAt, 13);
  EXPECT_LE(goneAt, 15);
}

TEST_F(ShowFPSTest, AValueOfDurationZeroIsDrawnOnceTheClockMoves) {
  // Without a duration the value ends at the moment it is posted. The next frame moves the clock
  // past that end, draws the value and then drops it.
  game::ShowFPS::AddOrReplaceValue("Now", "x");
  Frame();
  EXPECT_TRUE(DrawnHas("Now: x"));
  EXPECT_EQ(game::ShowFPS::CustomValues().count("Now"), 0u);
  Frame();
  EXPECT_FALSE(DrawnHas("Now: x"));
}

TEST_F(ShowFPSTest, NothingExpiresWhileTimeStandsButTheFrameTimeKeepsMoving) {
  // Expiry follows the scene clock, which a time scale of 0 stops. The frame time is measured on
  // unscaled time: one frame of 0.05 s brings it to 0.005, and the two seconds that follow pull it
  // up towards 0.0167.
  engine::Time::SetTimeScale(0.0f);
  game::ShowFPS::AddOrReplaceValue("Paused", "yes");
  Frame(0.05);
  const float early = overlay->DeltaTime();
  RunFor(2.0);
  EXPECT_EQ(game::ShowFPS::CustomValues().count("Paused"), 1u);
  EXPECT_TRUE(DrawnHas("Paused: yes"));
  EXPECT_GT(overlay->DeltaTime(), early);
  engine::Time::SetTimeScale(1.0f);
  Frame();
  Frame();
  EXPECT_EQ(game::ShowFPS::CustomValues().count("Paused"), 0u);
}

TEST_F(ShowFPSTest, PostingANameAgainKeepsOneLineWithTheNewerValue) {
  engine::TraceCapture trace;
  // The name already ends in ": " and the overlay adds its own, hence the doubled colon expected
  // below. Names are used as they are given, as the key too.
  game::ShowFPS::AddOrReplaceValue("NextSceneName: ", "Level1", 100.0f);
  RunFor(0.5);
  game::ShowFPS::AddOrReplaceValue("NextSceneName: ", "Level2", 100.0f);
  game::ShowFPS::AddOrReplaceValue("Index", 9, 100.0f);
  Frame();
  const std::string drawn = Drawn();
  EXPECT_EQ(drawn.find("Level1"), std::string::npos);
  EXPECT_NE(drawn.find("NextSceneName: : Level2"), std::string::npos);
  EXPECT_NE(drawn.find("Index: 9"), std::string::npos);
  EXPECT_EQ(game::ShowFPS::CustomValues().size(), 2u);
  // Replacing a value also renews its timestamp: it holds the time of the second post, about 0.5
  // s, not that of the first.
  EXPECT_NEAR(game::ShowFPS::CustomValues().at("NextSceneName: ").timestamp, 0.5f, 0.02f);
  // The trace keeps every post, including the one that was replaced, so three events stand against
  // two stored values. The integer 9 is recorded as text.
  auto posts = trace.OfKind("overlay");
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[1]["name"], "NextSceneName: ");
  EXPECT_EQ(posts[1]["value"], "Level2");
  EXPECT_EQ(posts[2]["value"], "9");
}

TEST_F(ShowFPSTest, ValuesPostedWithoutAnOverlayNeverExpire) {
  // Only a drawing overlay removes values, so with it gone even a duration of zero leaves the
  // value in place for the whole second.
  engine::Destroy(&overlay->GetSceneObject());
  Frame();
  game::ShowFPS::AddOrReplaceValue("Alone", "1", 0.0f);
  RunFor(1.0);
  EXPECT_EQ(game::ShowFPS::CustomValues().count("Alone"), 1u);
}

TEST_F(ShowFPSTest, APlayerSeesNoOverlayButTheValuesStillExpire) {
  engine::SetProfile(engine::Profile::Player);
  game::ShowFPS::AddOrReplaceValue("Step", "1", 0.5f);
  RunFor(1.0);
  // The results are copied out and the profile set back before anything is checked, so the Player
  // profile does not carry over into what follows.
  const bool drawnForPlayer = !engine::ui::Overlay::LastFrame().empty();
  const size_t valuesLeft = game::ShowFPS::CustomValues().size();
  engine::SetProfile(engine::Profile::Developer);
  EXPECT_FALSE(drawnForPlayer);
  EXPECT_EQ(valuesLeft, 0u);
  Frame();
  EXPECT_NE(Drawn(), "<nothing drawn>");
}

TEST_F(ShowFPSTest, KeptBelowTheHudsBandItNeverCoversItsButtons) {
  // The fixture's overlay has to go, or the scene's own would not be the single item expected
  // below.
  engine::Destroy(&overlay->GetSceneObject());
  WriteScene("Band", R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1080, 1920],
                                       "matchWidthOrHeight": 0}],
     "children": [{"name": "Band", "id": "band", "components": [{"type": "UIRect",
        "anchoredPosition": [0, -110], "sizeDelta": [0, 220], "anchorMin": [0, 1],
        "anchorMax": [1, 1]}]}]},
    {"name": "Overlay", "components": [{"type": "ShowFPS",
        "_keepBelow": {"ref": "band", "component": "UIRect"}}]}]})");
  struct Case {
    int width;
    int height;
    float top;
  };
  // The canvas scales with the width: the band is 220 reference units of a 1080-wide screen.
  for (const Case& c :
       {Case{1080, 1920, 220.0f}, Case{540, 960, 110.0f}, Case{1080, 2340, 220.0f}}) {
    SCOPED_TRACE(c.height);
    // The size is set before loading, so the scene is laid out for it from the start. At a width
    // of 540 the canvas scale is 540 / 1080 = 0.5 and the band ends at 220 * 0.5 = 110; at 1080 by
    // 2340 it stays at 220, since the height does not enter the scale.
    engine::Screen::SetSize(c.width, c.height);
    Load("Band");
    Frame();
    const auto& items = engine::ui::Overlay::LastFrame();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NEAR(items[0].rect.y, c.top, 0.5f);
    EXPECT_EQ(items[0].rect.height, static_cast<float>((c.height * 2) / 100));
  }
}

}  // namespace
