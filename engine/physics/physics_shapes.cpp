/*
 * Turns a collider's shape description and scale into a Bullet collision shape. Non-finite numbers
 * are replaced first, then each kind of shape takes its own branch, where boxes, spheres and
 * capsules are kept above a minimum size. A triangle mesh also leaves state behind: its triangles
 * stay in the entry, because the returned shape only points at them. A null result means there is
 * nothing to collide with.
 */
#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics_entries.h"

#include <BulletCollision/CollisionShapes/btShapeHull.h>

#include <algorithm>
#include <cmath>

namespace engine::physics::detail {

namespace {

// Floor for half extents and radii, so a size or scale of zero still gives Bullet a shape with
// some thickness.
constexpr float kMinimumExtent = 1e-4f;
// Convex hulls of meshes with more points than this are reduced first; the support function of
// a hull is linear in its points.
constexpr int kHullPointLimit = 64;

}  // namespace

std::unique_ptr<btCollisionShape> BuildShape(ColliderEntry& entry, const Vec3& rawScale,
                                             bool needConvex) {
  Collider::Shape shape = entry.collider->GetShape();
  // Frees the triangles of the previous build, so a mesh shape made from them must not be used
  // after this point.
  entry.triangles.reset();
  auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
  shape.size = Vec3(finite(shape.size.x), finite(shape.size.y), finite(shape.size.z));
  shape.radius = finite(shape.radius);
  shape.height = finite(shape.height);
  const Vec3 scale(finite(rawScale.x), finite(rawScale.y), finite(rawScale.z));
  switch (shape.kind) {
    case Collider::Shape::Kind::Box: {
      // Bullet takes half extents: size (2, 0, 4) at scale (1, 1, 0.5) gives (1, 0.0001, 1).
      Vec3 half = glm::max(glm::abs(shape.size) * scale * 0.5f, Vec3(kMinimumExtent));
      return std::make_unique<btBoxShape>(ToBt(half));
    }
    case Collider::Shape::Kind::Sphere: {
      // A Bullet sphere cannot stretch, so the largest axis scale wins: radius 0.5 at scale (1, 2,
      // 3) becomes 1.5.
      float s = std::max({scale.x, scale.y, scale.z});
      return std::make_unique<btSphereShape>(std::max(std::abs(shape.radius) * s, kMinimumExtent));
    }
    case Collider::Shape::Kind::Capsule: {
      int axis = std::clamp(shape.direction, 0, 2);
      float along = scale[axis];
      float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
      float radius = std::max(std::abs(shape.radius) * across, kMinimumExtent);
      // Bullet's capsule height leaves out the two round caps. Height 2 with radius 0.5 leaves a
      // cylinder of 1; height 1 with radius 1 would go negative and is held at 0, which is a
      // sphere.
      float cylinder = std::max(std::abs(shape.height) * along - 2.0f * radius, 0.0f);
      if (axis == 0) return std::make_unique<btCapsuleShapeX>(radius, cylinder);
      if (axis == 2) return std::make_unique<btCapsuleShapeZ>(radius, cylinder);
      return std::make_unique<btCapsuleShape>(radius, cylinder);
    }
    case Collider::Shape::Kind::Mesh: {
      const auto& mesh = shape.mesh;
      if (mesh == nullptr || !mesh->IsValid()) {
        // The flag limits the error to one per entry, however often the shape is built again.
        if (!entry.reportedMissingMesh) {
          entry.reportedMissingMesh = true;
          Log::Error("[physics] mesh collider on '" + entry.collider->GetSceneObject().Path() +
                     "' has " + (mesh ? "broken triangles" : "no mesh") +
                     "; it takes no part in physics");
        }
        return nullptr;
      }
      if (needConvex || shape.convex) {
        auto hull = std::make_unique<btConvexHullShape>();
        // Passing false puts off the bounds update, which then runs once after the last point
        // instead of once per point.
        for (const Vec3& v : mesh->vertices) hull->addPoint(ToBt(v * scale), false);
        hull->recalcLocalAabb();
        if (hull->getNumPoints() > kHullPointLimit) {
          btShapeHull reducer(hull.get());
          reducer.buildHull(hull->getMargin());
          auto reduced = std::make_unique<btConvexHullShape>();
          for (int i = 0; i < reducer.numVertices(); ++i) {
            reduced->addPoint(reducer.getVertexPointer()[i], false);
          }
          reduced->recalcLocalAabb();
          return reduced;
        }
        return hull;
      }
      entry.triangles = std::make_unique<btTriangleMesh>();
      // Takes whole triples only: 7 indices would give two triangles and leave the last index
      // unread.
      for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
        entry.triangles->addTriangle(ToBt(mesh->vertices[mesh->indices[i]] * scale),
                                     ToBt(mesh->vertices[mesh->indices[i + 1]] * scale),
                                     ToBt(mesh->vertices[mesh->indices[i + 2]] * scale));
      }
      // The shape keeps a bare pointer to the triangles, so the entry must hold them for as long
      // as the shape lives.
      return std::make_unique<btBvhTriangleMeshShape>(entry.triangles.get(), true);
    }
  }
  return nullptr;
}

}  // namespace engine::physics::detail
