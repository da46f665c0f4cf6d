/*
 * Works out which part of a shadow map the camera can look up, as a convex outline in the light's
 * clip space. Find gathers the corners of the visible volume, projects and widens them, then
 * passes their hull, cut to the map, to SetOutline; Whole passes the full square. SetOutline
 * derives the world planes and texel rectangle that Meets and Bands rely on. Outlines must run
 * counter-clockwise, since the inside is taken to be on the left of each side.
 */
#include "engine/render/shadow_region.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>

#include "engine/render/mesh_batcher.h"

namespace engine::render {
namespace {

using DVec3 = glm::dvec3;
using DVec4 = glm::dvec4;

// Positive when o, a, b turn left, negative when they turn right and 0 on a line: (0,0), (1,0),
// (1,1) gives 1.
double Cross(const Vec2& o, const Vec2& a, const Vec2& b) {
  return static_cast<double>(a.x - o.x) * (b.y - o.y) -
         static_cast<double>(a.y - o.y) * (b.x - o.x);
}

}  // namespace

// Andrew's monotone chain.
std::vector<Vec2> ConvexHull(std::vector<Vec2> points) {
  // The chain needs points ordered by x, then y; the order also puts equal points side by side for
  // unique.
  std::sort(points.begin(), points.end(),
            [](const Vec2& a, const Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() < 3) return points;
  std::vector<Vec2> hull(points.size() * 2);
  size_t k = 0;
  // The lower chain runs left to right. A point goes when the turn at it is not strictly left, so
  // (1,0) between (0,0) and (2,0) is dropped.
  for (const Vec2& p : points) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0.0) --k;
    hull[k++] = p;
  }
  // The upper chain runs back from the last point but one, as the last is already in the hull;
  // lower keeps the pops from eating into the finished lower chain.
  for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    const Vec2& p = points[i];
    while (k >= lower && Cross(hull[k - 2], hull[k - 1], p) <= 0.0) --k;
    hull[k++] = p;
  }
  // The way back ends on the first point again, so that repeat is left off.
  hull.resize(k - 1);
  return hull;
}

namespace {

// Cuts a convex outline to the square -1..1 on both axes.
std::vector<Vec2> CutToSquare(std::vector<Vec2> outline) {
  // Each pass cuts what the one before left, in the order x <= 1, x >= -1, y <= 1, y >= -1.
  for (int side = 0; side < 4 && !outline.empty(); ++side) {
    const int axis = side / 2;
    const float sign = side % 2 == 0 ? 1.0f : -1.0f;  // inside where sign * p[axis] <= 1
    std::vector<Vec2> kept;
    for (size_t i = 0; i < outline.size(); ++i) {
      const Vec2& a = outline[i];
      const Vec2& b = outline[(i + 1) % outline.size()];
      const float da = 1.0f - sign * a[axis];
      const float db = 1.0f - sign * b[axis];
      if (da >= 0.0f) kept.push_back(a);
      // A side that crosses the limit adds its crossing point: from x 0.5 to 1.5, da is 0.5 and db
      // -0.5, so the point lies halfway, at 1. The signs differ, so da - db is not 0.
      if ((da >= 0.0f) != (db >= 0.0f)) kept.push_back(a + (b - a) * (da / (da - db)));
    }
    outline.swap(kept);
  }
  return outline.size() >= 3 ? outline : std::vector<Vec2>();
}

}  // namespace

