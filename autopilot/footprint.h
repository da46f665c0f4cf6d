#pragma once

#include "engine/math/math.h"

#include <vector>

namespace autopilot {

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

/// A convex hull of points in the plane, counter-clockwise; fewer than 3 points come back as
/// given.
std::vector<engine::Vec2> ConvexHull(std::vector<engine::Vec2> points);

}  // namespace autopilot
