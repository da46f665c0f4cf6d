#pragma once

// A closed-form answer to "do these two shapes touch?" for the spheres and boxes that triggers
// meet most. Only the physics sources include this header.

#include <btBulletCollisionCommon.h>

namespace engine::physics::detail {

/// What the closed-form test could tell about two shapes.
enum class Overlap { No, Yes, Unsure };

/// Whether shape a at poseA and shape b at poseB touch, as Bullet's closest-point query between
/// them would say (a point at distance 0 or less): sphere and sphere exactly as Bullet computes
/// it, sphere and box or box and box on the same rounded shapes (core plus collision margin) that
/// Bullet's GJK sees. Unsure for any other pair of shapes, and where the shapes are so near
/// touching that the tolerance of Bullet's iterative test could decide either way; the caller
/// asks Bullet then.
Overlap ShapeOverlap(const btCollisionShape& a, const btTransform& poseA, const btCollisionShape& b,
                     const btTransform& poseB);

/// Where a ray from `from` to `to` first meets a sphere or box shape at pose, worked out in closed
/// form on the shape Bullet's ray test sees (a box with its margin, a sphere of its radius).
struct RayOverlap {
  Overlap hit = Overlap::Unsure;
  /// Of the way from `from` to `to`, where the ray enters the shape (when hit is Yes).
  btScalar fraction = 0;
  /// The shape's outward normal there, in the world.
  btVector3 normal{0, 0, 0};
};
/// Bullet's convex ray cast stops within about a centimetre of the surface, so a ray that passes
/// that near an edge or a corner, starts that near or inside the shape, or ends that near it, is
/// Unsure and left to Bullet; so is every other shape.
RayOverlap RayShape(const btVector3& from, const btVector3& to, const btCollisionShape& shape,
                    const btTransform& pose);

}  // namespace engine::physics::detail
