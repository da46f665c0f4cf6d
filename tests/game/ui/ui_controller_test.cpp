/*
 * Tests how the controller of the main scene opens and closes the win, fail and pause panels, and
 * what that does to the HUD, the background and the time scale. ShowMenu walks the list of panels
 * once, closing those that are open and opening the requested type when it reaches it. Each close
 * shows the HUD and hides the background, each open does the reverse, so the last call in the walk
 * decides what is seen. Panels then slide into place over later frames, although IsOpened changes
 * at once. The later tests load altered copies of the scene to check discovery, call order and the
 * single shared controller.
 */
#include "engine/base/log.h"
#include "engine/core/trace.h"
#include "game/ui/fail_menu.h"
#include "game/ui/in_game_ui.h"
#include "game/ui/pause_menu.h"
#include "game/ui/win_menu.h"
#include "game_ui_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ui_game_testing::GameUITest;

// Tests pass these constants around as they are; the slide test even tells panels apart by
// comparing the pointers and not the text.
const char* const kHud = "Canvas/UI/HUD";
const char* const kBackground = "Canvas/UI/Background";
const char* const kWin = "Canvas/UI/Win";
const char* const kFail = "Canvas/UI/Fail";
const char* const kPause = "Canvas/UI/Pause";

class UIcontrollerTest : public GameUITest {
 protected:
  void SetUp() override {
    GameUITest::SetUp();
    // The preferences are set before the load, so the HUD reads level 5 as it starts. The level
    // texts expected further down depend on this 5.
    game::PrefsWrapper::SetMaxLevelReached(5);
    game::PrefsWrapper::SetLevel(5);
    Load("Main");
  }

  game::WinMenu& Win() const { return *Get<game::WinMenu>(kWin); }
  game::FailMenu& Fail() const { return *Get<game::FailMenu>(kFail); }
  game::PauseMenu& Pause() const { return *Get<game::PauseMenu>(kPause); }
  bool HudShown() const { return At(kHud)->ActiveSelf(); }
  bool BackgroundShown() const { return At(kBackground)->ActiveSelf(); }

  // Which panels are open, as "W", "F", "P" in list order.
  std::string OpenPanels() const {
    std::string open;
    if (Win().IsOpened()) open += "W";
    if (Fail().IsOpened()) open += "F";
    if (Pause().IsOpened()) open += "P";
    return open;
  }
};

TEST_F(UIcontrollerTest, StartsPlayingWithEveryPanelClosedAtItsScenePlace) {
  ASSERT_NE(game::UIcontroller::Instance(), nullptr);
  EXPECT_EQ(Controller().Menus().size(), 3u);
  EXPECT_EQ(OpenPanels(), "");
  EXPECT_TRUE(HudShown());
  EXPECT_FALSE(BackgroundShown());
  // The start-up close ran before the panels recorded their place, and left them there.
  RunFor(0.5);
  // Half a second is longer than a slide, so a wrong target would have shown by now. Win and fail
  // wait below the middle, pause above it.
  EXPECT_EQ(AnchoredOf(kWin), engine::Vec2(0, -2500));
  EXPECT_EQ(AnchoredOf(kFail), engine::Vec2(0, -2500));
  EXPECT_EQ(AnchoredOf(kPause), engine::Vec2(0, 2500));
  EXPECT_EQ(Win().StartPos(), engine::Vec2(0, -2500));
  EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
  EXPECT_EQ(Controller().WinMenu(), &Win());
  EXPECT_EQ(Controller().FailMenu(), &Fail());
  EXPECT_EQ(Controller().InGameUI(), Get<game::InGameUI>(kHud));
}

