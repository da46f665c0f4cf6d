/*
 * Checks how pointer presses and releases become single and double taps. The fixture tests feed
 * pointer events into the engine, run frames of 0.02 s and read the outcome from two sides: the
 * commands a listener received through the Mediator, and the handler's own timers and counters. A
 * fed event takes effect in the next frame, so a frame has to run between feeding and checking.
 * The last test builds its handler from scene text, to show that the thresholds can be set there.
 */
#include "engine/base/log.h"
#include "engine/core/input.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/data/scene_files.h"
#include "game/driving/click_commands.h"
#include "game/driving/tap_body_components.h"
#include "game/driving/user_input_handler.h"
#include "game/toolkit/mediator.h"
#include "support/engine_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using game::Mediator;
using game::MediatorCallback;
using game::SingleClickCommand;

constexpr double kDt = 0.02;

// Counts the single taps published on the bus, with the frame of each.
struct TapListener {
  // ASSERT_NE leaves the function when it fails, so this handler has to return void; a null
  // command is then not counted as a tap.
  void On(const std::shared_ptr<SingleClickCommand>& command) {
    ASSERT_NE(command, nullptr);
    frames.push_back(engine::Time::FrameCount());
  }
  std::vector<uint64_t> frames;
};

class TapDetectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handler = engine.CreateObject("Input")->AddComponent<game::UserInputHandler>();
    Mediator::Subscribe(Callback());
    // Lets the new handler run one frame before a test feeds its first event.
    engine.Frame(kDt);
  }
  void TearDown() override { Mediator::DeleteSubscriber(Callback()); }
  // Each call builds a new callback, so TearDown removes the subscription by an equal object and
  // method, not by the same callback instance. It has to be removed while the listener still
  // exists.
  MediatorCallback<SingleClickCommand> Callback() {
    return MediatorCallback<SingleClickCommand>(&listener, &TapListener::On);
  }

  // Holds the pointer for heldFrames frames (the frame it goes down included), then releases it in
  // the next frame.
  void Press(int heldFrames) {
    engine::Input::Feed({engine::InputEvent::Type::PointerDown, {10.0f, 10.0f}});
    for (int i = 0; i < heldFrames; ++i) engine.Frame(kDt);
    engine::Input::Feed({engine::InputEvent::Type::PointerUp, {10.0f, 10.0f}});
    engine.Frame(kDt);
  }
  void Idle(int frames) {
    for (int i = 0; i < frames; ++i) engine.Frame(kDt);
  }

  testing_support::EngineHarness engine;
  game::UserInputHandler* handler = nullptr;
  TapListener listener;
};

