/*
 * Forwards the static physics calls to the current PhysicsWorld and sets that world up in an
 * engine. Each raycast or gravity call looks the world up afresh, so no pointer is kept between
 * calls. Install creates the world and hands it the bodies and colliders that already run.
 */
#include "engine/physics/physics.h"

#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/data/component_registry.h"
#include "engine/physics/collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {
PhysicsWorld* WorldForQuery() {
  PhysicsWorld* world = PhysicsWorld::Current();
  if (world == nullptr) {
    // Set once per process and shared by raycasts and SetGravity, so a query repeated every frame
    // logs a single error.
    static bool reported = false;
    if (!reported) {
      reported = true;
      Log::Error("[physics] a physics query ran without a physics world");
    }
  }
  return world;
}
}  // namespace

bool Physics::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit,
                      uint32_t layerMask, bool hitTriggers) {
  PhysicsWorld* world = WorldForQuery();
  // Without a world this short-circuits to a miss and leaves hit untouched.
  return world != nullptr &&
         world->Raycast(origin, direction, maxDistance, hit, layerMask, hitTriggers);
}

bool Physics::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                      uint32_t layerMask, bool hitTriggers) {
  RaycastHit hit;
  return Raycast(origin, direction, maxDistance, hit, layerMask, hitTriggers);
}

Vec3 Physics::Gravity() {
  PhysicsWorld* world = PhysicsWorld::Current();
  // Reading gravity early is no error: the fallback equals the value a new world starts with, and
  // nothing is logged.
  return world ? world->Gravity() : Vec3(0.0f, -9.81f, 0.0f);
}

void Physics::SetGravity(const Vec3& gravity) {
  // Without a world the new value is dropped, not kept for a later one.
  if (PhysicsWorld* world = WorldForQuery()) world->SetGravity(gravity);
}

namespace physics {

PhysicsWorld& Install(Engine& engine) {
  // Returning early also keeps running bodies and colliders from being added twice.
  if (PhysicsWorld* existing = engine.GetSystem<PhysicsWorld>()) return *existing;
  auto* world = static_cast<PhysicsWorld*>(engine.AddSystem(std::make_unique<PhysicsWorld>()));
  // Bodies first, so that colliders already running find them.
  for (Rigidbody* body : engine.FindObjectsOfType<Rigidbody>()) world->AddBody(*body);
  for (Collider* collider : engine.FindObjectsOfType<Collider>()) world->AddCollider(*collider);
  return *world;
}

void RegisterPhysicsComponents() {
  data::RegisterComponent<Rigidbody>("Rigidbody");
  data::RegisterComponent<BoxCollider>("BoxCollider");
  data::RegisterComponent<SphereCollider>("SphereCollider");
  data::RegisterComponent<CapsuleCollider>("CapsuleCollider");
  data::RegisterComponent<MeshCollider>("MeshCollider");
}

}  // namespace physics
}  // namespace engine