TEST_F(UIcontrollerTest, ShowMenuLeavesOnePanelOpenWhateverWasOpenBefore) {
  struct Case {
    const char* name;
    // A string of panel letters, so an empty one means that the game is being played with no panel
    // open.
    std::string before;  // panels opened first, one ShowMenu each, in this order
    char show;
    std::string open;
    bool hud;
    bool background;
    float timeScale;
  };
  // The list order is win, fail, pause. For "win over fail" the win panel opens first and hides
  // the HUD, then the walk reaches the fail panel and its close shows the HUD again: win stays
  // open with the HUD shown. For "fail over win" the close comes first and the open last, so the
  // HUD ends hidden. Only the pause panel changes the time scale, 0 on open and 1 on close.
  const std::vector<Case> cases = {
      {"win from playing", "", 'W', "W", false, true, 1.0f},
      {"fail from playing", "", 'F', "F", false, true, 1.0f},
      {"pause from playing", "", 'P', "P", false, true, 0.0f},
      {"fail over win", "W", 'F', "F", false, true, 1.0f},
      // Likewise the fail panel comes after the win panel.
      {"win over fail", "F", 'W', "W", true, false, 1.0f},
      {"win over win reopens", "W", 'W', "W", false, true, 1.0f},
      {"pause over pause closes and reopens", "P", 'P', "P", false, true, 0.0f},
      // The pause panel comes after the fail panel in the list, so its close runs after the fail
      // panel's open: the HUD ends shown and the background hidden.
      {"fail over pause", "P", 'F', "F", true, false, 1.0f},
      {"pause over win", "W", 'P', "P", false, true, 0.0f},
  };
  // ShowMenu picks the panel by its type at compile time, so the letters of the table need this
  // translation.
  auto show = [this](char panel) {
    if (panel == 'W') Controller().ShowMenu<game::WinMenu>();
    if (panel == 'F') Controller().ShowMenu<game::FailMenu>();
    if (panel == 'P') Controller().ShowMenu<game::PauseMenu>();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Init closes every panel, which also brings back the HUD, the background and a time scale of
    // 1, so each case starts from the same state.
    Controller().Init();
    ASSERT_EQ(OpenPanels(), "");
    for (char panel : c.before) show(panel);
    show(c.show);
    EXPECT_EQ(OpenPanels(), c.open);
    EXPECT_EQ(HudShown(), c.hud);
    EXPECT_EQ(BackgroundShown(), c.background);
    EXPECT_EQ(engine::Time::TimeScale(), c.timeScale);
  }
}

TEST_F(UIcontrollerTest, ShowingThePauseWhileOpenRunsItsCloseThenItsOpen) {
  Controller().ShowMenu<game::PauseMenu>();
  // The counts are compared with these values and not with fixed numbers, because closing the
  // pause panel while it is closed counts as well, as happens at start-up.
  const int pauses = Monitor().pauses;
  const int unpauses = Monitor().unpauses;
  // The trace starts after the first open, so it holds just the close and open of the second call.
  engine::TraceCapture trace;
  Controller().ShowMenu<game::PauseMenu>();
  EXPECT_EQ(Monitor().unpauses, unpauses + 1);
  EXPECT_EQ(Monitor().pauses, pauses + 1);
  auto panels = trace.OfKind("panel");
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[0]["panel"], "PauseMenu");
  EXPECT_EQ(panels[0]["action"], "close");
  EXPECT_EQ(panels[1]["action"], "open");
  EXPECT_TRUE(Pause().IsOpened());
  EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
}

TEST_F(UIcontrollerTest, HideMenuRunsTheCloseOfAClosedPanel) {
  // Time stopped by someone else: the pause panel's close still resumes it.
  engine::Time::SetTimeScale(0.0f);
  engine::TraceCapture trace;
  // HideMenu does not look at IsOpened first. The panel's close runs in full, which is why it
  // resumes the time and leaves one trace event although nothing was open.
  Controller().HideMenu<game::PauseMenu>();
  EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
  auto panels = trace.OfKind("panel");
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_EQ(panels[0]["panel"], "PauseMenu");
  EXPECT_EQ(panels[0]["action"], "close");
  // HideMenu closes only its type.
  Controller().ShowMenu<game::WinMenu>();
  Controller().HideMenu<game::FailMenu>();
  EXPECT_TRUE(Win().IsOpened());
  Controller().HideMenu<game::WinMenu>();
  EXPECT_EQ(OpenPanels(), "");
  EXPECT_TRUE(HudShown());
  EXPECT_FALSE(BackgroundShown());
}

TEST_F(UIcontrollerTest, PanelsWriteTheirOpenAndCloseToTheTrace) {
  engine::TraceCapture trace;
  Controller().ShowMenu<game::WinMenu>();
  Controller().ShowMenu<game::FailMenu>();
  Controller().Init();
  std::vector<std::string> seen;
  for (const auto& event : trace.OfKind("panel")) {
    seen.push_back(event["panel"].get<std::string>() + " " + event["action"].get<std::string>());
  }
  // Showing win closes nothing, since no panel is open. Showing fail closes win and then opens
  // fail. Init calls the close of all three in list order, even though win and pause are closed
  // already; ShowMenu skips closed panels.
  EXPECT_EQ(seen, (std::vector<std::string>{"WinMenu open", "WinMenu close", "FailMenu open",
                                            "WinMenu close", "FailMenu close", "PauseMenu close"}));
}

