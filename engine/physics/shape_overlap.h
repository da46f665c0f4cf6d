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

}  // namespace engine::physics::detail
