#pragma once

namespace game {

/// Registers the driving components for scene files: RoadCreatorMover, BrushRollerRotator,
/// RoadPathCreator, CarMover, CarRootRotator, CarCollision, Obstacle, CameraController,
/// GroundHitCheker, CarGroundOutsideController and RoadCreatorGroundOutsideController.
void RegisterDrivingComponents();

}  // namespace game