TEST_F(UIcontrollerTest, PanelsSlideToTheMiddleAndBack) {
  struct Case {
    const char* name;
    const char* path;
    engine::Vec2 rest;
  };
  const std::vector<Case> cases = {
      {"win", kWin, {0, -2500}}, {"fail", kFail, {0, -2500}}, {"pause", kPause, {0, 2500}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.path == kWin) Controller().ShowMenu<game::WinMenu>();
    if (c.path == kFail) Controller().ShowMenu<game::FailMenu>();
    if (c.path == kPause) Controller().ShowMenu<game::PauseMenu>();
    RunFor(0.1);
    const engine::Vec2 halfway = AnchoredOf(c.path);
    // After 0.1 s the panel must have left its resting place but not yet arrived. The distance is
    // used without its sign because pause comes from above and the others from below.
    EXPECT_GT(std::abs(halfway.y), 1.0f);
    EXPECT_LT(std::abs(halfway.y), std::abs(c.rest.y));
    // Together with the first 0.1 s this is 0.35 s, enough for the whole slide, so the end
    // position is compared exactly.
    RunFor(0.25);
    EXPECT_EQ(AnchoredOf(c.path), engine::Vec2(0, 0));
    // Closing the panels starts the slide back. For the pause panel it also sets the time running
    // again before the next case.
    Controller().Init();
    RunFor(0.35);
    EXPECT_EQ(AnchoredOf(c.path), c.rest);
  }
}

TEST_F(UIcontrollerTest, PausePanelSlidesInWhileGameTimeStands) {
  Controller().ShowMenu<game::PauseMenu>();
  EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
  EXPECT_TRUE(Monitor().IsOnPause());
  // The pause panel's slide runs on unscaled time; on game time it could not move, since opening
  // it has just stopped the clock.
  RunFor(0.3);
  EXPECT_EQ(AnchoredOf(kPause), engine::Vec2(0, 0));
  EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
  // The win panel's slide runs on game time: with time stopped it stays put.
  Controller().Init();
  // This has to follow Init, whose close of the pause panel sets the scale back to 1.
  engine::Time::SetTimeScale(0.0f);
  // Opened directly and not through ShowMenu, so no other panel's close takes part and the time
  // stays stopped.
  Win().Open();
  RunFor(0.3);
  EXPECT_EQ(AnchoredOf(kWin), engine::Vec2(0, -2500));
  // The slide was only held up, not lost: with the scale at 1 again it runs to its end.
  engine::Time::SetTimeScale(1.0f);
  RunFor(0.3);
  EXPECT_EQ(AnchoredOf(kWin), engine::Vec2(0, 0));
}

TEST_F(UIcontrollerTest, ASlideStartedMidwayEndsAtTheLastTarget) {
  Controller().ShowMenu<game::FailMenu>();
  RunFor(0.1);
  // The fail panel is rising from -2500 to 0, so this value is negative and the way back leads
  // further down.
  const float midway = AnchoredOf(kFail).y;
  Controller().Init();
  Frame();
  // The new slide starts from where the panel was, not from the middle.
  EXPECT_LT(AnchoredOf(kFail).y, midway);
  EXPECT_GT(AnchoredOf(kFail).y, -2500.0f);
  // Long enough for both slides. Had the first one survived the close, it would have pulled the
  // panel to 0 instead.
  RunFor(0.4);
  EXPECT_EQ(AnchoredOf(kFail), engine::Vec2(0, -2500));
}

TEST_F(UIcontrollerTest, LevelTextsShowTheLevelJustWonAndTheLevelPlayed) {
  // The win already moved the stored level from 4 to 5.
  Controller().ShowMenu<game::WinMenu>();
  // The win panel shows the stored level less one, 5 - 1 = 4, while the pause panel and the HUD
  // show the stored 5.
  EXPECT_EQ(TextOf("Canvas/UI/Win/Level"), "4");
  Controller().ShowMenu<game::PauseMenu>();
  EXPECT_EQ(TextOf("Canvas/UI/Pause/Level"), "5");
  EXPECT_EQ(TextOf("Canvas/UI/HUD/Level"), "5");
}

TEST_F(UIcontrollerTest, ReloadUIRewritesTheHudTextAndClosesThePanels) {
  Controller().ShowMenu<game::WinMenu>();
  // Changing the preference alone does not touch the HUD's text; ReloadUI is what reads the level
  // again.
  game::PrefsWrapper::SetLevel(3);
  Controller().ReloadUI();
  EXPECT_EQ(TextOf("Canvas/UI/HUD/Level"), "3");
  EXPECT_EQ(OpenPanels(), "");
  EXPECT_TRUE(HudShown());
  EXPECT_FALSE(BackgroundShown());
}

