#include "cargo_finish_fixture.h"

#include "engine/base/random.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/data/component_registry.h"
#include "engine/data/scene_files.h"
#include "engine/render/render_components.h"
#include "game/driving/driving_components.h"
#include "game/driving/tap_body_components.h"
#include "game/level_objects/cargo_chooser.h"
#include "game/level_objects/cargo_finish_components.h"
#include "support/text_scenes.h"

#include <cmath>
#include <map>
#include <optional>

namespace cargo_test {
namespace {

using testing_support::TextScenes;

/// Drives its object like the car on a laid road: it speeds up to a cruise, then turns at a
/// steady rate through an angle, then goes straight on; positions are written every physics step.
struct PathDriver : engine::Component {
  static void DeclareFields(engine::data::FieldBuilder<PathDriver>& f) {
    f.Field("cruise", &PathDriver::cruise)
        .Field("acceleration", &PathDriver::acceleration)
        .Field("turnStart", &PathDriver::turnStart)
        .Field("turnRate", &PathDriver::turnRate)
        .Field("turnAngle", &PathDriver::turnAngle);
  }
  void FixedUpdate() override {
    const float dt = engine::Time::FixedDeltaTime();
    time += dt;
    speed = std::min(cruise, speed + acceleration * dt);
    if (time >= turnStart && std::abs(turned) < std::abs(turnAngle)) {
      const float step = std::copysign(
          std::min(std::abs(turnRate) * dt, std::abs(turnAngle) - std::abs(turned)), turnAngle);
      turned += step;
    }
    engine::Transform& t = GetTransform();
    t.SetRotation(engine::math::Euler(0.0f, turned, 0.0f));
    t.SetPosition(t.Position() + t.Forward() * speed * dt);
  }
  float cruise = 5.0f;
  float acceleration = 1.35f;
  float turnStart = 4.0f;
  float turnRate = 30.0f;
  float turnAngle = 90.0f;
  float time = 0.0f;
  float speed = 0.0f;
  float turned = 0.0f;
};

class CargoTrunkTest : public CargoFixture {
 protected:
  void SetUp() override {
    CargoFixture::SetUp();
    engine::physics::RegisterPhysicsComponents();
    engine::render::RegisterRenderComponents();
    game::RegisterDrivingComponents();
    game::RegisterTapAndBodyComponents();
    game::RegisterCargoAndFinishComponents();
    engine::data::RegisterComponent<PathDriver>("PathDriver");
    scenes = std::make_unique<TextScenes>(assetsDir);
    engine.SetSceneSource(scenes.get());
  }

  /// Loads a road with the car, its trunk and its load, and drives it for seconds.
  void Drive(uint32_t seed, float turnRate, float turnAngle, float seconds) {
    engine::Random::Seed(seed);
    scenes->texts["Road"] = R"({"objects": [
      {"name": "Ground", "layer": "Ground", "position": [0, -0.5, 0],
       "components": [{"type": "BoxCollider", "size": [400, 1, 400]}]},
      {"name": "Car", "id": "car", "position": [0, 0.5, 0],
       "components": [{"type": "PathDriver", "turnRate": )" +
                            std::to_string(turnRate) + R"(, "turnAngle": )" +
                            std::to_string(turnAngle) + R"(}]},
      {"template": "CargoTrunk", "position": [0, 1.0, 0],
       "components": [{"type": "TrunkPart", "_carTransform": {"ref": "car"}}]},
      {"template": "CargoLoad", "position": [0, 1.0, 0]}
    ]})";
    ASSERT_TRUE(engine::SceneManager::LoadScene("Road"));
    Step(static_cast<int>(seconds / 0.02f));
  }
  /// The items of the chosen variant, and how many of them still lie in the trunk.
  void CountItems(int* total, int* inside) {
    *total = 0;
    *inside = 0;
    engine::SceneObject* trunk = engine.Find("CargoTrunk");
    ASSERT_NE(trunk, nullptr);
    const Vec3 floor = trunk->GetTransform().Position();
    for (engine::Transform* variant : engine.Find("CargoLoad")->GetTransform().Children()) {
      if (!variant->GetSceneObject().ActiveInHierarchy()) continue;
      for (engine::Transform* item : variant->Children()) {
        ++*total;
        const Vec3 local = trunk->GetTransform().InverseTransformPoint(item->Position());
        if (std::abs(local.x) < 0.7f && std::abs(local.z) < 0.7f && local.y > -0.1f &&
            item->Position().y > floor.y - 0.2f) {
          ++*inside;
        }
      }
    }
  }
  /// A seed with which the chooser keeps variant index (0 the balls, 1 the crates).
  static uint32_t SeedFor(int variant) {
    for (uint32_t seed = 1;; ++seed) {
      engine::Random::Seed(seed);
      if (engine::Random::Range(0, 2) == variant) return seed;
    }
  }
  std::unique_ptr<TextScenes> scenes;
};

TEST_F(CargoTrunkTest, GentleTurnsKeepTheWholeLoadInTheTrunk) {
  struct Case {
    float rate;
    float angle;
  };
  // Straight on, and turns of up to 45 degrees a second, about what a short drag gives (the
  // machine turns at four times its distance to the dragged heading, per second).
  const Case cases[] = {{0.0f, 0.0f}, {20.0f, 60.0f}, {35.0f, -90.0f}, {45.0f, 90.0f}};
  for (int variant : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("variant " + std::to_string(variant) + ", " + std::to_string(c.rate) +
                   " deg/s for " + std::to_string(c.angle) + " deg");
      Drive(SeedFor(variant), c.rate, c.angle, 9.0f);
      int total = 0;
      int inside = 0;
      CountItems(&total, &inside);
      EXPECT_GT(total, 0);
      EXPECT_EQ(inside, total);
      EXPECT_EQ(static_cast<int>(Live(game::CargoHolder::Cargo()).size()), total);
    }
  }
}

TEST_F(CargoTrunkTest, SharpTurnsSpillPartOfTheLoad) {
  // A full swipe turns the machine at about 300 degrees a second at first.
  for (int variant : {0, 1}) {
    for (float angle : {90.0f, -90.0f}) {
      SCOPED_TRACE("variant " + std::to_string(variant) + ", " + std::to_string(angle) + " deg");
      Drive(SeedFor(variant), 300.0f, angle, 7.0f);
      int total = 0;
      int inside = 0;
      CountItems(&total, &inside);
      EXPECT_GT(total, 0);
      EXPECT_LT(inside, total);
      // Part of the load stays: the walls still hold the bottom layer.
      EXPECT_GT(inside, total / 2);
      // The trunk's count follows the items that stayed.
      EXPECT_EQ(static_cast<int>(Live(game::CargoHolder::Cargo()).size()), inside);
    }
  }
}

}  // namespace
}  // namespace cargo_test
