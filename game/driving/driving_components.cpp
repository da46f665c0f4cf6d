/*
 * Makes the driving components known to the engine's component registry, one call per type, each
 * under a string equal to its class name. Components are then looked up by that string when scene
 * files are read, so the registration has to run before a scene that uses them is loaded.
 */
#include "game/driving/driving_components.h"

#include "engine/data/component_registry.h"
#include "game/driving/brush_roller_rotator.h"
#include "game/driving/camera_controller.h"
#include "game/driving/car_collision.h"
#include "game/driving/car_ground_outside_controller.h"
#include "game/driving/car_mover.h"
#include "game/driving/car_root_rotator.h"
#include "game/driving/ground_hit_cheker.h"
#include "game/driving/obstacle.h"
#include "game/driving/road_creator_ground_outside_controller.h"
#include "game/driving/road_creator_mover.h"
#include "game/driving/road_path_creator.h"

namespace game {

// The strings are tied to the scene files, not to the C++ names: when a class is renamed, its
// string has to stay as it is or the files must change with it.
void RegisterDrivingComponents() {
  engine::data::RegisterComponent<RoadCreatorMover>("RoadCreatorMover");
  engine::data::RegisterComponent<BrushRollerRotator>("BrushRollerRotator");
  engine::data::RegisterComponent<RoadPathCreator>("RoadPathCreator");
  engine::data::RegisterComponent<CarMover>("CarMover");
  engine::data::RegisterComponent<CarRootRotator>("CarRootRotator");
  engine::data::RegisterComponent<CarCollision>("CarCollision");
  engine::data::RegisterComponent<Obstacle>("Obstacle");
  engine::data::RegisterComponent<CameraController>("CameraController");
  // The two ground controllers also add this one from code in their Awake, so their objects need
  // no entry for it.
  engine::data::RegisterComponent<GroundHitCheker>("GroundHitCheker");
  engine::data::RegisterComponent<CarGroundOutsideController>("CarGroundOutsideController");
  engine::data::RegisterComponent<RoadCreatorGroundOutsideController>(
      "RoadCreatorGroundOutsideController");
}

}  // namespace game