TEST_F(UIcontrollerTest, ButtonsOfThePanelsCallTheirHandlers) {
  engine::TraceCapture trace;
  // Pause from the HUD's button.
  Tap("Canvas/UI/HUD/Pause");
  EXPECT_TRUE(Pause().IsOpened());
  EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
  // The panel must finish its slide before the tap, as its buttons move along with it. The same
  // wait stands before the taps on the fail and win panels.
  RunFor(0.3);
  Tap("Canvas/UI/Pause/Resume");
  EXPECT_FALSE(Pause().IsOpened());
  EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
  EXPECT_TRUE(HudShown());

  Controller().ShowMenu<game::FailMenu>();
  RunFor(0.3);
  Tap("Canvas/UI/Fail/Restart");
  EXPECT_EQ(Flow().reloadGames, 1);

  Controller().ShowMenu<game::WinMenu>();
  RunFor(0.3);
  // Taken just before the tap, so the comparison below sees only the reload that NextLevel causes.
  const int reloads = Monitor().reloads;
  Tap("Canvas/UI/Win/NextLevel");
  EXPECT_EQ(Flow().levelLoads, 1);
  // The reload ran first and closed the panel before the level load was asked for.
  EXPECT_EQ(Flow().reloadsBeforeLoad, reloads + 1);
  EXPECT_FALSE(Win().IsOpened());

  std::vector<std::string> clicked;
  // Clicks are traced with the full scene path of the button, in the order of the taps.
  for (const auto& event : trace.OfKind("ui_click")) {
    clicked.push_back(event["object"].get<std::string>());
  }
  EXPECT_EQ(clicked,
            (std::vector<std::string>{"Canvas/UI/HUD/Pause", "Canvas/UI/Pause/Resume",
                                      "Canvas/UI/Fail/Restart", "Canvas/UI/Win/NextLevel"}));
}

TEST_F(UIcontrollerTest, MainMenuLoadsTheStartMenuWithTimeStillStopped) {
  auto level = engine::Ref<engine::SceneObject>(At("Canvas"));
  // The level only has to be a live object here: what matters is that going to the main menu
  // clears the reference.
  game::Level::SetCurrentLevel(level);
  Tap("Canvas/UI/HUD/Pause");
  RunFor(0.3);
  Tap("Canvas/UI/Pause/MainMenu");
  EXPECT_FALSE(game::Level::CurrentLevel());
  Frame();
  ASSERT_NE(engine::SceneManager::ActiveScene(), nullptr);
  EXPECT_EQ(engine::SceneManager::ActiveScene()->Name(), "StartMenuScene");
  // The pause panel is never closed on this way out, so nothing sets the scale back to 1 and it
  // stays at 0 across the change of scene.
  EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
  // The old controller went away with its scene and gave up the shared instance, and the start
  // menu brings none of its own.
  EXPECT_EQ(game::UIcontroller::Instance(), nullptr);
}

TEST_F(UIcontrollerTest, MissingServicesAreReportedNotFollowed) {
  // The monitor and the scene flow go away: the panels log what they miss and keep working.
  engine::Destroy(At("Services"));
  Frame();
  // Started after the services are gone, so it holds only the errors of the two calls below.
  engine::LogCapture log;
  Controller().ShowMenu<game::PauseMenu>();
  Win().NextLevel();
  // NextLevel normally closes the panels through the monitor's reload. Without a monitor that step
  // drops out, and the pause panel stays open.
  EXPECT_TRUE(Pause().IsOpened());
  bool named = false;
  for (const std::string& line : log.Texts(engine::Log::Level::Error)) {
    if (line.find("PauseMenu.Open: no GameMonitor") != std::string::npos) named = true;
  }
  EXPECT_TRUE(named);
  // At least three errors: one from opening the pause panel, the others from NextLevel. The exact
  // number is left open.
  EXPECT_GE(log.ErrorCount(), 3);
}

// A panel that notes the HUD's level text at the moment it is closed.
class NotingPanel : public engine::Component, public game::IMenu {
 public:
  static void DeclareFields(engine::data::FieldBuilder<NotingPanel>&) {}
  bool IsOpened() const override { return open; }
  void Open() override { open = true; }
  void Close() override {
    open = false;
    // The search includes inactive objects, because the HUD is switched off while a panel is open
    // and would otherwise be missed.
    auto* label = testing_support::EngineHarness::Current()
                      .Find("Canvas")
                      ->GetComponentInChildren<game::InGameUI>(true);
    seenAtClose.push_back(
        label ? label->GetSceneObject().GetComponentInChildren<engine::ui::TextLabel>(true)->Text()
              : "<no HUD>");
  }
  bool open = false;
  std::vector<std::string> seenAtClose;
};