ShadowRegion ShadowRegion::Find(const Mat4& viewProj, const Mat4& lightViewProj, const Vec3& low,
                                const Vec3& high, int size, float margin) {
  ShadowRegion region;
  // Written as a negation so that NaN bounds also give an empty region.
  if (!(low.x <= high.x && low.y <= high.y && low.z <= high.z)) return region;
  // The corners of the camera's volume cut by the bounds: every point where three of the twelve
  // planes meet that lies inside all of them.
  std::vector<DVec4> planes;
  for (const Vec4& p : FrustumPlanes(viewProj)) planes.emplace_back(p);
  for (int axis = 0; axis < 3; ++axis) {
    // Each bound becomes a plane facing inward: a low x of 2 gives (1, 0, 0, -2), which is 0 or
    // more where x >= 2.
    DVec4 lower(0.0);
    lower[axis] = 1.0;
    lower.w = -static_cast<double>(low[axis]);
    DVec4 upper(0.0);
    upper[axis] = -1.0;
    upper.w = static_cast<double>(high[axis]);
    planes.push_back(lower);
    planes.push_back(upper);
  }
  std::vector<Vec2> points;
  const size_t n = planes.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      for (size_t k = j + 1; k < n; ++k) {
        const DVec3 a(planes[i]);
        const DVec3 b(planes[j]);
        const DVec3 c(planes[k]);
        const DVec3 bc = glm::cross(b, c);
        const double det = glm::dot(a, bc);
        // Planes that are parallel, or that all run along one direction, meet in no single point.
        if (std::abs(det) < 1e-9) continue;
        // Cramer's rule for the point where all three plane equations are 0.
        const DVec3 p = (bc * -planes[i].w + glm::cross(c, a) * -planes[j].w +
                         glm::cross(a, b) * -planes[k].w) /
                        det;
        bool inside = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        // A corner lies on its own planes only up to rounding, so the test allows a slack that
        // grows with distance from the origin: 0.01 at a distance of 99.
        const double tolerance = 1e-4 * (1.0 + glm::length(p));
        for (size_t m = 0; inside && m < n; ++m) {
          inside = glm::dot(DVec3(planes[m]), p) + planes[m].w >= -tolerance;
        }
        if (!inside) continue;
        const Vec4 clip = lightViewProj * Vec4(Vec3(p), 1.0f);
        points.emplace_back(clip.x / clip.w, clip.y / clip.w);
      }
    }
  }
  if (points.empty()) return region;
  // The margin: the outline grows by a square of margin texels about each corner.
  const float grow = std::max(0.0f, margin) * 2.0f / static_cast<float>(std::max(1, size));
  std::vector<Vec2> grown;
  grown.reserve(points.size() * 4);
  // With a margin of 2 on a map of 1024 texels, grow is 4/1024 of clip space, whose full width is
  // 2.
  for (const Vec2& p : points) {
    for (const Vec2& d :
         {Vec2(-grow, -grow), Vec2(grow, -grow), Vec2(grow, grow), Vec2(-grow, grow)}) {
      grown.push_back(p + d);
    }
  }
  // The cut comes after the widening, so the margin cannot carry the outline past the map's edge.
  region.SetOutline(CutToSquare(ConvexHull(std::move(grown))), lightViewProj, size);
  return region;
}

