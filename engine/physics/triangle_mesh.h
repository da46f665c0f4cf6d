#pragma once

#include "engine/math/math.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace engine::physics {

/// Triangles in an object's own space: three indices per triangle into vertices. A plain value
/// that mesh assets hand to mesh colliders.
struct TriangleMesh {
  /// Corner positions in the object's own space.
  std::vector<Vec3> vertices;
  /// Three vertex indices per triangle.
  std::vector<uint32_t> indices;

  /// Number of whole triangles.
  size_t TriangleCount() const { return indices.size() / 3; }
  /// True when there is at least one triangle, every index points at a vertex and every
  /// vertex is finite.
  bool IsValid() const {
    if (indices.size() < 3 || indices.size() % 3 != 0) return false;
    for (uint32_t index : indices) {
      if (index >= vertices.size()) return false;
    }
    for (const Vec3& v : vertices) {
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
    }
    return true;
  }
};

}  // namespace engine::physics
