#include "engine/render/mesh_batcher.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::render {

std::array<Vec4, 6> FrustumPlanes(const Mat4& m) {
  auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
  std::array<Vec4, 6> planes = {row(3) + row(0), row(3) - row(0), row(3) + row(1),
                                row(3) - row(1), row(3) + row(2), row(3) - row(2)};
  for (Vec4& p : planes) p /= std::max(1e-12f, glm::length(Vec3(p)));
  return planes;
}

bool SphereInside(const std::array<Vec4, 6>& planes, const Vec3& centre, float radius) {
  for (const Vec4& p : planes) {
    if (glm::dot(Vec3(p), centre) + p.w < -radius) return false;
  }
  return true;
}

namespace {

// The eye of a perspective camera: where the rays through the corners of its view meet. False
// for a camera whose rays do not meet (orthographic).
bool EyeOf(const Mat4& viewProj, Vec3& eye) {
  const glm::dmat4 inverse = glm::inverse(glm::dmat4(viewProj));
  auto at = [&](double x, double y, double z) {
    const glm::dvec4 p = inverse * glm::dvec4(x, y, z, 1.0);
    return glm::dvec3(p) / p.w;
  };
  const glm::dvec3 a0 = at(-1, -1, -1);
  const glm::dvec3 b0 = at(1, 1, -1);
  const glm::dvec3 d1 = at(-1, -1, 1) - a0;
  const glm::dvec3 d2 = at(1, 1, 1) - b0;
  const glm::dvec3 r = a0 - b0;
  const double a = glm::dot(d1, d1);
  const double b = glm::dot(d1, d2);
  const double c = glm::dot(d2, d2);
  const double denominator = a * c - b * b;
  if (!(std::abs(denominator) > 1e-9 * a * c)) return false;
  const double s = (b * glm::dot(d2, r) - c * glm::dot(d1, r)) / denominator;
  const double t = (a * glm::dot(d2, r) - b * glm::dot(d1, r)) / denominator;
  eye = Vec3((a0 + d1 * s + b0 + d2 * t) * 0.5);
  return std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z);
}

float HullArea(const std::vector<Vec2>& hull) {
  float area = 0.0f;
  for (size_t i = 0; i < hull.size(); ++i) {
    const Vec2& a = hull[i];
    const Vec2& b = hull[(i + 1) % hull.size()];
    area += a.x * b.y - a.y * b.x;
  }
  return area * 0.5f;
}

// Inside a counter-clockwise hull by at least margin (in its own units) from every side.
bool Within(const std::vector<Vec2>& hull, const Vec2& p, float margin) {
  for (size_t i = 0; i < hull.size(); ++i) {
    const Vec2& a = hull[i];
    const Vec2& b = hull[(i + 1) % hull.size()];
    const Vec2 side = b - a;
    if (side.x * (p.y - a.y) - side.y * (p.x - a.x) < margin * glm::length(side)) return false;
  }
  return true;
}

}  // namespace

Primitive UnitShape(const Primitive& shape, Vec3& stretch) {
  stretch = Vec3(1.0f);
  Primitive unit = shape;
  auto positive = [](float v) { return v > 1e-6f && std::isfinite(v); };
  switch (shape.kind) {
    case Primitive::Kind::Box:
      if (!positive(shape.size.x) || !positive(shape.size.y) || !positive(shape.size.z)) break;
      stretch = shape.size;
      unit.size = Vec3(1.0f);
      break;
    case Primitive::Kind::Plane:
      if (!positive(shape.size.x) || !positive(shape.size.z)) break;
      stretch = Vec3(shape.size.x, 1.0f, shape.size.z);
      unit.size = Vec3(1.0f);
      break;
    case Primitive::Kind::Sphere:
      if (!positive(shape.radius)) break;
      stretch = Vec3(shape.radius);
      unit.radius = 1.0f;
      break;
    case Primitive::Kind::Cylinder:
    case Primitive::Kind::Cone:
      if (!positive(shape.radius) || !positive(shape.height)) break;
      stretch = Vec3(shape.radius, shape.height, shape.radius);
      unit.radius = 1.0f;
      unit.height = 1.0f;
      break;
    case Primitive::Kind::RoundedBox:
    case Primitive::Kind::Capsule:
      break;
  }
  return unit;
}

