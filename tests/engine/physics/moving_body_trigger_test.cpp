// Where the triggers outnumber what moves, the bodies that moved look for the triggers they meet.
// Bodies close together test the few triggers near all of them one by one; bodies spread over a
// long row of triggers walk the trees of triggers instead. Either way every gate a ball rolls
// through must report it coming in and going out, once each, and no other gate may report it.

#include "physics_fixture.h"

#include <map>
#include <string>
#include <vector>

namespace physics_test {
namespace {

constexpr int kGates = 64;
// Far above the row: triggers that nothing meets, so that the triggers outnumber the balls.
constexpr int kFarTriggers = 100;
// Each ball rolls through this many gates: 5 units a second for 0.8 s, from one gap to another.
constexpr int kGatesPassed = 2;
constexpr int kSteps = 40;

class MovingBodyTriggerTest : public PhysicsFixture {
 protected:
  // Gate k covers x in [2k - 0.5, 2k + 0.5]; gap k is at x = 2k + 1, halfway to the next gate.
  void BuildRow() {
    for (int k = 0; k < kGates; ++k) {
      auto* gate = StaticBox("Gate" + std::to_string(k), Vec3(2.0f * static_cast<float>(k), 0, 0),
                             Vec3(1.0f, 1.0f, 2.0f));
      gate->SetIsTrigger(true);
      gates.push_back(gate->GetSceneObject().AddComponent<EventRecorder>());
    }
    for (int i = 0; i < kFarTriggers; ++i) {
      StaticBox("Far" + std::to_string(i), Vec3(3.0f * static_cast<float>(i), 60.0f, 0.0f),
                Vec3(1.0f))
          ->SetIsTrigger(true);
    }
  }

  // Balls side by side across the row in each of the given gaps, all rolling toward +x.
  void Roll(const std::vector<int>& startGaps, int across) {
    std::map<std::string, int> startOf;
    for (int gap : startGaps) {
      for (int j = 0; j < across; ++j) {
        std::string name = "Ball" + std::to_string(gap) + "_" + std::to_string(j);
        float z = (static_cast<float>(j) - static_cast<float>(across - 1) * 0.5f) * 0.5f;
        Rigidbody* ball =
            DynamicSphere(name, Vec3(2.0f * static_cast<float>(gap) + 1.0f, 0.0f, z), 0.2f, false);
        ball->SetVelocity(Vec3(5.0f, 0.0f, 0.0f));
        startOf[name] = gap;
      }
    }
    Step(kSteps);
    for (int k = 0; k < kGates; ++k) {
      SCOPED_TRACE("gate " + std::to_string(k));
      std::map<std::string, int> enters, exits;
      for (const auto& event : gates[static_cast<size_t>(k)]->events) {
        if (event.kind == "enter") ++enters[event.other];
        if (event.kind == "exit") ++exits[event.other];
      }
      for (const auto& [name, gap] : startOf) {
        // From gap g the ball goes through gates g + 1 ... g + kGatesPassed.
        bool passes = k > gap && k <= gap + kGatesPassed;
        EXPECT_EQ(enters[name], passes ? 1 : 0) << name;
        EXPECT_EQ(exits[name], passes ? 1 : 0) << name;
      }
      size_t expected = 0;
      for (const auto& [name, gap] : startOf) expected += (k > gap && k <= gap + kGatesPassed);
      EXPECT_EQ(gates[static_cast<size_t>(k)]->events.size(), 2 * expected);
    }
  }

  std::vector<EventRecorder*> gates;
};

TEST_F(MovingBodyTriggerTest, BallsCloseTogetherMeetEachGateTheyRollThroughOnce) {
  BuildRow();
  // Three balls in one gap: the triggers near all of them are a handful.
  Roll({5}, 3);
}

TEST_F(MovingBodyTriggerTest, BallsSpreadOverTheRowMeetEachGateTheyRollThroughOnce) {
  BuildRow();
  // A ball in each of 60 gaps: the bounds around them all cover every gate.
  std::vector<int> gaps;
  for (int gap = 0; gap < 60; ++gap) gaps.push_back(gap);
  Roll(gaps, 1);
}

}  // namespace
}  // namespace physics_test
