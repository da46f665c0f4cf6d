#pragma once

#include "engine/math/math.h"

#include <string>
#include <vector>

namespace engine {
class Collider;
}

namespace app {

/// A shape of the level seen from above: a convex polygon in world x/z with the height range of
/// the collider it came from.
struct Footprint {
  /// Corners in order around the polygon, x and z of the world.
  std::vector<engine::Vec2> corners;
  float minY = 0.0f;
  float maxY = 0.0f;
  /// Bounding box of the corners.
  engine::Vec2 lo{0.0f};
  engine::Vec2 hi{0.0f};

  /// True when the point (x, z) lies inside or on the polygon.
  bool Contains(const engine::Vec2& point) const;
  /// Distance from the point to the polygon; 0 inside.
  float Distance(const engine::Vec2& point) const;
  /// Distance between this polygon and another one; 0 where they overlap.
  float Distance(const Footprint& other) const;
  /// Fills lo and hi from the corners.
  void UpdateBounds();
};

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

/// A convex hull of points in the plane, counter-clockwise; fewer than 3 points come back as
/// given.
std::vector<engine::Vec2> ConvexHull(std::vector<engine::Vec2> points);

}  // namespace app
