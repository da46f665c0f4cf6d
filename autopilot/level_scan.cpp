/*
 * Flattens the loaded scenes into outlines seen from above, each with its height range. Read walks
 * the active objects and sorts their colliders by layer, trigger flag and finish component, while
 * water comes from rendered meshes and diamonds from positions. ColliderFootprints turns a shape
 * into world points and FromPoints reduces these to a convex hull. In all flat points, y holds the
 * world's z.
 */
#include "autopilot/level_scan.h"

#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/data/project.h"
#include "engine/math/math.h"
#include "engine/physics/collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/render/mesh_renderer.h"
#include "game/level_objects/diamond.h"
#include "game/level_objects/finish.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace autopilot {

using engine::Vec2;
using engine::Vec3;

namespace {

// A footprint from world points: their hull from above and their height range.
Footprint FromPoints(const std::vector<Vec3>& points) {
  // The range starts inverted so that the first point sets both ends; callers pass at least one
  // point, or it would stay inverted.
  Footprint out;
  out.minY = std::numeric_limits<float>::max();
  out.maxY = std::numeric_limits<float>::lowest();
  std::vector<Vec2> flat;
  flat.reserve(points.size());
  for (const Vec3& p : points) {
    flat.emplace_back(p.x, p.z);
    out.minY = std::min(out.minY, p.y);
    out.maxY = std::max(out.maxY, p.y);
  }
  out.corners = ConvexHull(std::move(flat));
  out.UpdateBounds();
  return out;
}

// Points of a ring of radius r around c in the horizontal plane, at heights c.y +- halfY.
void AddRing(std::vector<Vec3>& points, const Vec3& c, float r, float halfY) {
  constexpr int kSides = 16;
  for (int i = 0; i < kSides; ++i) {
    float a = 6.2831853f * static_cast<float>(i) / kSides;
    // The ring's corners lie outside the circle, so the polygon covers it.
    float rr = r / std::cos(engine::math::Pi / kSides);
    // For a radius of 1 the corners lie at about 1.02, so the sides just touch the circle. Both
    // heights share one place from above and only widen the height range.
    points.emplace_back(c.x + rr * std::cos(a), c.y - halfY, c.z + rr * std::sin(a));
    points.emplace_back(c.x + rr * std::cos(a), c.y + halfY, c.z + rr * std::sin(a));
  }
}

// The footprints of one collider in world space; a concave static mesh gives one per triangle
// when perTriangle is set, any other shape one hull.
void ColliderFootprints(const engine::Collider& collider, bool perTriangle,
                        std::vector<Footprint>& out) {
  const engine::Transform& transform = collider.GetTransform();
  const engine::Mat4 m = transform.LocalToWorldMatrix();
  // Absolute values keep the radii positive on mirrored objects.
  const Vec3 scale = glm::abs(transform.LossyScale());
  auto world = [&](const Vec3& local) { return Vec3(m * engine::Vec4(local, 1.0f)); };
  engine::Collider::Shape shape = collider.GetShape();
  const Vec3 center = collider.Center();
  std::vector<Vec3> points;
  switch (shape.kind) {
    case engine::Collider::Shape::Kind::Box: {
      Vec3 h = shape.size * 0.5f;
      for (int i = 0; i < 8; ++i) {
        // The three bits of i choose the signs: 5 gives +x, -y, +z.
        Vec3 corner(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
        points.push_back(world(center + corner));
      }
      break;
    }
    case engine::Collider::Shape::Kind::Sphere: {
      // A sphere stays round under uneven scale and takes the largest axis: radius 0.5 with scale
      // (1, 2, 1) becomes 1.
      float r = shape.radius * std::max({scale.x, scale.y, scale.z});
      AddRing(points, world(center), r, r);
      break;
    }
    case engine::Collider::Shape::Kind::Capsule: {
      int axis = std::clamp(shape.direction, 0, 2);
      float radial = 0.0f;
      for (int i = 0; i < 3; ++i) {
        if (i != axis) radial = std::max(radial, scale[i]);
      }
      float r = shape.radius * radial;
      // Distance from the middle to each cap's centre, in local units since world() applies the
      // scale later. Height 4 with radius 1 gives 1; a height below twice the radius gives 0, and
      // both rings coincide.
      float half = std::max(0.0f, shape.height * 0.5f - shape.radius);
      Vec3 along(0.0f);
      along[axis] = half;
      AddRing(points, world(center + along), r, r);
      AddRing(points, world(center - along), r, r);
      break;
    }
    case engine::Collider::Shape::Kind::Mesh: {
      if (!shape.mesh) return;
      const auto& mesh = *shape.mesh;
      // One hull over a concave mesh would also cover its holes and bends, so such a mesh is split
      // unless the caller wants a single outline.
      const bool hull = !perTriangle || shape.convex || collider.AttachedRigidbody() != nullptr;
      if (!hull) {
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
          std::vector<Vec3> tri;
          for (int k = 0; k < 3; ++k) {
            uint32_t index = mesh.indices[t + static_cast<size_t>(k)];
            // An index beyond the vertices leaves the triangle short of three points, and it is
            // then skipped.
            if (index < mesh.vertices.size()) tri.push_back(world(mesh.vertices[index]));
          }
          if (tri.size() == 3) out.push_back(FromPoints(tri));
        }
        return;
      }
      for (const Vec3& v : mesh.vertices) points.push_back(world(v));
      break;
    }
  }
  if (points.empty()) return;
  Footprint footprint = FromPoints(points);
  // Fewer than three corners enclose no area, as with a flat box standing on edge.
  if (footprint.corners.size() >= 3) out.push_back(std::move(footprint));
}

}  // namespace

