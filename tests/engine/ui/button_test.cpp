/*
 * Plays simulated pointer input into a UI scene and checks which presses become clicks, which
 * graphic receives the pointer and what a click then calls. A test queues Down, Move and Up at
 * screen points and runs a frame, after which click counters, tints, trace events or log lines are
 * compared. The later tests bind method names to a button, which are looked up through UIActions
 * on the target's object. Those methods write to the shared list behind Calls, which the
 * ButtonActions fixture empties before each test.
 */
#include "engine/ui/button.h"
#include "engine/base/log.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/ui_actions.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using engine::Vec2;
using engine::ui::Button;
using ui_testing::UIScene;

// Screen 1080 x 1920 at scale 1: a 300 x 200 button in the middle covers x 390..690,
// y 860..1060.
const Vec2 kInside(540, 960);
// Five pixels inside the right and upper edges, which are at x 690 and y 1060.
const Vec2 kInsideEdge(685, 1055);
// Level with the middle of the button but 140 pixels above its upper edge.
const Vec2 kOutside(540, 1200);

TEST(ButtonClicks, FireOnlyOnAReleaseInsideAfterAPressInside) {
  struct Step {
    enum Kind { Down, Move, Up } kind;
    Vec2 at;
  };
  struct Case {
    const char* name;
    // The outer list holds frames and the inner one the input queued before each frame. An empty
    // inner list is a frame in which the pointer does nothing.
    std::vector<std::vector<Step>> frames;
    int clicks;
  };
  const Case cases[] = {
      {"tap inside", {{{Step::Down, kInside}}, {{Step::Up, kInside}}}, 1},
      {"tap on the edge", {{{Step::Down, kInsideEdge}}, {{Step::Up, kInsideEdge}}}, 1},
      {"press and release in one frame", {{{Step::Down, kInside}, {Step::Up, kInside}}}, 1},
      {"press inside, release outside", {{{Step::Down, kInside}}, {{Step::Up, kOutside}}}, 0},
      {"press outside, release inside", {{{Step::Down, kOutside}}, {{Step::Up, kInside}}}, 0},
      {"press outside, slide in, release",
       {{{Step::Down, kOutside}}, {{Step::Move, kInside}}, {{Step::Up, kInside}}},
       0},
      {"slide out and back in before the release",
       {{{Step::Down, kInside}},
        {{Step::Move, kOutside}},
        {{Step::Move, kInside}},
        {{Step::Up, kInside}}},
       1},
      {"held without a release", {{{Step::Down, kInside}}, {}, {}}, 0},
      {"two taps",
       {{{Step::Down, kInside}},
        {{Step::Up, kInside}},
        {{Step::Down, kInside}},
        {{Step::Up, kInside}}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scene for each case, so a press left held, as in the case without a release, cannot
    // leak into the next.
    UIScene scene;
    int clicks = 0;
    scene.AddButton("Play", {0, 0}, {300, 200}, &clicks);
    for (const auto& frame : c.frames) {
      for (const Step& step : frame) {
        if (step.kind == Step::Down) scene.Down(step.at);
        if (step.kind == Step::Move) scene.Move(step.at);
        if (step.kind == Step::Up) scene.Up(step.at);
      }
      scene.Frame();
    }
    EXPECT_EQ(clicks, c.clicks);
  }
}

TEST(ButtonClicks, WorkWhileGameTimeIsStopped) {
  // A pause panel's resume button is pressed while the time scale is 0.
  UIScene scene;
  int clicks = 0;
  scene.AddButton("Resume", {0, 0}, {300, 200}, &clicks);
  // The press and the release must be handled although no game time passes between the frames.
  engine::Time::SetTimeScale(0.0f);
  scene.Down(kInside);
  scene.Frame();
  scene.Up(kInside);
  scene.Frame();
  EXPECT_EQ(clicks, 1);
  // The scale is set through a static call and not through the scene, so the test puts it back
  // itself.
  engine::Time::SetTimeScale(1.0f);
}

TEST(ButtonClicks, AClickGoesToTheTraceWithTheObjectPath) {
  UIScene scene;
  engine::TraceCapture trace;
  // Anchored from corner to corner with no size of its own, the menu covers the canvas, so the
  // button centred in it still lies under kInside.
  engine::SceneObject* menu =
      &scene.AddRect("Menu", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})->GetSceneObject();
  int clicks = 0;
  scene.AddButton("Play", {0, 0}, {300, 200}, &clicks, menu);
  scene.Down(kInside);
  scene.Frame();
  EXPECT_TRUE(trace.OfKind("ui_click").empty()) << "a press alone is no click";
  scene.Up(kInside);
  scene.Frame();
  auto events = trace.OfKind("ui_click");
  // Stops the test when the count is wrong, since the next line reads the first event.
  ASSERT_EQ(events.size(), 1u);
  // The path runs from the canvas through the parent to the button, so buttons of the same name in
  // different menus can be told apart.
  EXPECT_EQ(events[0]["object"], "Canvas/Menu/Play");
  EXPECT_EQ(clicks, 1);
}

TEST(ButtonLook, IsTintedWhileTheHeldPressIsOnIt) {
  UIScene scene;
  Button* button = scene.AddButton("Play", {0, 0}, {300, 200}, nullptr);
  auto* image = button->GetComponent<engine::ui::Image>();
  // The tint must match before any input or frame.
  EXPECT_EQ(image->Tint(), button->NormalColor());
  scene.Down(kInside);
  scene.Frame();
  EXPECT_TRUE(button->IsPressed());
  EXPECT_EQ(image->Tint(), button->PressedColor());
  // The system and the button each report the press, and the two answers have to agree.
  EXPECT_EQ(scene.system->PressedButton(), button);
  // The pointer is still held here. Leaving takes the pressed look away, and coming back brings it
  // on again without a new press.
  scene.Move(kOutside);
  scene.Frame();
  EXPECT_FALSE(button->IsPressed());
  EXPECT_EQ(image->Tint(), button->NormalColor());
  scene.Move(kInside);
  scene.Frame();
  EXPECT_TRUE(button->IsPressed());
  scene.Up(kInside);
  scene.Frame();
  EXPECT_FALSE(button->IsPressed());
  EXPECT_EQ(image->Tint(), button->NormalColor());
  EXPECT_EQ(scene.system->PressedButton(), nullptr);
  button->SetInteractable(false);
  // Checked without running a frame: the tint must change as soon as the button is switched off.
  EXPECT_EQ(image->Tint(), button->DisabledColor());
}

TEST(ButtonHits, TheTopmostGraphicTakesThePointer) {
  UIScene scene;
  int under = 0;
  int over = 0;
  // Covers x 390 to 690, while the second button is centred at 390 and covers 240 to 540.
  scene.AddButton("Under", {0, 0}, {300, 200}, &under);
  // Drawn later, so on top: covers the left half of the first button.
  scene.AddButton("Over", {-150, 0}, {300, 200}, &over);
  struct Case {
    Vec2 at;
    int under, over;
  };
  // The counts add up over the cases. At 600 only the first button is hit, at 450 both lie under
  // the pointer and the upper one wins, and at 300 only the second is there.
  const Case cases[] = {{{600, 960}, 1, 0}, {{450, 960}, 1, 1}, {{300, 960}, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.x));
    scene.Down(c.at);
    scene.Up(c.at);
    scene.Frame();
    EXPECT_EQ(under, c.under);
    EXPECT_EQ(over, c.over);
  }
}

