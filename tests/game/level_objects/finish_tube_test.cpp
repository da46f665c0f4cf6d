#include "cargo_finish_fixture.h"

#include "game/level_objects/finish_tube.h"

#include <cmath>

namespace cargo_test {
namespace {

using game::CargoHolder;
using game::FinishTube;

class FinishTubeTest : public CargoFixture {
 protected:
  void SetUp() override {
    CargoFixture::SetUp();
    monitor = Object("GameMonitor", Vec3(0.0f))->AddComponent<RecordingMonitor>();
    trunk = Trunk(trunkAt, Vec3(1.4f, 1.0f, 1.4f));
    tube = Object("Tube", Vec3(0.0f, 100.0f, 0.0f))->AddComponent<FinishTube>();
    Step();
  }
  /// Items put into the trunk one by one, at rest without gravity.
  std::vector<engine::Rigidbody*> Load(int count) {
    std::vector<engine::Rigidbody*> items;
    for (int i = 0; i < count; ++i) {
      auto* item =
          Item("Item" + std::to_string(i), Vec3(20.0f + 2.0f * i, 0.0f, 0.0f), boxLayer, 0.3f);
      Step();
      Put(item, trunkAt + Vec3(-0.45f + 0.45f * static_cast<float>(i % 3), 0.0f,
                               0.4f * static_cast<float>(i / 3)));
      items.push_back(item);
    }
    return items;
  }
  /// Steps frames until the time given, noting the time of every "moved" line.
  void RunUntil(double until, engine::LogCapture& log, std::vector<double>* moved) {
    while (engine::Time::TimeSinceStart() < until - 1e-9) {
      const int before = log.Count("moved");
      Step();
      for (int i = before; i < log.Count("moved"); ++i) {
        moved->push_back(engine::Time::TimeSinceStart());
      }
    }
  }