MeshBatcher::Shape BatcherShape(const Primitive& shape, float& solidInset) {
  solidInset = 0.0f;
  switch (shape.kind) {
    case Primitive::Kind::Plane:
      return MeshBatcher::Shape::Plane;
    case Primitive::Kind::Box:
      return MeshBatcher::Shape::SolidBox;
    case Primitive::Kind::RoundedBox: {
      // The mesh lies on spheres of the corner radius about the inner box; the cube in each
      // sphere reaches r / sqrt(3) out of it along each axis (a little less, for the facets).
      const Vec3 half = glm::max(shape.size * 0.5f, Vec3(1e-4f));
      const float r = std::clamp(shape.cornerRadius, 0.0f, std::min({half.x, half.y, half.z}));
      solidInset = r * (1.0f - 0.98f / std::sqrt(3.0f));
      return MeshBatcher::Shape::SolidBox;
    }
    default:
      return MeshBatcher::Shape::Other;
  }
}

void MeshBatcher::Build(std::vector<Item>& items, const Mat4& viewProj, const Mat4& lightViewProj,
                        bool shadows, int shadowMapSize) {
  const std::array<Vec4, 6> viewPlanes = FrustumPlanes(viewProj);
  const std::array<Vec4, 6> shadowPlanes = FrustumPlanes(lightViewProj);
  _entries.clear();
  _entries.reserve(items.size());
  _culled = 0;
  // The bounds of the lit surfaces on screen: only they read the shadow map.
  Vec3 low(std::numeric_limits<float>::max());
  Vec3 high(-std::numeric_limits<float>::max());
  for (const Item& item : items) {
    const Vec3 centre(item.model[3]);
    const float scale =
        std::max({glm::length(Vec3(item.model[0])), glm::length(Vec3(item.model[1])),
                  glm::length(Vec3(item.model[2]))});
    const float radius = item.meshRadius * scale;
    Entry e{&item, SphereInside(viewPlanes, centre, radius), false, 0.0f, 0.0f, centre, radius};
    if (e.onScreen && item.material->lit) {
      Vec3 boxLow = centre - Vec3(radius);
      Vec3 boxHigh = centre + Vec3(radius);
      if (item.meshLow.x <= item.meshHigh.x) {
        // The mesh's box in the world, which hugs flat and long shapes where the sphere does not.
        const Vec3 middle = Vec3(item.model * Vec4((item.meshLow + item.meshHigh) * 0.5f, 1.0f));
        const Vec3 half = (item.meshHigh - item.meshLow) * 0.5f;
        Vec3 extent(0.0f);
        for (int axis = 0; axis < 3; ++axis)
          extent += glm::abs(Vec3(item.model[axis])) * half[axis];
        boxLow = glm::max(boxLow, middle - extent);
        boxHigh = glm::min(boxHigh, middle + extent);
      }
      low = glm::min(low, boxLow);
      high = glm::max(high, boxHigh);
    }
    _entries.push_back(e);
  }
  // Solid boxes on screen hide the parts of the planes behind them (the water under the ground).
  _occluders.clear();
  _pieces.clear();
  bool anyPlane = false;
  for (const Entry& e : _entries) {
    const Item& item = *e.item;
    if (!e.onScreen || !(item.meshLow.x <= item.meshHigh.x)) continue;
    if (item.shape == Shape::Plane) anyPlane = true;
    if (item.shape != Shape::SolidBox) continue;
    const Vec3 solidLow = item.meshLow + Vec3(item.solidInset);
    const Vec3 solidHigh = item.meshHigh - Vec3(item.solidInset);
    if (!(solidLow.x < solidHigh.x && solidLow.y < solidHigh.y && solidLow.z < solidHigh.z)) {
      continue;
    }
    Occluder box;
    for (int k = 0; k < 8; ++k) {
      const Vec3 corner((k & 1) ? solidHigh.x : solidLow.x, (k & 2) ? solidHigh.y : solidLow.y,
                        (k & 4) ? solidHigh.z : solidLow.z);
      box.corners[k] = Vec3(item.model * Vec4(corner, 1.0f));
    }
    _occluders.push_back(box);
  }
  Vec3 eye(0.0f);
  if (_cutHiddenPlanes && anyPlane && !_occluders.empty() && EyeOf(viewProj, eye)) {
    const size_t count = _entries.size();
    for (size_t i = 0; i < count; ++i) {
      if (_entries[i].onScreen && _entries[i].item->shape == Shape::Plane)
        CutPlane(i, eye, viewProj);
    }
    // The pieces go in once all are made, so that no entry points into a vector that grows.
    for (const Item& piece : _pieces) {
      const Vec3 centre(piece.model[3]);
      const float scale =
          std::max({glm::length(Vec3(piece.model[0])), glm::length(Vec3(piece.model[1])),
                    glm::length(Vec3(piece.model[2]))});
      _entries.push_back({&piece, true, false, 0.0f, 0.0f, centre, piece.meshRadius * scale});
    }
  }
  _region = ShadowRegion();
  if (shadows) {
    _region = _cutShadowRegion ? ShadowRegion::Find(viewProj, lightViewProj, low, high,
                                                    shadowMapSize, kShadowRegionMargin)
                               : ShadowRegion::Whole(lightViewProj, shadowMapSize);
  }
  size_t kept = 0;
  for (Entry& e : _entries) {
    e.inShadowMap = !_region.Empty() && e.item->castShadows &&
                    SphereInside(shadowPlanes, e.centre, e.radius) &&
                    (_region.IsWhole() || _region.Meets(e.centre, e.radius));
    if (!e.onScreen && !e.inShadowMap) {
      ++_culled;
      continue;
    }
    // Depth of the centre from the camera (clip w) and along the light (clip z of its map).
    e.viewDepth = DepthOf(viewProj, 3, e.centre);
    e.lightDepth = DepthOf(lightViewProj, 2, e.centre);
    _entries[kept++] = e;
  }
  _entries.resize(kept);
  _instanceData.clear();
  _instanceData.reserve(_entries.size() * 2 * kInstanceFloats);
  size_t instances = 0;
  // Near to far in each pass, within each mesh and across meshes by each call's nearest
  // instance, so that the depth test rejects hidden pixels before they are shaded.
  SortNearFirst(&Entry::viewDepth);
  Fill(_main, &Entry::onScreen, &Entry::viewDepth, instances);
  SortNearFirst(&Entry::lightDepth);
  Fill(_shadow, &Entry::inShadowMap, &Entry::lightDepth, instances);
}

