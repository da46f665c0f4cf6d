/*
 * Plane geometry for level shapes: builds convex polygons and measures how far points and other
 * polygons are from them. The tests rely on corners running counter-clockwise, as ConvexHull
 * returns them, and on UpdateBounds having run after the last change to the corners, because
 * Contains rejects by the box first and both distances start with Contains.
 */
#include "autopilot/footprint.h"

#include <algorithm>
#include <limits>

namespace autopilot {

using engine::Vec2;

namespace {

// Positive when b lies left of the line from o to a, negative to its right, 0 on it: o (0,0), a
// (1,0), b (0,1) gives 1.
float Cross(const Vec2& o, const Vec2& a, const Vec2& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Clamping t keeps the nearest point on the segment; a zero-length segment uses a, avoiding a
// division by zero.
float SegmentDistance(const Vec2& p, const Vec2& a, const Vec2& b) {
  Vec2 ab = b - a;
  float len2 = glm::dot(ab, ab);
  float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  return glm::length(p - (a + ab * t));
}

}  // namespace

std::vector<Vec2> ConvexHull(std::vector<Vec2> points) {
  if (points.size() < 3) return points;
  std::sort(points.begin(), points.end(),
            [](const Vec2& a, const Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<Vec2> hull(points.size() * 2);
  size_t k = 0;
  for (const Vec2& p : points) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0.0f) --k;
    hull[k++] = p;
  }
  // The way back starts at the last point but one, and lower stops it from popping the finished
  // lower chain.
  for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0f) --k;
    hull[k++] = points[i];
  }
  // The first point was pushed again at the end, so it is dropped. Points all on one line shrink
  // to their two ends.
  hull.resize(k > 1 ? k - 1 : k);
  return hull;
}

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
    // Catches a polygon wholly inside the other, where no edges cross.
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
      // Opposite signs on both edges mean a true crossing; mere touching gives 0 through the
      // distances below.
      if (((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0))) return 0.0f;
      best = std::min({best, SegmentDistance(a, c, d), SegmentDistance(b, c, d),
                       SegmentDistance(c, a, b), SegmentDistance(d, a, b)});
    }
  }
  return best;
}

}  // namespace autopilot
