#include "cargo_finish_fixture.h"

#include "game/flow/api/level_tally.h"
#include "game/flow/api/sound_cues.h"
#include "support/engine_harness.h"

#include <string>
#include <vector>

#include <memory>

namespace cargo_test {
namespace {

using game::CargoHolder;

class CargoHolderTest : public CargoFixture {
 protected:
  void SetUp() override {
    CargoFixture::SetUp();
    trunk = Trunk(Vec3(0.0f), Vec3(2.0f));
  }
  static constexpr float kOutside = 5.0f;
  CargoHolder* trunk = nullptr;
};

TEST_F(CargoHolderTest, ItemsOnTheBoxLayerAreListedInOrderOfEntryAndLeaveWhenTheyGoOut) {
  auto* first = Item("First", Vec3(kOutside, 0.0f, 0.0f), boxLayer);
  auto* second = Item("Second", Vec3(-kOutside, 0.0f, 0.0f), boxLayer);
  Step();
  EXPECT_TRUE(Live(CargoHolder::Cargo()).empty());

  Put(second, Vec3(-0.3f, 0.0f, 0.0f));
  Put(first, Vec3(0.3f, 0.0f, 0.0f));
  EXPECT_EQ(Live(CargoHolder::Cargo()), (std::vector<std::string>{"Second", "First"}));

  // Staying inside adds nothing.
  Step(10);
  EXPECT_EQ(Live(CargoHolder::Cargo()), (std::vector<std::string>{"Second", "First"}));

  Put(second, Vec3(0.0f, kOutside, 0.0f));
  EXPECT_EQ(Live(CargoHolder::Cargo()), (std::vector<std::string>{"First"}));
  Put(first, Vec3(0.0f, 0.0f, kOutside));
  EXPECT_TRUE(Live(CargoHolder::Cargo()).empty());
}

TEST_F(CargoHolderTest, CargoLostOnTheWayIsHeardAndTalliedButNotWhatTheTubeTakes) {
  std::vector<std::string> cues;
  game::SoundCues::SetPlayer([&cues](const char* name) { cues.emplace_back(name); });
  game::LevelTally::BeginLevel();
  auto* a = Item("A", Vec3(kOutside, 0.0f, 0.0f), boxLayer);
  auto* b = Item("B", Vec3(-kOutside, 0.0f, 0.0f), boxLayer);
  auto* c = Item("C", Vec3(0.0f, kOutside, 0.0f), boxLayer);
  Put(a, Vec3(0.4f, 0.0f, 0.0f));
  Put(b, Vec3(-0.4f, 0.0f, 0.0f));
  Put(c, Vec3(0.0f, 0.4f, 0.0f));
  EXPECT_EQ(game::LevelTally::CargoLoaded(), 3);
  EXPECT_TRUE(cues.empty()) << "loading is silent";

  Put(a, Vec3(kOutside, 0.0f, 0.0f));
  EXPECT_EQ(cues, std::vector<std::string>{"Spill"});
  EXPECT_EQ(game::LevelTally::CargoLoaded(), 3) << "the load is what the trunk held";
  // Another item right after is the same spill; one later is a new one.
  Put(c, Vec3(0.0f, kOutside, 0.0f));
  EXPECT_EQ(cues, std::vector<std::string>{"Spill"});
  Put(c, Vec3(0.0f, 0.4f, 0.0f));
  Step(static_cast<int>(CargoHolder::kSpillInterval / 0.02) + 3);
  Put(c, Vec3(0.0f, kOutside, 0.0f));
  EXPECT_EQ(cues, (std::vector<std::string>{"Spill", "Spill"}));

  // At the finish the tube takes its count; what leaves the trunk then is delivered, not spilt.
  CargoHolder::ReCountCargo();
  game::LevelTally::SetCargoDelivered(2);
  Step(static_cast<int>(CargoHolder::kSpillInterval / 0.02) + 3);
  Put(b, Vec3(-kOutside, 0.0f, 0.0f));
  EXPECT_EQ(cues, (std::vector<std::string>{"Spill", "Spill"}));
  game::SoundCues::SetPlayer({});
  game::LevelTally::BeginLevel();
}

TEST_F(CargoHolderTest, AnItemThatComesBackIsAppendedAtTheEnd) {
  auto* a = Item("A", Vec3(kOutside, 0.0f, 0.0f), boxLayer);
  auto* b = Item("B", Vec3(-kOutside, 0.0f, 0.0f), boxLayer);
  Put(a, Vec3(0.4f, 0.0f, 0.0f));
  Put(b, Vec3(-0.4f, 0.0f, 0.0f));
  ASSERT_EQ(Live(CargoHolder::Cargo()), (std::vector<std::string>{"A", "B"}));
  Put(a, Vec3(kOutside, 0.0f, 0.0f));
  Put(a, Vec3(0.4f, 0.0f, 0.0f));
  EXPECT_EQ(Live(CargoHolder::Cargo()), (std::vector<std::string>{"B", "A"}));
}

TEST_F(CargoHolderTest, ObjectsOnOtherLayersAreIgnoredBothWays) {
  const int layers[] = {0, engine::data::Project::Current().NameToLayer("Car"),
                        engine::data::Project::Current().NameToLayer("Obstacles")};
  Item("Cargo", Vec3(0.5f, 0.0f, 0.0f), boxLayer);
  Step();
  for (int layer : layers) {
    SCOPED_TRACE("layer " + std::to_string(layer));
    ASSERT_GE(layer, 0);
    auto* stranger = Item("Stranger", Vec3(kOutside, 0.0f, 0.0f), layer);
    Put(stranger, Vec3(-0.5f, 0.0f, 0.0f));
    EXPECT_EQ(Live(CargoHolder::Cargo()), (std::vector<std::string>{"Cargo"}));
    Put(stranger, Vec3(kOutside, 0.0f, 0.0f));
    EXPECT_EQ(Live(CargoHolder::Cargo()), (std::vector<std::string>{"Cargo"}));
    engine::Destroy(&stranger->GetSceneObject());
    Step();
  }
}

TEST_F(CargoHolderTest, AnObjectWithTwoCollidersIsListedOnceAndLeavesWithEitherOfThem) {
  // A dumbbell: two boxes 3 units apart on one body. First both ends go in (the trunk is made
  // wide enough), then one end goes out while the other is still inside.
  auto* wide = Trunk(Vec3(0.0f, 20.0f, 0.0f), Vec3(6.0f, 2.0f, 2.0f));
  (void)wide;
  engine::SceneObject* bell = Object("Bell", Vec3(kOutside * 4, 20.0f, 0.0f), boxLayer);
  auto* left = bell->AddComponent<engine::BoxCollider>();
  left->SetSize(Vec3(0.4f));
  left->SetCenter(Vec3(-1.5f, 0.0f, 0.0f));
  auto* right = bell->AddComponent<engine::BoxCollider>();
  right->SetSize(Vec3(0.4f));
  right->SetCenter(Vec3(1.5f, 0.0f, 0.0f));
  auto* body = bell->AddComponent<engine::Rigidbody>();
  body->SetUseGravity(false);
  Step();
  Put(body, Vec3(0.0f, 20.0f, 0.0f));
  EXPECT_EQ(Live(CargoHolder::Cargo()), (std::vector<std::string>{"Bell"}));
  // The right end leaves the wide trunk; the left one stays in.
  Put(body, Vec3(3.0f, 20.0f, 0.0f));
  EXPECT_TRUE(Live(CargoHolder::Cargo()).empty());
}

TEST_F(CargoHolderTest, ASnapshotIsANewListThatLaterChangesDoNotReach) {
  auto* a = Item("A", Vec3(kOutside, 0.0f, 0.0f), boxLayer);
  auto* b = Item("B", Vec3(-kOutside, 0.0f, 0.0f), boxLayer);
  Put(a, Vec3(0.4f, 0.0f, 0.0f));
  Put(b, Vec3(-0.4f, 0.0f, 0.0f));

  CargoHolder::ReCountCargo();
  std::shared_ptr<CargoHolder::CargoList> first = CargoHolder::CargoOnFinish();
  // Reading it again gives the same list, not a copy.
  EXPECT_EQ(CargoHolder::CargoOnFinish().get(), first.get());
  CargoHolder::ReCountCargo();
  std::shared_ptr<CargoHolder::CargoList> second = CargoHolder::CargoOnFinish();
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(Live(*first), Live(*second));
  EXPECT_EQ(Live(*first), (std::vector<std::string>{"A", "B"}));

  Put(a, Vec3(kOutside, 0.0f, 0.0f));
  EXPECT_EQ(Live(CargoHolder::Cargo()), (std::vector<std::string>{"B"}));
  EXPECT_EQ(Live(*second), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Live(*CargoHolder::CargoOnFinish()), (std::vector<std::string>{"A", "B"}));
}

TEST_F(CargoHolderTest, ItemsOfADestroyedLevelReadAsNoneAndAreNotCountedAgain) {
  auto* a = Item("A", Vec3(kOutside, 0.0f, 0.0f), boxLayer);
  auto* b = Item("B", Vec3(-kOutside, 0.0f, 0.0f), boxLayer);
  Put(a, Vec3(0.4f, 0.0f, 0.0f));
  Put(b, Vec3(-0.4f, 0.0f, 0.0f));
  CargoHolder::ReCountCargo();
  // An item destroyed inside the trunk gets no leave event; its entry reads as none.
  engine::Destroy(&a->GetSceneObject());
  Step();
  EXPECT_EQ(Live(CargoHolder::Cargo()), (std::vector<std::string>{"B"}));
  EXPECT_EQ(Live(*CargoHolder::CargoOnFinish()), (std::vector<std::string>{"B"}));
  // The snapshot keeps the dead entry; readers skip it.
  ASSERT_EQ(CargoHolder::CargoOnFinish()->size(), 2u);
  EXPECT_FALSE((*CargoHolder::CargoOnFinish())[0]);
  // The next item to enter clears dead entries out of the live list, so it never grows over a
  // long session of levels.
  auto* c = Item("C", Vec3(0.0f, kOutside, 0.0f), boxLayer);
  Put(c, Vec3(0.0f, 0.4f, 0.0f));
  EXPECT_EQ(CargoHolder::Cargo().size(), 2u);
  EXPECT_EQ(Live(CargoHolder::Cargo()), (std::vector<std::string>{"B", "C"}));
}

}  // namespace
}  // namespace cargo_test