TEST(ButtonHits, APanelOnTopBlocksButLabelsAndChildImagesOfTheButtonPassThrough) {
  UIScene scene;
  int clicks = 0;
  Button* button = scene.AddButton("Play", {0, 0}, {300, 200}, &clicks);
  engine::SceneObject* buttonObject = &button->GetSceneObject();
  // A label across the button (not a pointer target) and an icon inside it (a target that
  // belongs to the button) both leave the click to the button.
  auto* labelRect =
      scene.AddRect("Label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, buttonObject);
  labelRect->GetSceneObject().AddComponent<engine::ui::TextLabel>()->SetText("Play");
  // Covers x 515 to 565 around the centre, so the tap at 540 lands on the icon and has to be
  // passed up to the button.
  scene.AddImage("Icon", {0, 0}, {50, 50}, engine::Color{0, 0, 0, 1}, buttonObject);
  scene.Down(kInside);
  scene.Up(kInside);
  scene.Frame();
  EXPECT_EQ(clicks, 1);

  // A panel over everything stops the pointer, also when it is see-through.
  engine::ui::Image* panel = scene.AddImage("Panel", {0, 0}, {1080, 1920}, {0, 0, 0, 0});
  // The panel is fully transparent, so this shows that its alpha plays no part in the hit test.
  scene.Down(kInside);
  scene.Up(kInside);
  scene.Frame();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(scene.system->Raycast(kInside), panel);
  // Until it lets the pointer through.
  panel->SetRaycastTarget(false);
  scene.Down(kInside);
  scene.Up(kInside);
  scene.Frame();
  EXPECT_EQ(clicks, 2);
  // Game code can ask whether the pointer is over the interface.
  EXPECT_TRUE(scene.system->IsPointerOverUI());
  // Nothing but the panel lies at this point, and it no longer takes the pointer.
  scene.Move(kOutside);
  scene.Frame();
  EXPECT_FALSE(scene.system->IsPointerOverUI());
}

TEST(ButtonHits, InactiveDisabledOrNonInteractableButtonsDoNothing) {
  struct Case {
    const char* name;
    std::function<void(Button&)> change;
  };
  // The last case switches off the root of the hierarchy, so the button is affected through its
  // ancestor while its own settings stay as they were.
  const Case cases[] = {
      {"not interactable", [](Button& b) { b.SetInteractable(false); }},
      {"component disabled", [](Button& b) { b.SetEnabled(false); }},
      {"object inactive", [](Button& b) { b.GetSceneObject().SetActive(false); }},
      {"canvas inactive",
       [](Button& b) { b.GetTransform().Root().GetSceneObject().SetActive(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UIScene scene;
    engine::TraceCapture trace;
    int clicks = 0;
    Button* button = scene.AddButton("Play", {0, 0}, {300, 200}, &clicks);
    // Applied before the press, unlike the next test, where the button changes while it is held.
    c.change(*button);
    scene.Down(kInside);
    scene.Frame();
    scene.Up(kInside);
    scene.Frame();
    EXPECT_EQ(clicks, 0);
    // The trace is checked as well, so an ignored press leaves no click event behind either.
    EXPECT_TRUE(trace.OfKind("ui_click").empty());
  }
}

TEST(ButtonHits, AButtonSwitchedOffDuringThePressDoesNotFire) {
  UIScene scene;
  int clicks = 0;
  Button* button = scene.AddButton("Play", {0, 0}, {300, 200}, &clicks);
  scene.Down(kInside);
  scene.Frame();
  button->SetInteractable(false);
  scene.Frame();
  // The button is fit for use again when the release comes, so only the interruption during the
  // hold can explain the missing click.
  button->SetInteractable(true);
  scene.Up(kInside);
  scene.Frame();
  EXPECT_EQ(clicks, 0);
}

TEST(ButtonHits, CanvasesOnTopByTheirSortOrder) {
  UIScene scene;
  int low = 0;
  int high = 0;
  // A second canvas with a higher sort order, made first, still draws and hits on top.
  engine::SceneObject* top = scene.Engine().CreateObject("Top");
  top->AddComponent<engine::ui::Canvas>()->SetSortOrder(5);
  scene.AddButton("High", {0, 0}, {300, 200}, &high, top);
  // No parent is given, so this button goes onto the scene's own canvas, at the same place as the
  // other one.
  scene.AddButton("Low", {0, 0}, {300, 200}, &low);
  scene.Down(kInside);
  scene.Up(kInside);
  scene.Frame();
  EXPECT_EQ(high, 1);
  EXPECT_EQ(low, 0);
}

// The calls the menus below received, in order (they outlive the menus).
std::vector<std::string>& Calls() {
  // One list for the whole test program, created at the first call. It keeps its contents between
  // tests, so a test that reads it must start by clearing it.
  static std::vector<std::string> calls;
  return calls;
}

TEST(ButtonHits, CanvasGroupsSwitchOffPressingOrLetThePointerThrough) {
  UIScene scene;
  int under = 0;
  int over = 0;
  scene.AddButton("Under", {0, 0}, {300, 200}, &under);
  auto* panel = scene.AddRect("Panel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  auto* group = panel->GetSceneObject().AddComponent<engine::ui::CanvasGroup>();
  // Covers the first button completely, so each tap shows which of the two the pointer reached.
  Button* top = scene.AddButton("Over", {0, 0}, {300, 200}, &over, &panel->GetSceneObject());
  auto tap = [&] {
    scene.Down(kInside);
    scene.Up(kInside);
    scene.Frame();
  };
  tap();
  EXPECT_EQ(over, 1);
  // Not interactable: the group's button still catches the pointer but does not fire.
  group->SetInteractable(false);
  tap();
  EXPECT_EQ(over, 1);
  EXPECT_EQ(under, 0);
  // The lookup gives no button at all here: the blocked one is not offered, nor is the one beneath
  // it.
  EXPECT_EQ(scene.system->ButtonAt(kInside), nullptr);
  // Not blocking: the pointer reaches the button underneath.
  group->SetBlocksRaycasts(false);
  tap();
  EXPECT_EQ(under, 1);
  EXPECT_EQ(over, 1);
  // A disabled group counts for nothing.
  group->SetEnabled(false);
  // Both group settings are still false, so the click arriving again is due to the disabled group
  // being ignored.
  tap();
  EXPECT_EQ(over, 2);
  EXPECT_EQ(scene.system->ButtonAt(kInside), top);
}

// Target component for the action tests. Its methods cover the three outcomes a click has to cope
// with: a normal call, an exception, and a call that destroys its own object.
class Menu : public engine::Component {
 public:
  void Restart() { Calls().push_back("Restart"); }
  void Fail() { throw std::runtime_error("no level to restart"); }
  void Close() {
    // Recorded before the destroy is requested, so the order of the list is the order of the
    // calls.
    Calls().push_back("Close");
    engine::Destroy(&GetSceneObject());
  }
};

// Gives each action test a button and a separate object holding a Menu, so a bound method always
// lies on another object than the button. The pointers only refer to things made through the
// scene, which has to outlive their use.
class ButtonActions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops the calls of earlier tests, since the list is shared by the whole program.
    Calls().clear();
    engine::ui::UIActions::Register<Menu>("Restart", &Menu::Restart);
    engine::ui::UIActions::Register<Menu>("Fail", &Menu::Fail);
    engine::ui::UIActions::Register<Menu>("Close", &Menu::Close);
    menuObject = scene.Engine().CreateObject("MenuHolder");
    menu = menuObject->AddComponent<Menu>();
    button = scene.AddButton("Play", {0, 0}, {300, 200}, nullptr);
  }
  void Bind(const std::string& method, engine::Component* target = nullptr) {
    // Without an explicit target the holder's Transform is bound. It has no such method itself, so
    // the click has to search the other components of that object.
    button->AddAction({target ? target : &menuObject->GetTransform(), method});
  }
  void Tap() {
    scene.Down(kInside);
    scene.Up(kInside);
    scene.Frame();
  }
  UIScene scene;
  engine::SceneObject* menuObject = nullptr;
  Menu* menu = nullptr;
  Button* button = nullptr;
};

TEST_F(ButtonActions, CallRegisteredMethodsInOrderThenListeners) {
  std::vector<std::string> order;
  // The same method is bound twice, once through the Transform and once through the Menu itself,
  // and both ways must reach it.
  Bind("Restart");
  Bind("Restart", menu);
  // Stores how many calls were already recorded. The value 2 proves that the listener ran after
  // both bound methods.
  button->AddListener([&] { order.push_back("listener:" + std::to_string(Calls().size())); });
  Tap();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Restart", "Restart"}));
  EXPECT_EQ(order, (std::vector<std::string>{"listener:2"}));
}

TEST_F(ButtonActions, AFailingCallIsLoggedAndTheOthersStillRun) {
  engine::LogCapture log;
  // The order of binding sets the index in the log lines: the throwing method is onClick[0] and
  // the unknown one onClick[1].
  Bind("Fail");
  Bind("Missing");
  Bind("Restart");
  Tap();
  // The third action ran although the first threw and the second could not be found.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Restart"}));
  EXPECT_EQ(log.Count("[ui] button 'Canvas/Play' onClick[0]: \"Fail\" on 'MenuHolder' failed: "
                      "no level to restart"),
            1);
  EXPECT_EQ(log.Count("[ui] button 'Canvas/Play' onClick[1]: no component of 'MenuHolder' has "
                      "the method \"Missing\" (no type registers it)"),
            1);
}

TEST_F(ButtonActions, ATargetDestroyedBeforeTheClickIsReportedNotCalled) {
  engine::LogCapture log;
  Bind("Restart", menu);
  engine::Destroy(menuObject);
  // Lets the destroy take effect, so the action's target is already gone when the tap comes.
  scene.Frame();
  Tap();
  EXPECT_EQ(log.Count("[ui] button 'Canvas/Play' onClick[0] has no target"), 1);
}

TEST_F(ButtonActions, ACallThatDestroysItsObjectLeavesTheRestOfTheClickSafe) {
  Bind("Close");
  Bind("Restart", menu);
  // Watches the holder without relying on the raw pointer, which must not be followed once the
  // object is gone.
  engine::Ref<engine::SceneObject> held(menuObject);
  Tap();
  // The destroy waits for the end of the frame, so the second call still reached the menu.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Close", "Restart"}));
  EXPECT_FALSE(held);
  // Both actions now refer to a destroyed object, so a second tap must add nothing to the two
  // recorded calls.
  Tap();
  EXPECT_EQ(Calls().size(), 2u);
}

TEST_F(ButtonActions, ResolveFindsTheComponentThatHasTheMethod) {
  // Starting from the Transform or from the Menu gives the same component, because the search
  // covers the whole object.
  EXPECT_EQ(engine::ui::UIActions::Resolve(menuObject->GetTransform(), "Restart"), menu);
  EXPECT_EQ(engine::ui::UIActions::Resolve(*menu, "Restart"), menu);
  // The button's object has no Menu, so a name registered for that type is not enough to resolve
  // it there.
  EXPECT_EQ(engine::ui::UIActions::Resolve(button->GetTransform(), "Restart"), nullptr);
  EXPECT_EQ(engine::ui::UIActions::Resolve(*button, "Restart"), nullptr);
}

}  // namespace