// Replaces the first occurrence only. If the text is not found, the test is marked as failed and
// the input comes back unchanged, so a change to the shared scene text cannot quietly turn a
// variant into the plain scene.
std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  const size_t at = text.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

class UIcontrollerVariantTest : public GameUITest {
 protected:
  // Unlike the fixture above, this one loads no scene, so each test can write its altered Main
  // first. NotingPanel has to be registered before such a scene is loaded, since the scene refers
  // to it by name.
  void SetUp() override {
    GameUITest::SetUp();
    engine::data::RegisterComponent<NotingPanel>("NotingPanel");
  }
};

TEST_F(UIcontrollerVariantTest, APanelOnAnInactiveObjectIsNeverFoundNorOpened) {
  WriteScene("Main", Replaced(ui_game_testing::kMainScene, R"({"name": "Fail", "id": "fail",)",
                              R"({"name": "Fail", "id": "fail", "active": false,)"));
  Load("Main");
  // The controller lists only panels on active objects, so two of the three remain.
  EXPECT_EQ(Controller().Menus().size(), 2u);
  Controller().ShowMenu<game::WinMenu>();
  // The walk closes the win panel and finds no fail panel to open. The close is then the last
  // call, which leaves the HUD shown and the background hidden.
  Controller().ShowMenu<game::FailMenu>();
  EXPECT_FALSE(Get<game::FailMenu>(kFail)->IsOpened());
  EXPECT_FALSE(Get<game::WinMenu>(kWin)->IsOpened());
  EXPECT_TRUE(At(kHud)->ActiveSelf());
  EXPECT_FALSE(At(kBackground)->ActiveSelf());
}

TEST_F(UIcontrollerVariantTest, ReloadUIWritesTheLevelTextBeforeThePanelsClose) {
  WriteScene("Main", Replaced(ui_game_testing::kMainScene,
                              R"({"type": "PauseMenu", "_levelText": "pauseLevel"})",
                              R"({"type": "PauseMenu", "_levelText": "pauseLevel"},
                                 {"type": "NotingPanel"})"));
  game::PrefsWrapper::SetMaxLevelReached(9);
  game::PrefsWrapper::SetLevel(2);
  Load("Main");
  auto* noting = Get<NotingPanel>(kPause);
  ASSERT_NE(noting, nullptr);
  // The noting panel sits on the pause object beside PauseMenu and counts as a menu of its own: 3
  // + 1 = 4.
  ASSERT_EQ(Controller().Menus().size(), 4u);
  // The close at start-up has already left an entry, so the list is emptied to hold only what
  // ReloadUI causes.
  noting->seenAtClose.clear();
  game::PrefsWrapper::SetLevel(7);
  Controller().ReloadUI();
  // One close, and it already sees the new level. Had the panels been closed before the text was
  // written, the entry would read "2".
  EXPECT_EQ(noting->seenAtClose, (std::vector<std::string>{"7"}));
}

TEST_F(UIcontrollerVariantTest, ASecondControllerRemovesItsOwnObject) {
  // The marker is the end of the object list, so the second controller is appended as the last
  // top-level object, behind the original one in the scene.
  WriteScene("Main", Replaced(ui_game_testing::kMainScene, "\n]}",
                              R"(,
  {"name": "Second", "components": [{"type": "UIcontroller"}],
   "children": [{"name": "Child"}]}
]})"));
  Load("Main");
  Frame();
  // The surplus controller takes its whole object along, not just its component, while the shared
  // instance stays with the one on Canvas/UI.
  EXPECT_EQ(engine->Find("Second"), nullptr);
  ASSERT_NE(game::UIcontroller::Instance(), nullptr);
  EXPECT_EQ(&game::UIcontroller::Instance()->GetSceneObject(), At("Canvas/UI"));
  EXPECT_EQ(Controller().Menus().size(), 3u);
}

TEST_F(UIcontrollerVariantTest, TheControllerOfAReloadedSceneTakesOver) {
  Load("Main");
  game::UIcontroller* first = game::UIcontroller::Instance();
  ASSERT_NE(first, nullptr);
  // The new controller must not take itself for a surplus one because of the instance that the old
  // scene held.
  Load("Main");
  Frame();
  game::UIcontroller* second = game::UIcontroller::Instance();
  ASSERT_NE(second, nullptr);
  // The new controller is identified by its place in the scene. Comparing it with the first
  // pointer would prove nothing, since freed memory may be handed out again at the same address.
  EXPECT_EQ(&second->GetSceneObject(), At("Canvas/UI"));
  EXPECT_EQ(second->Menus().size(), 3u);
}

}  // namespace
