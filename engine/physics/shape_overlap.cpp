#include "engine/physics/shape_overlap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace engine::physics::detail {
namespace {

// Bullet's GJK stops once the squared distance changes by less than a millionth of itself, so its
// distance may be off by about a millionth of the sizes involved; a pair this near touching (one
// part in ten thousand of its size, at least 0.1 mm) is left to Bullet itself.
btScalar Band(btScalar size) { return btScalar(1e-4) * (btScalar(1) + size); }

Overlap SphereSphere(const btSphereShape& a, const btTransform& poseA, const btSphereShape& b,
                     const btTransform& poseB) {
  // The same arithmetic as Bullet's sphere-sphere algorithm, so the answer is Bullet's to the bit.
  btVector3 diff = poseA.getOrigin() - poseB.getOrigin();
  btScalar length = diff.length();
  return length > a.getRadius() + b.getRadius() ? Overlap::No : Overlap::Yes;
}

Overlap SphereBox(const btSphereShape& sphere, const btTransform& spherePose, const btBoxShape& box,
                  const btTransform& boxPose) {
  // GJK sees the box as its core (the half extents less the margin) grown by the margin, and the
  // sphere as its centre grown by the radius: they touch when the centre is within radius plus
  // margin of the core.
  const btVector3 local = boxPose.invXform(spherePose.getOrigin());
  const btVector3 core = box.getHalfExtentsWithoutMargin();
  btVector3 nearest(std::clamp(local.x(), -core.x(), core.x()),
                    std::clamp(local.y(), -core.y(), core.y()),
                    std::clamp(local.z(), -core.z(), core.z()));
  const btScalar distance = (local - nearest).length();
  const btScalar reach = sphere.getRadius() + box.getMargin();
  const btScalar band = Band(reach + core.maxAxis() + local.length());
  if (distance < reach - band) return Overlap::Yes;
  if (distance > reach + band) return Overlap::No;
  return Overlap::Unsure;
}

enum class Boxes { Separated, Overlapping, Unclear };

// The separating-axis test of two boxes of half extents ea and eb, with b's axes in a's frame
// (rotation r) and b's centre at t in a's frame. Every axis is measured at unit length; an axis
// whose gap or overlap is within the band (plus what rounding could add) decides nothing.
Boxes ClassifyBoxes(const btVector3& ea, const btVector3& eb, const btMatrix3x3& r,
                    const btVector3& t, btScalar band) {
  btScalar abs[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) abs[i][j] = std::abs(r[i][j]);
  }
  bool allOverlap = true;
  auto axis = [&](btScalar centre, btScalar ra, btScalar rb, btScalar length) {
    const btScalar rounding = btScalar(8) * FLT_EPSILON * (centre + ra + rb) / length;
    const btScalar gap = (centre - ra - rb) / length;
    if (gap > band + rounding) return true;
    if (!(gap < -band - rounding)) allOverlap = false;
    return false;
  };
  for (int i = 0; i < 3; ++i) {
    btScalar rb = eb[0] * abs[i][0] + eb[1] * abs[i][1] + eb[2] * abs[i][2];
    if (axis(std::abs(t[i]), ea[i], rb, 1)) return Boxes::Separated;
  }
  for (int j = 0; j < 3; ++j) {
    btScalar ra = ea[0] * abs[0][j] + ea[1] * abs[1][j] + ea[2] * abs[2][j];
    btScalar centre = std::abs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]);
    if (axis(centre, ra, eb[j], 1)) return Boxes::Separated;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3;
    const int i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3;
      const int j2 = (j + 2) % 3;
      // Edges this close to parallel give no axis of their own: the face axes above already
      // measure the same gap to well within the band.
      const btScalar length = std::sqrt(std::max(btScalar(0), btScalar(1) - r[i][j] * r[i][j]));
      if (length < btScalar(1e-6)) continue;
      btScalar ra = ea[i1] * abs[i2][j] + ea[i2] * abs[i1][j];
      btScalar rb = eb[j1] * abs[i][j2] + eb[j2] * abs[i][j1];
      btScalar centre = std::abs(t[i2] * r[i1][j] - t[i1] * r[i2][j]);
      if (axis(centre, ra, rb, length)) return Boxes::Separated;
    }
  }
  return allOverlap ? Boxes::Overlapping : Boxes::Unclear;
}

Overlap BoxBox(const btBoxShape& a, const btTransform& poseA, const btBoxShape& b,
               const btTransform& poseB) {
  const btMatrix3x3& ra = poseA.getBasis();
  const btMatrix3x3 r = ra.transposeTimes(poseB.getBasis());
  const btVector3 t = ra.transpose() * (poseB.getOrigin() - poseA.getOrigin());
  const btVector3 coreA = a.getHalfExtentsWithoutMargin();
  const btVector3 coreB = b.getHalfExtentsWithoutMargin();
  const btVector3 fullA = a.getHalfExtentsWithMargin();
  const btVector3 fullB = b.getHalfExtentsWithMargin();
  const btScalar band = Band(fullA.length() + fullB.length() + t.length());
  // The rounded boxes lie inside the sharp boxes of the full half extents and hold the cores.
  if (ClassifyBoxes(fullA, fullB, r, t, band) == Boxes::Separated) return Overlap::No;
  if (ClassifyBoxes(coreA, coreB, r, t, band) == Boxes::Overlapping) return Overlap::Yes;
  return Overlap::Unsure;
}

// Bullet's subsimplex ray cast stops once within 0.01 of the shape (a squared distance of 1e-4),
// so its answer may be off by that much; rays nearer than twice that to deciding otherwise go to
// Bullet itself.
constexpr btScalar kRayBand = btScalar(0.02);

