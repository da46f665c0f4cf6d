#pragma once

namespace game {

/// Registers the tap detection and secondary-body components for scene files: UserInputHandler,
/// TrunkPart, body, RayCreator and TestingCubes. Call once at start-up.
void RegisterTapAndBodyComponents();

}  // namespace game
