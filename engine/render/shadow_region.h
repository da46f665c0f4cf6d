#pragma once

#include <array>
#include <vector>

#include "engine/math/math.h"

namespace engine::render {

/// The convex hull of points, counter-clockwise, without repeated or collinear points.
std::vector<Vec2> ConvexHull(std::vector<Vec2> points);

/// The part of a shadow map that what the camera sees can read: the light's view of the camera's
/// volume cut to the bounds of the lit surfaces on screen, widened by a margin of texels. A texel
/// outside it is never looked up, so casters need only be drawn inside it.
class ShadowRegion {
 public:
  /// A band of the region's rows: its texels (x, y, width, height), which hold every texel of
  /// the outline in those rows, and the same rectangle in clip x and y.
  struct Band {
    std::array<int, 4> texels{0, 0, 0, 0};
    Vec2 low{0.0f};
    Vec2 high{0.0f};
  };

  /// The region for a camera (viewProj) and a map (lightViewProj, whose clip x and y span the
  /// map) of size texels a side. low and high bound every lit surface the camera sees; margin is
  /// in texels on every side. Empty when the camera's volume misses those bounds.
  static ShadowRegion Find(const Mat4& viewProj, const Mat4& lightViewProj, const Vec3& low,
                           const Vec3& high, int size, float margin);
  /// The whole map of size texels a side.
  static ShadowRegion Whole(const Mat4& lightViewProj, int size);

  /// Whether it holds no texel: no lit surface on screen reads the map.
  bool Empty() const { return _outline.empty(); }
  /// Whether it is the whole map (nothing to cut).
  bool IsWhole() const { return _whole; }
  /// The convex outline, counter-clockwise, in the map's clip x and y (-1 to 1).
  const std::vector<Vec2>& Outline() const { return _outline; }
  /// The texels that hold the outline: x, y, width, height.
  const std::array<int, 4>& Texels() const { return _texels; }
  /// The outline's sides as world-space planes (unit normal, offset): a point p is inside every
  /// side where dot(normal, p) + offset >= 0. The light's direction lies in each plane.
  const std::vector<Vec4>& WorldPlanes() const { return _planes; }
  /// The region's rows in count bands of about equal height (fewer where the outline is short),
  /// each as narrow as the outline allows: together they hug the outline far closer than its
  /// rectangle does, and no two share a texel.
  std::vector<Band> Bands(int count) const;
  /// Whether a world-space sphere meets the region as the light sees it.
  bool Meets(const Vec3& centre, float radius) const;

 private:
  void SetOutline(std::vector<Vec2> outline, const Mat4& lightViewProj, int size);

  std::vector<Vec2> _outline;
  std::vector<Vec4> _planes;
  std::array<int, 4> _texels{0, 0, 0, 0};
  int _size = 0;
  bool _whole = false;
};

}  // namespace engine::render
