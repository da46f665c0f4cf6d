/*
 * Checks a component that slides an object from its starting local x to the negated value and back
 * until a press destroys it, and that a second game::UI removes itself. Objects are built in code,
 * the fixture steps frames, and the tests then read transforms. Destroyed objects go away at the
 * end of a frame, so the tests hold them through engine::Ref, which turns false, instead of raw
 * pointers that would dangle.
 */
#include "game/ui/ui_hand_teacher.h"
#include "game/ui/ui.h"
#include "game_ui_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ui_game_testing::GameUITest;

class UiHandTeacherTest : public GameUITest {
 protected:
  // The parent's offset tells local from world mirroring: with x = 200 the far end is local -200,
  // whereas mirroring world x 300 to -300 would give local -400. The component goes on last, once
  // the position is set.
  engine::SceneObject* MakeHand(float x) {
    engine::SceneObject* parent = engine->CreateObject("HandRoot");
    parent->GetTransform().SetPosition({100, 0, 0});
    engine::SceneObject* hand = engine->CreateObject("Hand");
    hand->GetTransform().SetParent(&parent->GetTransform(), false);
    hand->GetTransform().SetLocalPosition({x, 50, 0});
    hand->AddComponent<game::UiHandTeacher>();
    return hand;
  }
  void Press() {
    engine::InputEvent event;
    event.type = engine::InputEvent::Type::PointerDown;
    event.position = {540, 960};
    engine::Input::Feed(event);
  }
};

TEST_F(UiHandTeacherTest, SwingsBetweenXAndMinusXMirroredAboutItsParent) {
  engine::Ref<engine::SceneObject> hand(MakeHand(200));
  Frame();
  struct Sample {
    // Seconds since the previous sample, not since the start.
    double after;
    float x;
  };
  // One way takes 0.65 s, at an even pace; the first frame already ran.
  const std::vector<Sample> samples = {{0.325 - 1.0 / 60.0, 0}, {0.325, -200}, {0.65, 200}};
  for (const Sample& s : samples) {
    RunFor(s.after);
    SCOPED_TRACE(engine::Time::TimeSinceStart());
    // The pace is 400 units in 0.65 s, about 10.3 per 1/60 s frame, so 12 tolerates roughly one
    // frame of drift.
    EXPECT_NEAR(hand->GetTransform().LocalPosition().x, s.x, 12.0f);
    EXPECT_FLOAT_EQ(hand->GetTransform().LocalPosition().y, 50);
  }
}

TEST_F(UiHandTeacherTest, StandsStillWhileGameTimeIsStopped) {
  engine::Ref<engine::SceneObject> hand(MakeHand(200));
  Frame();
  RunFor(0.2);
  const float x = hand->GetTransform().LocalPosition().x;
  engine::Time::SetTimeScale(0.0f);
  RunFor(1.0);
  EXPECT_FLOAT_EQ(hand->GetTransform().LocalPosition().x, x);
}

// Notes the hand's local x in the overlay pass, after the frame was drawn and before the end of
// the frame takes destroyed objects away.
class HandProbe : public engine::Component {
 public:
  void OnGUI() override {
    if (hand) seen.push_back(hand->GetTransform().LocalPosition().x);
  }
  engine::Ref<engine::SceneObject> hand;
  std::vector<float> seen;
};

TEST_F(UiHandTeacherTest, APressInTheFirstFrameRemovesTheHandUnmoved) {
  engine::Ref<engine::SceneObject> hand(MakeHand(200));
  auto* probe = engine->CreateObject("Probe")->AddComponent<HandProbe>();
  probe->hand = hand;
  Press();
  Frame();
  // Exactly one entry: the hand still existed in the overlay pass and had not left 200.
  EXPECT_EQ(probe->seen, (std::vector<float>{200.0f}));
  EXPECT_FALSE(hand);
  EXPECT_EQ(engine->Find("HandRoot")->GetTransform().Children().size(), 0u);
}

TEST_F(UiHandTeacherTest, APressOnAButtonRemovesItToo) {
  Load("Main");
  engine::Ref<engine::SceneObject> hand(MakeHand(200));
  RunFor(0.5);
  // Without this, a hand that vanished before the tap would also pass.
  ASSERT_TRUE(hand);
  Tap("Canvas/UI/HUD/Pause");
  EXPECT_FALSE(hand);
  // The button still got the press that removed the hand.
  EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
}

TEST_F(UiHandTeacherTest, AHandAtZeroDoesNotMove) {
  engine::Ref<engine::SceneObject> hand(MakeHand(0));
  RunFor(1.0);
  EXPECT_FLOAT_EQ(hand->GetTransform().LocalPosition().x, 0.0f);
}

TEST_F(UiHandTeacherTest, ASecondLegacyUIRemovesItsOwnObject) {
  engine::SceneObject* first = engine->CreateObject("First");
  first->AddComponent<game::UI>();
  engine::SceneObject* second = engine->CreateObject("Second");
  engine::Ref<engine::SceneObject> secondRef(second);
  second->AddComponent<game::UI>();
  Frame();
  EXPECT_FALSE(secondRef);
  EXPECT_EQ(game::UI::Instance(), first->GetComponent<game::UI>());
  // Once the first is gone, a new one registers.
  engine::Destroy(first);
  Frame();
  EXPECT_EQ(game::UI::Instance(), nullptr);
  engine::SceneObject* third = engine->CreateObject("Third");
  third->AddComponent<game::UI>();
  // No frame runs in between, so registration must happen while the component is being added.
  EXPECT_EQ(game::UI::Instance(), third->GetComponent<game::UI>());
}

}  // namespace