ShadowRegion ShadowRegion::Whole(const Mat4& lightViewProj, int size) {
  ShadowRegion region;
  region.SetOutline({{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}, lightViewProj,
                    size);
  region._whole = true;
  return region;
}

void ShadowRegion::SetOutline(std::vector<Vec2> outline, const Mat4& lightViewProj, int size) {
  _outline = std::move(outline);
  _size = size;
  _planes.clear();
  _texels = {0, 0, 0, 0};
  // The planes and texels are reset first, so an empty outline leaves nothing stale behind.
  if (_outline.empty()) return;
  Vec2 low(1.0f);
  Vec2 high(-1.0f);
  // glm stores columns, so a row is picked across them; its dot product with a world point (w = 1)
  // is one clip coordinate.
  auto row = [&](int i) {
    return Vec4(lightViewProj[0][i], lightViewProj[1][i], lightViewProj[2][i], lightViewProj[3][i]);
  };
  const Vec4 rowX = row(0);
  const Vec4 rowY = row(1);
  for (size_t i = 0; i < _outline.size(); ++i) {
    const Vec2& a = _outline[i];
    const Vec2& b = _outline[(i + 1) % _outline.size()];
    low = glm::min(low, a);
    high = glm::max(high, a);
    // Inside lies to the left of a to b; clip x and y are affine in the world for the map's
    // orthographic projection.
    const float ex = -(b.y - a.y);
    const float ey = b.x - a.x;
    // From (-1,-1) to (1,-1), ex is 0 and ey is 2, so the plane is 2 * clip y + 2, which is 0 or
    // more where y >= -1.
    Vec4 plane = rowX * ex + rowY * ey;
    plane.w -= ex * a.x + ey * a.y;
    const float length = glm::length(Vec3(plane));
    if (length < 1e-12f) continue;
    // With a unit normal the plane yields world distances, which Meets compares with a radius.
    _planes.push_back(plane / length);
  }
  auto texel = [size](float clip) { return (clip + 1.0f) * 0.5f * static_cast<float>(size); };
  // The low edges round down and the high ones up, so partly covered texels count: 256.5 becomes
  // 256 at the low end and 257 at the high end.
  const int x0 = std::clamp(static_cast<int>(std::floor(texel(low.x))), 0, size);
  const int y0 = std::clamp(static_cast<int>(std::floor(texel(low.y))), 0, size);
  const int x1 = std::clamp(static_cast<int>(std::ceil(texel(high.x))), 0, size);
  const int y1 = std::clamp(static_cast<int>(std::ceil(texel(high.y))), 0, size);
  _texels = {x0, y0, x1 - x0, y1 - y0};
}

std::vector<ShadowRegion::Band> ShadowRegion::Bands(int count) const {
  std::vector<Band> bands;
  if (_outline.empty() || count < 1) return bands;
  const float size = static_cast<float>(_size);
  auto clipOf = [size](int texel) { return static_cast<float>(texel) * 2.0f / size - 1.0f; };
  const int rows = _texels[3];
  const int first = _texels[1];
  count = std::min(count, std::max(1, rows));
  for (int k = 0; k < count; ++k) {
    // Each band starts where the last one ends, so no row is lost or shared: 10 rows in 4 bands
    // split at 0, 2, 5, 7 and 10.
    const int r0 = first + rows * k / count;
    const int r1 = first + rows * (k + 1) / count;
    if (r1 <= r0) continue;
    const float y0 = clipOf(r0);
    const float y1 = clipOf(r1);
    // The outline's reach along x within the band's rows: its corners there and the points
    // where its sides cross the band's edges.
    float xLow = 2.0f;
    // Both limits start outside clip space and crossed over, so a band the outline never touches
    // is recognised below.
    float xHigh = -2.0f;
    for (size_t i = 0; i < _outline.size(); ++i) {
      const Vec2& a = _outline[i];
      const Vec2& b = _outline[(i + 1) % _outline.size()];
      if (a.y >= y0 && a.y <= y1) {
        xLow = std::min(xLow, a.x);
        xHigh = std::max(xHigh, a.x);
      }
      for (float y : {y0, y1}) {
        // Level sides are passed over, which avoids a division by 0; their ends already count as
        // corners.
        if ((a.y < y) != (b.y < y) && a.y != b.y) {
          const float x = a.x + (b.x - a.x) * ((y - a.y) / (b.y - a.y));
          xLow = std::min(xLow, x);
          xHigh = std::max(xHigh, x);
        }
      }
    }
    if (xLow > xHigh) continue;
    const int x0 = std::clamp(static_cast<int>(std::floor((xLow + 1.0f) * 0.5f * size)), _texels[0],
                              _texels[0] + _texels[2]);
    const int x1 = std::clamp(static_cast<int>(std::ceil((xHigh + 1.0f) * 0.5f * size)), _texels[0],
                              _texels[0] + _texels[2]);
    if (x1 <= x0) continue;
    Band band;
    band.texels = {x0, r0, x1 - x0, r1 - r0};
    // The rectangle is taken from the rounded texels, not from the outline, so both describe the
    // same area.
    band.low = Vec2(clipOf(x0), y0);
    band.high = Vec2(clipOf(x1), y1);
    bands.push_back(band);
  }
  return bands;
}

bool ShadowRegion::Meets(const Vec3& centre, float radius) const {
  if (_outline.empty()) return false;
  for (const Vec4& p : _planes) {
    // Only a sphere wholly beyond one side is turned away: distance -3 with radius 2 fails, -1
    // passes. Near a corner, one that just misses the outline may still pass, which costs a
    // needless draw but loses no shadow.
    if (glm::dot(Vec3(p), centre) + p.w < -radius) return false;
  }
  return true;
}

}  // namespace engine::render