  const Vec3 trunkAt{3.0f, 1.0f, 40.0f};
  const double frame = 0.02;
  RecordingMonitor* monitor = nullptr;
  CargoHolder* trunk = nullptr;
  FinishTube* tube = nullptr;
};

TEST_F(FinishTubeTest, TheTubeDropsOntoTheTrunkInOneSecondThenSendsTheItemsOffATenthApart) {
  std::vector<engine::Rigidbody*> items = Load(4);
  // One entry of the list goes away without leaving the trunk, as an item of an unloaded level
  // would; it is skipped without a wait.
  engine::Destroy(&items[1]->GetSceneObject());
  Step();
  ASSERT_EQ(Live(CargoHolder::Cargo()), (std::vector<std::string>{"Item0", "Item2", "Item3"}));

  engine::LogCapture log;
  const double start = engine::Time::TimeSinceStart();
  tube->StartFinishTubeWork(trunk->GetTransform());
  EXPECT_EQ(tube->GetTransform().Position(), trunkAt + Vec3(0.0f, 30.0f, 0.0f));

  std::vector<double> moved;
  RunUntil(start + 0.96, log, &moved);
  EXPECT_TRUE(moved.empty());
  EXPECT_GT(tube->GetTransform().Position().y, trunkAt.y + 0.01f);
  RunUntil(start + 1.04, log, &moved);
  EXPECT_LT(glm::distance(tube->GetTransform().Position(), trunkAt), 1e-4f);

  RunUntil(start + 1.6, log, &moved);
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_EQ(log.Count("moved"), 3);
  // The first item goes when the drop ends, the others 0.1 s apart (within a frame).
  EXPECT_NEAR(moved[0], start + 1.0, 1.5 * frame);
  EXPECT_NEAR(moved[1] - moved[0], 0.1, frame + 1e-6);
  EXPECT_NEAR(moved[2] - moved[1], 0.1, frame + 1e-6);
  // The win comes 0.1 s after the last item was sent off, while the items still fly.
  ASSERT_EQ(monitor->wins, 1);
  EXPECT_NEAR(monitor->winTime - moved[2], 0.1, frame + 1e-6);
  EXPECT_NEAR(monitor->winTime - moved[0], 0.3, 2 * frame + 1e-6);
  EXPECT_EQ(monitor->fails, 0);
}

TEST_F(FinishTubeTest, SentItemsLoseColliderAndBodyAndFlyToOneFixedPointInFiveSeconds) {
  std::vector<engine::Rigidbody*> items = Load(3);
  std::vector<engine::SceneObject*> objects;
  for (auto* item : items) objects.push_back(&item->GetSceneObject());
  const Vec3 target = trunkAt + Vec3(0.0f, 30.0f, 0.0f);
  engine::LogCapture log;
  tube->StartFinishTubeWork(trunk->GetTransform());
  std::vector<double> moved;
  const double start = engine::Time::TimeSinceStart();
  RunUntil(start + 1.06, log, &moved);
  ASSERT_EQ(moved.size(), 1u);
  // The trunk moves on once the suck has begun: the target stays where the trunk was.
  trunk->GetTransform().SetPosition(trunkAt + Vec3(10.0f, 0.0f, 0.0f));
  Step();
  EXPECT_EQ(objects[0]->GetComponent<engine::Collider>(), nullptr);
  EXPECT_EQ(objects[0]->GetComponent<engine::Rigidbody>(), nullptr);
  // Not yet sent: still a physical item.
  EXPECT_NE(objects[2]->GetComponent<engine::Collider>(), nullptr);
  EXPECT_NE(objects[2]->GetComponent<engine::Rigidbody>(), nullptr);

  RunUntil(moved[0] + 2.5, log, &moved);
  const float halfway = objects[0]->GetTransform().Position().y;
  EXPECT_GT(halfway, trunkAt.y + 1.0f);
  EXPECT_LT(halfway, target.y - 1.0f);
  RunUntil(moved.back() + 5.04, log, &moved);
  for (engine::SceneObject* object : objects) {
    SCOPED_TRACE(object->Name());
    EXPECT_LT(glm::distance(object->GetTransform().Position(), target), 1e-3f);
    EXPECT_EQ(object->GetComponent<engine::Collider>(), nullptr);
  }
  // Nothing moves the tube back up.
  EXPECT_LT(glm::distance(tube->GetTransform().Position(), trunkAt), 1e-4f);
}

TEST_F(FinishTubeTest, AnEmptyTrunkWinsInTheFrameTheDropEnds) {
  engine::LogCapture log;
  const double start = engine::Time::TimeSinceStart();
  tube->StartFinishTubeWork(trunk->GetTransform());
  double landed = -1.0;
  while (landed < 0.0 && engine::Time::TimeSinceStart() < start + 2.0) {
    EXPECT_EQ(monitor->wins, 0);
    Step();
    // The drop is the only tween: its end is the frame it goes away.
    if (engine::Tween::ActiveCount() == 0) {
      landed = engine::Time::TimeSinceStart();
    }
  }
  EXPECT_NEAR(landed, start + 1.0, 1.5 * frame);
  EXPECT_EQ(tube->GetTransform().Position(), trunkAt);
  ASSERT_EQ(monitor->wins, 1);
  EXPECT_DOUBLE_EQ(monitor->winTime, landed);
  EXPECT_EQ(log.Count("moved"), 0);
}

TEST_F(FinishTubeTest, AnItemThatFellOutBeforeTheCallIsNotSucked) {
  std::vector<engine::Rigidbody*> items = Load(2);
  const Vec3 lying(6.0f, 0.0f, 45.0f);
  Put(items[0], lying);
  ASSERT_EQ(Live(CargoHolder::Cargo()), (std::vector<std::string>{"Item1"}));
  engine::LogCapture log;
  tube->StartFinishTubeWork(trunk->GetTransform());
  engine.RunFor(3.0, frame);
  EXPECT_EQ(log.Count("moved"), 1);
  EXPECT_EQ(monitor->wins, 1);
  EXPECT_LT(glm::distance(items[0]->GetTransform().Position(), lying), 1e-3f);
  EXPECT_NE(items[0]->GetSceneObject().GetComponent<engine::Rigidbody>(), nullptr);
}

TEST_F(FinishTubeTest, ThePauseHoldsTheSuck) {
  Load(2);
  engine::LogCapture log;
  tube->StartFinishTubeWork(trunk->GetTransform());
  engine.RunFor(1.04, frame);
  ASSERT_EQ(log.Count("moved"), 1);
  engine::Time::SetTimeScale(0.0f);
  engine.RunFor(1.0, frame);
  EXPECT_EQ(log.Count("moved"), 1);
  EXPECT_EQ(monitor->wins, 0);
  engine::Time::SetTimeScale(1.0f);
  engine.RunFor(0.5, frame);
  EXPECT_EQ(log.Count("moved"), 2);
  EXPECT_EQ(monitor->wins, 1);
}

TEST_F(FinishTubeTest, WithoutAGameMonitorTheWinIsReportedAsAnError) {
  engine::Destroy(&monitor->GetSceneObject());
  Step();
  ASSERT_EQ(game::IGameMonitor::Instance(), nullptr);
  engine::LogCapture log;
  tube->StartFinishTubeWork(trunk->GetTransform());
  engine.RunFor(1.5, frame);
  ASSERT_EQ(log.ErrorCount(), 1);
  EXPECT_NE(log.Texts(engine::Log::Level::Error)[0].find("Tube"), std::string::npos);
}

}  // namespace
}  // namespace cargo_test