void MeshBatcher::CutPlane(size_t entry, const Vec3& eye, const Mat4& viewProj) {
  const Item& plane = *_entries[entry].item;
  const Mat4& m = plane.model;
  const Vec3 lo = plane.meshLow;
  const Vec3 hi = plane.meshHigh;
  if (!(lo.x < hi.x && lo.z < hi.z)) return;
  const Vec3 origin(m * Vec4(0.0f, lo.y, 0.0f, 1.0f));
  const Vec3 normal = glm::normalize(glm::transpose(glm::inverse(glm::mat3(m))) * Vec3(0, 1, 0));
  const float eyeHeight = glm::dot(normal, eye - origin);
  // A plane seen from behind is not drawn at all.
  if (!(eyeHeight > 0.0f) || !std::isfinite(eyeHeight)) return;
  const Mat4 toLocal = glm::inverse(m);
  auto local = [&](const Vec3& world) {
    const Vec4 p = toLocal * Vec4(world, 1.0f);
    return Vec2(p.x, p.z);
  };
  // What each box hides of the plane: the outline of its corners seen from the eye, laid on
  // the plane. Only a box wholly between the eye and the plane hides anything for sure.
  _hulls.clear();
  for (const Occluder& box : _occluders) {
    std::vector<Vec2> points;
    bool between = true;
    for (const Vec3& c : box.corners) {
      const float h = glm::dot(normal, c - origin);
      if (!(h > 1e-4f && h < eyeHeight - 1e-4f)) {
        between = false;
        break;
      }
      points.push_back(local(eye + (c - eye) * (eyeHeight / (eyeHeight - h))));
    }
    if (!between) continue;
    std::vector<Vec2> hull = ConvexHull(std::move(points));
    if (hull.size() >= 3) _hulls.push_back(std::move(hull));
  }
  if (_hulls.empty()) return;
  // At most as many as a mask has bits: the largest.
  constexpr size_t kMostHulls = 32;
  if (_hulls.size() > kMostHulls) {
    std::partial_sort(_hulls.begin(), _hulls.begin() + kMostHulls, _hulls.end(),
                      [](const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
                        return HullArea(a) > HullArea(b);
                      });
    _hulls.resize(kMostHulls);
  }
  // The part of the plane in the camera's volume: where the volume's edges cross it, and the
  // plane's own corners inside it.
  const glm::dmat4 inverse = glm::inverse(glm::dmat4(viewProj));
  Vec3 corners[8];
  for (int k = 0; k < 8; ++k) {
    const glm::dvec4 p =
        inverse * glm::dvec4((k & 1) ? 1 : -1, (k & 2) ? 1 : -1, (k & 4) ? 1 : -1, 1);
    corners[k] = Vec3(glm::dvec3(p) / p.w);
  }
  Vec2 low(std::numeric_limits<float>::max());
  Vec2 high(-std::numeric_limits<float>::max());
  auto take = [&](const Vec2& p) {
    low = glm::min(low, p);
    high = glm::max(high, p);
  };
  for (int a = 0; a < 8; ++a) {
    for (int bit : {1, 2, 4}) {
      if (a & bit) continue;
      const Vec3& p = corners[a];
      const Vec3& q = corners[a | bit];
      const float hp = glm::dot(normal, p - origin);
      const float hq = glm::dot(normal, q - origin);
      if ((hp < 0.0f) != (hq < 0.0f)) take(local(p + (q - p) * (hp / (hp - hq))));
    }
  }
  const std::array<Vec4, 6> view = FrustumPlanes(viewProj);
  for (int k = 0; k < 4; ++k) {
    const Vec3 corner((k & 1) ? hi.x : lo.x, lo.y, (k & 2) ? hi.z : lo.z);
    if (SphereInside(view, Vec3(m * Vec4(corner, 1.0f)), 0.0f)) take(Vec2(corner.x, corner.z));
  }
  low = glm::max(low, Vec2(lo.x, lo.z));
  high = glm::min(high, Vec2(hi.x, hi.z));
  if (!(low.x < high.x && low.y < high.y)) return;
  // A grid over that part where boxes hide some of it; a cell goes when one box hides all four
  // of its corners (the hidden part of a convex box is convex, so it hides the whole cell).
  Vec2 gridLow(std::numeric_limits<float>::max());
  Vec2 gridHigh(-std::numeric_limits<float>::max());
  for (const std::vector<Vec2>& hull : _hulls) {
    for (const Vec2& p : hull) {
      gridLow = glm::min(gridLow, p);
      gridHigh = glm::max(gridHigh, p);
    }
  }
  gridLow = glm::max(gridLow, low);
  gridHigh = glm::min(gridHigh, high);
  if (!(gridLow.x < gridHigh.x && gridLow.y < gridHigh.y)) return;
  constexpr int kCells = 128;
  const Vec2 step = (gridHigh - gridLow) / static_cast<float>(kCells);
  const float margin = 1e-3f * std::min(step.x, step.y);
  _cornerMasks.assign((kCells + 1) * (kCells + 1), 0u);
  auto corner = [&](int ix, int iz) {
    return Vec2(ix == kCells ? gridHigh.x : gridLow.x + step.x * static_cast<float>(ix),
                iz == kCells ? gridHigh.y : gridLow.y + step.y * static_cast<float>(iz));
  };
  for (size_t k = 0; k < _hulls.size(); ++k) {
    Vec2 hullLow(std::numeric_limits<float>::max());
    Vec2 hullHigh(-std::numeric_limits<float>::max());
    for (const Vec2& p : _hulls[k]) {
      hullLow = glm::min(hullLow, p);
      hullHigh = glm::max(hullHigh, p);
    }
    const int x0 = std::max(0, static_cast<int>(std::ceil((hullLow.x - gridLow.x) / step.x)));
    const int x1 =
        std::min(kCells, static_cast<int>(std::floor((hullHigh.x - gridLow.x) / step.x)));
    const int z0 = std::max(0, static_cast<int>(std::ceil((hullLow.y - gridLow.y) / step.y)));
    const int z1 =
        std::min(kCells, static_cast<int>(std::floor((hullHigh.y - gridLow.y) / step.y)));
    const std::vector<Vec2>& hull = _hulls[k];
    for (int iz = z0; iz <= z1; ++iz) {
      // The hull's reach along this row of corners, from its sides; the ends are then checked
      // corner by corner, so that the row holds exactly the corners Within takes.
      const float z = corner(0, iz).y;
      float xLow = -std::numeric_limits<float>::max();
      float xHigh = std::numeric_limits<float>::max();
      for (size_t i = 0; i < hull.size(); ++i) {
        const Vec2& a = hull[i];
        const Vec2 side = hull[(i + 1) % hull.size()] - a;
        const float across = -side.y;
        const float need = margin * glm::length(side) - side.x * (z - a.y) - side.y * a.x;
        if (across > 0.0f) {
          xLow = std::max(xLow, need / across);
        } else if (across < 0.0f) {
          xHigh = std::min(xHigh, need / across);
        } else if (need > 0.0f) {
          xHigh = xLow - 1.0f;
        }
      }
      if (!(xLow <= xHigh)) continue;
      int first = std::max(x0, static_cast<int>(std::ceil((xLow - gridLow.x) / step.x)));
      int last = std::min(x1, static_cast<int>(std::floor((xHigh - gridLow.x) / step.x)));
      while (first <= last && !Within(hull, corner(first, iz), margin)) ++first;
      while (last >= first && !Within(hull, corner(last, iz), margin)) --last;
      if (first > last) continue;
      while (first > x0 && Within(hull, corner(first - 1, iz), margin)) --first;
      while (last < x1 && Within(hull, corner(last + 1, iz), margin)) ++last;
      uint32_t* row = &_cornerMasks[iz * (kCells + 1)];
      for (int ix = first; ix <= last; ++ix) row[ix] |= 1u << k;
    }
  }
  auto hidden = [&](int ix, int iz) {
    const int w = kCells + 1;
    return (_cornerMasks[iz * w + ix] & _cornerMasks[iz * w + ix + 1] &
            _cornerMasks[(iz + 1) * w + ix] & _cornerMasks[(iz + 1) * w + ix + 1]) != 0;
  };
  bool any = false;
  for (int iz = 0; iz < kCells && !any; ++iz) {
    for (int ix = 0; ix < kCells && !any; ++ix) any = hidden(ix, iz);
  }
  if (!any) return;
  // What is left in rectangles, each a piece of the plane drawn as it would be drawn whole; each
  // overlaps its neighbours a hair so that no crack opens between them.
  const Vec2 mid = (Vec2(lo.x, lo.z) + Vec2(hi.x, hi.z)) * 0.5f;
  const Vec2 size(hi.x - lo.x, hi.z - lo.z);
  const Vec2 overlap = step * 1e-3f;
  auto add = [&](Vec2 a, Vec2 b) {
    a = glm::max(a - overlap, Vec2(lo.x, lo.z));
    b = glm::min(b + overlap, Vec2(hi.x, hi.z));
    if (!(a.x < b.x && a.y < b.y)) return;
    const Vec2 scale = (b - a) / size;
    const Vec2 centre = (a + b) * 0.5f;
    Item piece = plane;
    piece.castShadows = false;
    piece.model = m *
                  glm::translate(Mat4(1.0f), Vec3(centre.x - mid.x * scale.x, 0.0f,
                                                  centre.y - mid.y * scale.y)) *
                  glm::scale(Mat4(1.0f), Vec3(scale.x, 1.0f, scale.y));
    _pieces.push_back(piece);
  };
  // Around the grid: the seen part of the plane that no box hides.
  if (low.y < gridLow.y) add(low, Vec2(high.x, gridLow.y));
  if (gridHigh.y < high.y) add(Vec2(low.x, gridHigh.y), high);
  if (low.x < gridLow.x) add(Vec2(low.x, gridLow.y), Vec2(gridLow.x, gridHigh.y));
  if (gridHigh.x < high.x) add(Vec2(gridHigh.x, gridLow.y), Vec2(high.x, gridHigh.y));
  // In it, row by row, the cells next to each other that stay, a run going on down the rows
  // while the rows below have the very same run (fewer, larger pieces: each edge costs).
  struct Run {
    int x0, x1, z0;
  };
  std::vector<Run> open;
  std::vector<Run> next;
  for (int iz = 0; iz <= kCells; ++iz) {
    next.clear();
    for (int ix = 0; iz < kCells && ix < kCells;) {
      if (hidden(ix, iz)) {
        ++ix;
        continue;
      }
      int end = ix;
      while (end < kCells && !hidden(end, iz)) ++end;
      next.push_back({ix, end, iz});
      ix = end;
    }
    // A run of the rows above goes on when this row has it too; else it ends above this row.
    for (Run& run : next) {
      for (const Run& above : open) {
        if (above.x0 == run.x0 && above.x1 == run.x1) run.z0 = above.z0;
      }
    }
    for (const Run& above : open) {
      bool goesOn = false;
      for (const Run& run : next) goesOn = goesOn || (above.x0 == run.x0 && above.x1 == run.x1);
      if (!goesOn) add(corner(above.x0, above.z0), corner(above.x1, iz));
    }
    open.swap(next);
  }
  _entries[entry].onScreen = false;
}

