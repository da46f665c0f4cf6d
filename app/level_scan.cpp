/*
 * Reduces the loaded scenes to flat shapes seen from above and answers distance and containment
 * questions about them. Read picks objects by layer, component or name, turns their colliders or
 * meshes into world points, and FromPoints makes each set a convex hull with a height range. In
 * each Vec2 here, x is world x and y is world z. The queries depend on the counter-clockwise
 * corner order that ConvexHull produces and on bounds that match the corners.
 */
#include "app/level_scan.h"

#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/data/project.h"
#include "engine/physics/collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/render/mesh_renderer.h"
#include "game/level_objects/diamond.h"
#include "game/level_objects/finish.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace app {

using engine::Vec2;
using engine::Vec3;

namespace {

// Twice the signed area of the triangle o, a, b: positive when b lies left of the line from o to
// a, 0 when the three are in line. For (0,0), (1,0), (0,1) it is 1.
float Cross(const Vec2& o, const Vec2& a, const Vec2& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Projects p onto the segment and clamps to its ends. With p (5,1), a (0,0) and b (2,0), t is 10/4
// = 2.5, clamped to 1, so the distance runs to (2,0) and is about 3.16. Equal ends give t = 0
// instead of a division by zero.
float SegmentDistance(const Vec2& p, const Vec2& a, const Vec2& b) {
  Vec2 ab = b - a;
  float len2 = glm::dot(ab, ab);
  float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  return glm::length(p - (a + ab * t));
}

// A footprint from world points: their hull from above and their height range.
Footprint FromPoints(const std::vector<Vec3>& points) {
  Footprint out;
  // The range starts inside out so that the first point sets both ends. Callers pass at least one
  // point; an empty list would leave minY above maxY.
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
    // With 16 sides the corners sit about 2% outside the circle. Each one is added at both
    // heights, so that FromPoints also gets the height range.
    float a = 6.2831853f * static_cast<float>(i) / kSides;
    // The ring's corners lie outside the circle, so the polygon covers it.
    float rr = r / std::cos(3.14159265f / kSides);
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
  // A mirrored object has a negative scale, which must not make a radius negative.
  const Vec3 scale = glm::abs(transform.LossyScale());
  auto world = [&](const Vec3& local) { return Vec3(m * engine::Vec4(local, 1.0f)); };
  engine::Collider::Shape shape = collider.GetShape();
  const Vec3 center = collider.Center();
  std::vector<Vec3> points;
  switch (shape.kind) {
    case engine::Collider::Shape::Kind::Box: {
      Vec3 h = shape.size * 0.5f;
      for (int i = 0; i < 8; ++i) {
        // Three bits of i pick the signs: i = 5 gives +x, -y, +z.
        Vec3 corner(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
        points.push_back(world(center + corner));
      }
      break;
    }
    case engine::Collider::Shape::Kind::Sphere: {
      // A sphere stays round under uneven scale and takes the largest factor: radius 0.5 at scale
      // (1, 2, 1) becomes 1. The matrix places only the centre.
      float r = shape.radius * std::max({scale.x, scale.y, scale.z});
      AddRing(points, world(center), r, r);
      break;
    }
    // The radius scales with the larger of the two axes across the capsule. A ring at each cap
    // centre is enough, as the hull joins them. Height 2 and radius 0.5 put the caps 0.5 from the
    // centre in local units; a height below the diameter puts both at the centre.
    case engine::Collider::Shape::Kind::Capsule: {
      int axis = std::clamp(shape.direction, 0, 2);
      float radial = 0.0f;
      for (int i = 0; i < 3; ++i) {
        if (i != axis) radial = std::max(radial, scale[i]);
      }
      float r = shape.radius * radial;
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
      // One hull over a concave mesh would fill its bends and holes with ground that is not there,
      // so static ones are split into triangles on request.
      const bool hull = !perTriangle || shape.convex || collider.AttachedRigidbody() != nullptr;
      if (!hull) {
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
          std::vector<Vec3> tri;
          for (int k = 0; k < 3; ++k) {
            uint32_t index = mesh.indices[t + static_cast<size_t>(k)];
            // An index past the vertices drops its whole triangle.
            if (index < mesh.vertices.size()) tri.push_back(world(mesh.vertices[index]));
          }
          // An upright triangle can shrink to two corners here. It is kept: Contains is false for
          // it, but Distance still measures to its edge.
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
  if (footprint.corners.size() >= 3) out.push_back(std::move(footprint));
}

}  // namespace

Footprint FootprintOf(const engine::Collider& collider) {
  std::vector<Footprint> out;
  ColliderFootprints(collider, false, out);
  // A collider without an area from above gives an empty footprint, which contains nothing and is
  // at the largest float distance from everything.
  return out.empty() ? Footprint{} : out.front();
}

std::vector<Vec2> ConvexHull(std::vector<Vec2> points) {
  if (points.size() < 3) return points;
  std::sort(points.begin(), points.end(),
            [](const Vec2& a, const Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // Each of the two passes adds a point at most once, so double the size is enough.
  std::vector<Vec2> hull(points.size() * 2);
  size_t k = 0;
  // Builds the lower chain from left to right. Popping on 0 as well as on right turns removes
  // duplicates and points along an edge.
  for (const Vec2& p : points) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0.0f) --k;
    hull[k++] = p;
  }
  // Comes back along the upper side, starting before the last point, which is already in. The
  // lower bound keeps this pass from popping the finished lower chain.
  for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0f) --k;
    hull[k++] = points[i];
  }
  // The second pass ends on the starting point again, so that copy is cut off.
  hull.resize(k > 1 ? k - 1 : k);
  return hull;
}

// Must run after any change to the corners, since Contains rejects points by this box first.
// Without corners, lo ends up above hi.
void Footprint::UpdateBounds() {
  lo = Vec2(std::numeric_limits<float>::max());
  hi = Vec2(std::numeric_limits<float>::lowest());
  for (const Vec2& c : corners) {
    lo = glm::min(lo, c);
    hi = glm::max(hi, c);
  }
}

bool Footprint::Contains(const Vec2& point) const {
  if (corners.size() < 3) return false;
  if (point.x < lo.x || point.y < lo.y || point.x > hi.x || point.y > hi.y) return false;
  for (size_t i = 0; i < corners.size(); ++i) {
    const Vec2& a = corners[i];
    const Vec2& b = corners[(i + 1) % corners.size()];
    // Inside means left of or on each edge, which holds only for counter-clockwise corners.
    if (Cross(a, b, point) < 0.0f) return false;
  }
  return true;
}

float Footprint::Distance(const Vec2& point) const {
  if (Contains(point)) return 0.0f;
  float best = std::numeric_limits<float>::max();
  for (size_t i = 0; i < corners.size(); ++i) {
    best = std::min(best, SegmentDistance(point, corners[i], corners[(i + 1) % corners.size()]));
  }
  return best;
}

float Footprint::Distance(const Footprint& other) const {
  if (corners.empty() || other.corners.empty()) return std::numeric_limits<float>::max();
  // Convex polygons overlap when a corner of one lies in the other or their edges cross; the
  // edge test is covered by the corner distances being 0 on a crossing edge pair below.
  for (const Vec2& c : other.corners) {
    // A polygon lying wholly inside the other crosses no edge, so the loop below would report a
    // gap; the corner tests catch it.
    if (Contains(c)) return 0.0f;
  }
  for (const Vec2& c : corners) {
    if (other.Contains(c)) return 0.0f;
  }
  float best = std::numeric_limits<float>::max();
  const size_t n = corners.size();
  const size_t m = other.corners.size();
  for (size_t i = 0; i < n; ++i) {
    const Vec2& a = corners[i];
    const Vec2& b = corners[(i + 1) % n];
    for (size_t j = 0; j < m; ++j) {
      const Vec2& c = other.corners[j];
      const Vec2& d = other.corners[(j + 1) % m];
      // Crossing edges.
      float d1 = Cross(a, b, c);
      float d2 = Cross(a, b, d);
      float d3 = Cross(c, d, a);
      float d4 = Cross(c, d, b);
      // Two segments cross when each one's ends lie on different sides of the other. (0,0)-(2,0)
      // and (1,-1)-(1,1) give -2, 2 and 2, -2, so they cross.
      if (((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0))) return 0.0f;
      // Segments that do not cross are closest at an end of one of them, so four end distances
      // suffice.
      best = std::min({best, SegmentDistance(a, c, d), SegmentDistance(b, c, d),
                       SegmentDistance(c, a, b), SegmentDistance(d, a, b)});
    }
  }
  return best;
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
          // The finish is known by its component, on whatever layer it lies. A solid collider of
          // the same object can still count as ground or obstacle below.
          if (isFinish && collider->IsTrigger()) {
            ColliderFootprints(*collider, false, scan.finish);
          } else if (layer == groundLayer && !collider->IsTrigger()) {
            ColliderFootprints(*collider, true, scan.ground);
          } else if (layer == obstacleLayer && !collider->IsTrigger()) {
            ColliderFootprints(*collider, false, scan.obstacles);
          }
        }
      }
      // Water is taken from the drawn mesh, so it needs no collider; its outline is the hull of
      // the vertices.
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
      // The uneven weight keeps equal and opposite shifts from cancelling: moving a corner by (1,
      // -1) changes the sum by 0.37, not 0.
      for (const Vec2& c : f.corners) scan.signature += c.x * 1.37 + c.y;
    }
  }
  return scan;
}

}  // namespace app