TEST_F(TapDetectionTest, ShortPressesPublishOneTapOnReleaseLongOnesNone) {
  struct Case {
    int heldFrames;  // of 0.02 s
    size_t taps;
  };
  // Presses of 0.02, 0.1 and 0.14 s are taps; 0.16 and 0.3 s are too long.
  const std::vector<Case> cases = {{1, 1}, {5, 1}, {7, 1}, {8, 0}, {15, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("held frames " + std::to_string(c.heldFrames));
    listener.frames.clear();
    Press(c.heldFrames);
    ASSERT_EQ(listener.frames.size(), c.taps);
    if (c.taps == 1) {
      // The release is handled in the last frame that Press ran, so the tap carries the current
      // frame count.
      EXPECT_EQ(listener.frames[0], engine::Time::FrameCount());
    }
    // Another 0.6 s without input shows that a tap is not published late or twice.
    Idle(30);
    EXPECT_EQ(listener.frames.size(), c.taps);
  }
}

TEST_F(TapDetectionTest, APressBeforeAnyReleasePublishesNothing) {
  EXPECT_TRUE(std::isinf(handler->ElapsedTime()));
  engine::Input::Feed({engine::InputEvent::Type::PointerDown, {1.0f, 1.0f}});
  Idle(20);
  EXPECT_TRUE(listener.frames.empty());
  // 20 held frames of 0.02 s give 0.4 s on the timer, while ElapsedTime stays infinite because
  // there has been no release yet.
  EXPECT_NEAR(handler->Timer(), 20 * kDt, 1e-4);
  EXPECT_TRUE(std::isinf(handler->ElapsedTime()));
}

TEST_F(TapDetectionTest, TwoQuickTapsAreTwoSingleTapsAndOneDoubleTap) {
  Press(3);  // down at t0
  Idle(9);  // the second press comes 0.26 s after the first
  Press(3);
  EXPECT_EQ(listener.frames.size(), 2u);
  EXPECT_EQ(handler->DoubleTapsRecognised(), 1);
  // Recognising the double tap clears the click count and its time, so the next press starts from
  // zero.
  EXPECT_EQ(handler->Clicked(), 0.0f);
  EXPECT_EQ(handler->ClickTime(), 0.0f);
}

TEST_F(TapDetectionTest, ASecondPressAfterTheWindowOpensANewOne) {
  Press(3);
  EXPECT_EQ(handler->Clicked(), 1.0f);
  Idle(22);  // 0.5 s after the first press the second one goes down
  // The window ran out during the idle frames, which clears the count without a new press; the
  // press below is therefore counted as 1, not 2.
  EXPECT_EQ(handler->Clicked(), 0.0f);
  engine::Input::Feed({engine::InputEvent::Type::PointerDown, {1.0f, 1.0f}});
  engine.Frame(kDt);
  EXPECT_EQ(handler->Clicked(), 1.0f);
  EXPECT_NEAR(handler->ClickTime(), engine::Time::TimeSinceStart(), 1e-4);
  EXPECT_EQ(handler->DoubleTapsRecognised(), 0);
}

TEST_F(TapDetectionTest, WhilePausedEveryPressIsATapAndAnyTwoAreADoubleTap) {
  // At time scale 0 no game time passes: the 40 held frames leave Timer at 0, and the 100 idle
  // frames do not carry the second press out of the double-tap window.
  engine::Time::SetTimeScale(0.0f);
  Press(40);  // held for 0.8 s of real time
  EXPECT_EQ(listener.frames.size(), 1u);
  EXPECT_EQ(handler->Timer(), 0.0f);
  Idle(100);  // two real seconds apart
  Press(40);
  EXPECT_EQ(listener.frames.size(), 2u);
  EXPECT_EQ(handler->DoubleTapsRecognised(), 1);
  engine::Time::SetTimeScale(1.0f);
}

struct Thrower {
  void On(const std::shared_ptr<SingleClickCommand>& /*command*/) {
    ++calls;
    throw std::runtime_error("subscriber broke");
  }
  int calls = 0;
};

TEST_F(TapDetectionTest, AFailingSubscriberIsLoggedAndTheTapIsNotPublishedAgain) {
  Thrower thrower;
  const MediatorCallback<SingleClickCommand> failing(&thrower, &Thrower::On);
  // Subscribed after the listener: the listener hears the tap, the thrower ends the publication.
  Mediator::Subscribe(failing);
  engine::LogCapture log;
  Press(2);
  Idle(10);
  EXPECT_EQ(thrower.calls, 1);
  EXPECT_EQ(listener.frames.size(), 1u);
  EXPECT_EQ(log.Count("[driving] a SingleClickCommand subscriber failed: subscriber broke"), 1);
  // The callback was made from a pointer to the local thrower, so it has to leave the bus before
  // the test returns.
  Mediator::DeleteSubscriber(failing);
}

TEST(TapDetectionScene, ThresholdsComeFromTheSceneFile) {
  class TextScene : public engine::SceneSource {
   public:
    bool HasScene(const std::string& name) const override { return name == "Taps"; }
    std::optional<std::string> Build(const std::string& name, engine::Scene& scene) override {
      return files.BuildFromText(name + ".json", R"({"objects": [
        {"name": "Input", "components": [
          {"type": "UserInputHandler", "_thresholdOneTap": 0.5, "_thresholdDoubleTap": 1.25}]}
      ]})",
                                 scene);
    }
    engine::data::SceneFiles files{"assets"};
  };
  // Registered before the load, because the scene text refers to the component by its type name.
  game::RegisterTapAndBodyComponents();
  testing_support::EngineHarness engine;
  TextScene scene;
  engine.SetSceneSource(&scene);
  ASSERT_TRUE(engine::SceneManager::LoadScene("Taps"));
  engine.Frame(kDt);
  engine::SceneObject* input = engine.Find("Input");
  ASSERT_NE(input, nullptr);
  auto* handler = input->GetComponent<game::UserInputHandler>();
  ASSERT_NE(handler, nullptr);
  EXPECT_FLOAT_EQ(handler->_thresholdOneTap, 0.5f);
  EXPECT_FLOAT_EQ(handler->_thresholdDoubleTap, 1.25f);

  // A press of 0.3 s is a tap under this scene's threshold.
  TapListener listener;
  const MediatorCallback<SingleClickCommand> callback(&listener, &TapListener::On);
  Mediator::Subscribe(callback);
  engine::Input::Feed({engine::InputEvent::Type::PointerDown, {1.0f, 1.0f}});
  // 15 frames make 0.3 s, which the default threshold rejects in the table test above and the 0.5
  // s set here accepts.
  for (int i = 0; i < 15; ++i) engine.Frame(kDt);
  engine::Input::Feed({engine::InputEvent::Type::PointerUp, {1.0f, 1.0f}});
  engine.Frame(kDt);
  EXPECT_EQ(listener.frames.size(), 1u);
  Mediator::DeleteSubscriber(callback);
}

}  // namespace