// Entry and exit of the ray f + t d through the slabs |x| <= e, or false when it misses them.
bool Slabs(const btVector3& f, const btVector3& d, const btVector3& e, btScalar& enter,
           btScalar& exit, int& axis) {
  enter = -BT_LARGE_FLOAT;
  exit = BT_LARGE_FLOAT;
  axis = -1;
  for (int i = 0; i < 3; ++i) {
    if (std::abs(d[i]) < btScalar(1e-12)) {
      if (std::abs(f[i]) > e[i]) return false;
      continue;
    }
    btScalar t0 = (-e[i] - f[i]) / d[i];
    btScalar t1 = (e[i] - f[i]) / d[i];
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > enter) {
      enter = t0;
      axis = i;
    }
    exit = std::min(exit, t1);
    if (enter > exit) return false;
  }
  return true;
}

RayOverlap RayBox(const btVector3& from, const btVector3& to, const btBoxShape& box,
                  const btTransform& pose) {
  RayOverlap result;
  const btVector3 f = pose.invXform(from);
  const btVector3 d = (to - from) * pose.getBasis();
  const btScalar length = d.length();
  if (!(length > kRayBand)) return result;
  // Per unit of the ray's fraction, the band is this much.
  const btScalar band = kRayBand / length;
  const btVector3 full = box.getHalfExtentsWithMargin();
  const btVector3 grown = full + btVector3(kRayBand, kRayBand, kRayBand);
  btScalar enter = 0;
  btScalar exit = 0;
  int axis = 0;
  // Missing the box grown by the band, or reaching it only before the start or past the end, is
  // a sure miss.
  if (!Slabs(f, d, grown, enter, exit, axis) || exit < 0 || enter > 1) {
    result.hit = Overlap::No;
    return result;
  }
  const btVector3 shrunk = full - btVector3(kRayBand, kRayBand, kRayBand);
  if (shrunk.minAxis() <= 0) return result;
  if (!Slabs(f, d, full, enter, exit, axis) || axis < 0) return result;
  // A sure hit: from well outside, through the face well away from its edges, and well before
  // the end.
  if (enter < band || enter > 1 - band) return result;
  const btVector3 at = f + d * enter;
  for (int i = 0; i < 3; ++i) {
    if (i != axis && std::abs(at[i]) > shrunk[i]) return result;
  }
  btVector3 normal(0, 0, 0);
  normal[axis] = d[axis] > 0 ? btScalar(-1) : btScalar(1);
  result.hit = Overlap::Yes;
  result.fraction = enter;
  result.normal = pose.getBasis() * normal;
  return result;
}

RayOverlap RaySphere(const btVector3& from, const btVector3& to, const btSphereShape& sphere,
                     const btTransform& pose) {
  RayOverlap result;
  const btVector3 d = to - from;
  const btScalar length = d.length();
  if (!(length > kRayBand)) return result;
  const btVector3 unit = d / length;
  const btVector3 toCentre = pose.getOrigin() - from;
  const btScalar along = toCentre.dot(unit);
  const btScalar offAxis2 = std::max(btScalar(0), toCentre.length2() - along * along);
  const btScalar radius = sphere.getRadius();
  const btScalar offAxis = std::sqrt(offAxis2);
  const btScalar grown = radius + kRayBand;
  if (offAxis > grown) {
    result.hit = Overlap::No;
    return result;
  }
  const btScalar halfChord = std::sqrt(std::max(btScalar(0), grown * grown - offAxis2));
  if (along + halfChord < 0 || along - halfChord > length) {
    result.hit = Overlap::No;
    return result;
  }
  if (offAxis > radius - kRayBand) return result;
  const btScalar enter = along - std::sqrt(radius * radius - offAxis2);
  if (enter < kRayBand || enter > length - kRayBand) return result;
  result.hit = Overlap::Yes;
  result.fraction = enter / length;
  result.normal = (from + unit * enter - pose.getOrigin()) / radius;
  return result;
}

}  // namespace

RayOverlap RayShape(const btVector3& from, const btVector3& to, const btCollisionShape& shape,
                    const btTransform& pose) {
  if (shape.getShapeType() == BOX_SHAPE_PROXYTYPE) {
    return RayBox(from, to, static_cast<const btBoxShape&>(shape), pose);
  }
  if (shape.getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
    return RaySphere(from, to, static_cast<const btSphereShape&>(shape), pose);
  }
  return {};
}

Overlap ShapeOverlap(const btCollisionShape& a, const btTransform& poseA, const btCollisionShape& b,
                     const btTransform& poseB) {
  const int typeA = a.getShapeType();
  const int typeB = b.getShapeType();
  if (typeA == SPHERE_SHAPE_PROXYTYPE && typeB == SPHERE_SHAPE_PROXYTYPE) {
    return SphereSphere(static_cast<const btSphereShape&>(a), poseA,
                        static_cast<const btSphereShape&>(b), poseB);
  }
  if (typeA == SPHERE_SHAPE_PROXYTYPE && typeB == BOX_SHAPE_PROXYTYPE) {
    return SphereBox(static_cast<const btSphereShape&>(a), poseA, static_cast<const btBoxShape&>(b),
                     poseB);
  }
  if (typeA == BOX_SHAPE_PROXYTYPE && typeB == SPHERE_SHAPE_PROXYTYPE) {
    return SphereBox(static_cast<const btSphereShape&>(b), poseB, static_cast<const btBoxShape&>(a),
                     poseA);
  }
  if (typeA == BOX_SHAPE_PROXYTYPE && typeB == BOX_SHAPE_PROXYTYPE) {
    return BoxBox(static_cast<const btBoxShape&>(a), poseA, static_cast<const btBoxShape&>(b),
                  poseB);
  }
  return Overlap::Unsure;
}

}  // namespace engine::physics::detail