float MeshBatcher::DepthOf(const Mat4& m, int row, const Vec3& p) {
  return m[0][row] * p.x + m[1][row] * p.y + m[2][row] * p.z + m[3][row];
}

void MeshBatcher::SortNearFirst(float Entry::*depth) {
  std::stable_sort(_entries.begin(), _entries.end(), [depth](const Entry& a, const Entry& b) {
    if (a.item->mesh != b.item->mesh) return a.item->mesh < b.item->mesh;
    return a.*depth < b.*depth;
  });
}

void MeshBatcher::Fill(std::vector<Batch>& batches, bool Entry::*pass, float Entry::*depth,
                       size_t& instances) {
  batches.clear();
  _nearest.clear();
  bool any = false;
  uint32_t last = 0;
  for (const Entry& e : _entries) {
    if (!(e.*pass)) continue;
    const Item& item = *e.item;
    if (!any || item.mesh != last) {
      Batch batch;
      batch.mesh = item.mesh;
      batch.firstInstance = instances;
      batches.push_back(batch);
      _nearest.push_back(e.*depth);
      last = item.mesh;
      any = true;
    }
    ++batches.back().instanceCount;
    ++instances;
    const float* m = glm::value_ptr(item.model);
    _instanceData.insert(_instanceData.end(), m, m + 16);
    const Material& mat = *item.material;
    _instanceData.insert(_instanceData.end(),
                         {mat.color.r, mat.color.g, mat.color.b, mat.lit ? 1.0f : 0.0f,
                          mat.emissive.r, mat.emissive.g, mat.emissive.b, mat.fog ? 1.0f : 0.0f});
    glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(item.model)));
    const float* n = glm::value_ptr(normalMatrix);
    _instanceData.insert(_instanceData.end(), n, n + 9);
  }
  // Calls in the order of their nearest instance; each keeps its range of the buffer.
  _order.resize(batches.size());
  for (size_t k = 0; k < _order.size(); ++k) _order[k] = k;
  std::stable_sort(_order.begin(), _order.end(),
                   [this](size_t a, size_t b) { return _nearest[a] < _nearest[b]; });
  _sorted.clear();
  for (size_t k : _order) _sorted.push_back(batches[k]);
  batches.swap(_sorted);
}

int MeshBatcher::MainInstances() const {
  int count = 0;
  for (const Batch& b : _main) count += static_cast<int>(b.instanceCount);
  return count;
}

}  // namespace engine::render
