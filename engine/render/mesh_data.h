#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/math.h"

namespace engine::render {

/// Triangles in object space: positions, one normal per position, and three indices per triangle
/// (wound counter-clockwise seen from outside). Plain data, also for physics mesh colliders.
struct MeshData {
  std::vector<Vec3> vertices;
  std::vector<Vec3> normals;
  std::vector<uint32_t> indices;

  /// Number of triangles.
  size_t TriangleCount() const { return indices.size() / 3; }
  /// Smallest corner of the box around the vertices (zero when empty).
  Vec3 BoundsMin() const;
  /// Largest corner of the box around the vertices (zero when empty).
  Vec3 BoundsMax() const;
};

inline Vec3 MeshData::BoundsMin() const {
  if (vertices.empty()) return Vec3(0.0f);
  Vec3 result = vertices.front();
  for (const Vec3& v : vertices) result = glm::min(result, v);
  return result;
}

inline Vec3 MeshData::BoundsMax() const {
  if (vertices.empty()) return Vec3(0.0f);
  Vec3 result = vertices.front();
  for (const Vec3& v : vertices) result = glm::max(result, v);
  return result;
}

}  // namespace engine::render
