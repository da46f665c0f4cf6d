#pragma once

#include "autopilot/footprint.h"
#include "engine/math/math.h"

#include <string>
#include <vector>

namespace engine {
class Collider;
}

namespace autopilot {

/// What the autopilot and the level map know of a level: every collider of the loaded scenes
/// that matters for driving, reduced to footprints from above. Reading it moves nothing.
struct LevelScan {
  /// Colliders on the layer "Ground" (solid ones only).
  std::vector<Footprint> ground;
  /// Colliders on the layer "Obstacles".
  std::vector<Footprint> obstacles;
  /// Trigger volumes of the finish.
  std::vector<Footprint> finish;
  /// Drawn water surfaces (objects on the layer "Water" or named "Water...").
  std::vector<Footprint> water;
  /// Positions (x, z) of the diamonds still in the level.
  std::vector<engine::Vec2> diamonds;
  /// Sum of the obstacles' and grounds' corners; changes when one of them moves.
  double signature = 0.0;

  /// Reads the loaded scenes as they stand now.
  static LevelScan Read();
};

/// The footprint of one collider as it stands now (its hull from above).
Footprint FootprintOf(const engine::Collider& collider);

}  // namespace autopilot
