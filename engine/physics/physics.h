#pragma once

#include "engine/core/object.h"
#include "engine/math/math.h"

#include <cstdint>
#include <limits>

namespace engine {

class Collider;
class Engine;
class PhysicsWorld;
class Rigidbody;

/// What a raycast hit.
struct RaycastHit {
  /// The collider hit.
  Ref<Collider> collider;
  /// Its rigid body, or none for a static collider.
  Ref<Rigidbody> rigidbody;
  /// World point of the hit.
  Vec3 point{0.0f};
  /// Unit surface normal at the hit, facing the ray.
  Vec3 normal{0.0f};
  /// Distance from the ray's origin to the point.
  float distance = 0.0f;
};

/// Queries of the physics world of the running engine.
class Physics {
 public:
  /// Every layer.
  static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
  /// A ray length without end.
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  /// Casts a ray from origin along direction (need not be unit length) up to maxDistance
  /// (infinity allowed) against colliders on the layers of layerMask; triggers are skipped unless
  /// hitTriggers. Fills hit with the nearest and returns true, or returns false. Moved transforms
  /// are synced first, so the ray sees the scene as it is now.
  static bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit,
                      uint32_t layerMask = kAllLayers, bool hitTriggers = false);
  /// Raycast without the hit record.
  static bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
                      uint32_t layerMask = kAllLayers, bool hitTriggers = false);
  /// The world's gravity.
  static Vec3 Gravity();
  /// Changes the world's gravity.
  static void SetGravity(const Vec3& gravity);
};

namespace physics {
/// Adds the physics world to engine (once; a second call returns the first world) and takes
/// in the colliders and bodies that already run.
PhysicsWorld& Install(Engine& engine);
/// Registers Rigidbody, BoxCollider, SphereCollider, CapsuleCollider and MeshCollider for scene
/// files.
void RegisterPhysicsComponents();
}  // namespace physics

}  // namespace engine