Footprint FootprintOf(const engine::Collider& collider) {
  std::vector<Footprint> out;
  ColliderFootprints(collider, false, out);
  // Without perTriangle there is at most one outline; a missing mesh or a shape without area gives
  // a default footprint.
  return out.empty() ? Footprint{} : out.front();
}

LevelScan LevelScan::Read() {
  LevelScan scan;
  const engine::data::Project& project = engine::data::Project::Current();
  const int groundLayer = project.NameToLayer("Ground");
  const int obstacleLayer = project.NameToLayer("Obstacles");
  const int waterLayer = project.NameToLayer("Water");
  for (engine::Scene* scene : engine::SceneManager::LoadedScenes()) {
    for (const auto& owned : scene->Objects()) {
      const engine::SceneObject& object = *owned;
      if (!object.ActiveInHierarchy()) continue;
      const int layer = object.Layer();
      const bool isFinish = object.GetComponent<game::Finish>() != nullptr;
      if (layer == groundLayer || layer == obstacleLayer || isFinish) {
        for (engine::Collider* collider : object.GetComponents<engine::Collider>()) {
          if (!collider->IsEnabled()) continue;
          // The finish test comes first, so a finish trigger on the ground layer does not count as
          // ground. Solid colliders of the same object still go by their layer.
          if (isFinish && collider->IsTrigger()) {
            ColliderFootprints(*collider, false, scan.finish);
          } else if (layer == groundLayer && !collider->IsTrigger()) {
            ColliderFootprints(*collider, true, scan.ground);
          } else if (layer == obstacleLayer && !collider->IsTrigger()) {
            ColliderFootprints(*collider, false, scan.obstacles);
          }
        }
      }
      // Searching backwards from position 0 matches only at the start: "Water Plane" counts, "Deep
      // Water" does not. This check stands apart from the collider one, so an object can add to
      // both.
      if (layer == waterLayer || object.Name().rfind("Water", 0) == 0) {
        if (const auto* renderer = object.GetComponent<engine::render::MeshRenderer>()) {
          engine::render::MeshData data = renderer->GetMeshData();
          const engine::Mat4 m = object.GetTransform().LocalToWorldMatrix();
          std::vector<Vec3> points;
          for (const Vec3& v : data.vertices) points.push_back(Vec3(m * engine::Vec4(v, 1.0f)));
          if (!points.empty()) {
            Footprint water = FromPoints(points);
            if (water.corners.size() >= 3) scan.water.push_back(std::move(water));
          }
        }
      }
      if (object.GetComponent<game::Diamond>() != nullptr) {
        Vec3 p = object.GetTransform().Position();
        scan.diamonds.emplace_back(p.x, p.z);
      }
    }
  }
  for (const auto* list : {&scan.ground, &scan.obstacles}) {
    for (const Footprint& f : *list) {
      // The uneven weights tell x from z: (1, 2) adds 3.37 but (2, 1) adds 3.74. Changes to the
      // finish, water or diamonds leave the sum alone.
      for (const Vec2& c : f.corners) scan.signature += c.x * 1.37 + c.y;
    }
  }
  return scan;
}

}  // namespace autopilot
