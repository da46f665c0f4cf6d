#pragma once

#include "engine/core/engine_system.h"
#include "engine/math/math.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace engine {

class Collider;
class Rigidbody;
struct RaycastHit;

/// The one physics world of the running engine: every running collider and rigid body of all
/// loaded scenes. The frame loop steps it once per fixed step (exactly one Bullet step per
/// call); trigger and contact events are collected during the step and delivered after it, and
/// the world is never changed from inside Bullet. Main thread only.
class PhysicsWorld : public EngineSystem {
 public:
  /// An empty world; physics::Install adds one to the engine.
  PhysicsWorld();
  /// Lets go of every collider and body still in it.
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  /// The world of the running engine, or nullptr when none was installed.
  static PhysicsWorld* Current();

  /// Syncs moved transforms, takes one step of fixedDeltaTime, writes poses back and delivers
  /// the step's events.
  void PhysicsStep(float fixedDeltaTime) override;

  /// Casts a ray; see Physics::Raycast.
  bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit,
               uint32_t layerMask, bool hitTriggers);

  /// The world's gravity (default 0, -9.81, 0).
  Vec3 Gravity() const { return _gravity; }
  /// Changes gravity for every body that uses it.
  void SetGravity(const Vec3& gravity);

  /// Number of rigid bodies in the world.
  size_t BodyCount() const;
  /// Number of colliders in the world (solid and triggers).
  size_t ColliderCount() const;

  /// Takes in a collider that started running (built before the next step or query).
  void AddCollider(Collider& collider);
  /// Lets go of a collider at once; its pairs end without leave events.
  void RemoveCollider(Collider& collider);
  /// Notes that a collider's shape or trigger flag changed.
  void ColliderChanged(Collider& collider);
  /// Takes in a body that started running.
  void AddBody(Rigidbody& body);
  /// Lets go of a body at once; its colliders become static or join a body further up.
  void RemoveBody(Rigidbody& body);
  /// Applies a body's changed settings (at once, or before the next step for a kinematic switch).
  void BodyChanged(Rigidbody& body);

  /// The Bullet side, private to the physics sources.
  struct Impl;

 private:
  std::unique_ptr<Impl> _impl;
  Vec3 _gravity{0.0f, -9.81f, 0.0f};
};

}  // namespace engine
