#include "game/driving/car_mover.h"
#include "game/driving/driving_components.h"
#include "game/level_objects/cage_collector.h"
#include "game/level_objects/cage_physics.h"
#include "game/level_objects/level_object_components.h"

#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/data/scene_files.h"
#include "engine/physics/physics.h"
#include "engine/render/render_components.h"
#include "support/engine_harness.h"
#include "support/text_scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::TextScenes;

using engine::Vec3;
using game::CageCollector;
using game::CagePhysics;
using game::CarMover;

constexpr int kCages = 14;

/// A road-laying point that the test drives, the real car that follows its road (a rigid body
/// without gravity) and a stack of cages on the car's base point. The car comes first in the
/// file, so its step (and its acceleration measure) runs before the cages' steps.
std::string CarLevel() {
  std::ostringstream out;
  out << R"({"objects": [
    {"name": "Car", "position": [0, 0, -1],
     "components": [{"type": "Rigidbody", "useGravity": false},
                    {"type": "BoxCollider", "size": [1, 1, 2]},
                    {"type": "CarMover", "_roadCreator": {"ref": "machine", "component": "RoadPathCreator"}}],
     "children": [{"name": "Base", "id": "base", "position": [0, 0.6, 0]}]},
    {"name": "Machine", "id": "machine", "position": [0, 0.683, 0],
     "components": [{"type": "RoadPathCreator", "_lineRenderer": "line",
                     "_startLineRenderer": "start", "_rendererTransform": "tip"}],
     "children": [{"name": "Line", "id": "line", "components": [{"type": "PolylineRenderer"}]},
                  {"name": "Start", "id": "start", "components": [{"type": "PolylineRenderer"}]},
                  {"name": "Tip", "id": "tip", "position": [0, -0.683, 0]}]},
    {"name": "Collector", "components": [{"type": "CageCollector", "_root": "base"}]})";
  for (int i = 0; i < kCages; ++i) {
    out << ",\n    {\"name\": \"Cage" << i
        << "\", \"scale\": [1, 0.5, 1], \"components\": [{\"type\": \"CagePhysics\"}]}";
  }
  out << "]}";
  return out.str();
}

TEST(CageCarTest, RatesInUseFollowTheRealCarsAccelerations) {
  testing_support::EngineHarness engine;
  engine::physics::Install(engine.Get());
  engine::physics::RegisterPhysicsComponents();
  engine::render::RegisterRenderComponents();
  game::RegisterDrivingComponents();
  game::RegisterLevelObjectComponents();
  TextScenes scenes;
  engine.SetSceneSource(&scenes);
  scenes.texts["Level"] = CarLevel();
  ASSERT_TRUE(engine::SceneManager::LoadScene("Level"));
  engine.Frame(0.02);

  engine::SceneObject* car = engine.Find("Car");
  ASSERT_NE(car, nullptr);
  car->GetComponent<CarMover>()->SetSpeed(8.0f);
  engine::Transform& machine = engine.Find("Machine")->GetTransform();
  std::vector<CagePhysics*> cages;
  for (int i = 0; i < kCages; ++i) {
    cages.push_back(engine.Find("Cage" + std::to_string(i))->GetComponent<CagePhysics>());
  }
  ASSERT_EQ(CageCollector::Cages().size(), static_cast<size_t>(kCages));

  // The machine runs straight ahead, then turns hard right, then straight on along x.
  Vec3 tip(0.0f, 0.683f, 0.0f);
  float hardest = 0.0f;
  float lowestTopRate = cages.back()->XLerpBase();
  for (int frame = 0; frame < 250; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    tip += frame < 60 ? Vec3(0.0f, 0.0f, 0.18f) : Vec3(0.18f, 0.0f, 0.0f);
    machine.SetPosition(tip);
    std::vector<float> x, z;
    for (CagePhysics* cage : cages) {
      x.push_back(cage->CurrentXlerp());
      z.push_back(cage->CurrentZlerp());
    }
    engine.Frame(0.02);
    const float ax = CarMover::XAcceleration();
    const float az = CarMover::ZAcceleration();
    hardest = std::max({hardest, std::fabs(ax), std::fabs(az)});
    for (size_t i = 0; i < cages.size(); ++i) {
      const CagePhysics& cage = *cages[i];
      EXPECT_NEAR(cage.CurrentXlerp(), CagePhysics::EasedRate(x[i], cage.XLerpBase(), ax, 0.02f),
                  1e-3f * std::fabs(cage.XLerpBase()) + 1e-4f)
          << "cage " << i;
      EXPECT_NEAR(cage.CurrentZlerp(), CagePhysics::EasedRate(z[i], cage.ZLerpBase(), az, 0.02f),
                  1e-3f * std::fabs(cage.ZLerpBase()) + 1e-4f)
          << "cage " << i;
    }
    lowestTopRate = std::min(lowestTopRate, cages.back()->CurrentXlerp());
  }
  // The car really sped up and swerved, and the upper cages loosened their hold meanwhile.
  EXPECT_GT(hardest, 4.0f);
  EXPECT_LT(lowestTopRate, 0.5f * cages.back()->XLerpBase());
  // The car kept to the road, and the stack rode along with it.
  EXPECT_GT(car->GetTransform().Position().x, 10.0f);
  EXPECT_NEAR(cages[0]->GetTransform().Position().x,
              engine.Find("Car")->GetTransform().Find("Base")->Position().x, 0.3f);
}

}  // namespace
