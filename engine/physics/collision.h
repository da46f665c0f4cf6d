#pragma once

#include "engine/core/object.h"
#include "engine/math/math.h"

#include <vector>

namespace engine {

class Collider;
class Rigidbody;
class SceneObject;

/// One point where two colliders touch, seen from the receiving object.
struct ContactPoint {
  /// World position of the point.
  Vec3 point{0.0f};
  /// Unit world direction from the other collider toward the receiving one.
  Vec3 normal{0.0f};
  /// Distance between the surfaces: zero or negative while they touch.
  float separation = 0.0f;
};

/// A contact that began in the last physics step, as handed to OnCollisionEnter. Everything is
/// seen from the receiving object: collider and rigidbody are the other party's.
struct Collision {
  /// The other collider.
  Ref<Collider> collider;
  /// The other collider's rigid body; none when it is static.
  Ref<Rigidbody> rigidbody;
  /// The other collider's scene object.
  Ref<SceneObject> sceneObject;
  /// The points that touch (at least one).
  std::vector<ContactPoint> contacts;
  /// Average contact normal, from the other collider toward the receiving one.
  Vec3 normal{0.0f};
  /// Velocity of the receiving body minus the velocity of the other, as they met (before the
  /// step's solver pushed them apart).
  Vec3 relativeVelocity{0.0f};
};

}  // namespace engine
