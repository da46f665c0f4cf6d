/*
 * Answers raycasts against the synced world. Raycast first brings poses and bounds up to date,
 * shortens the ray to what the world can contain and hands it to the broadphase, which offers
 * QuickRay the objects along it. QuickRay works out the hit itself or leaves the object to Bullet;
 * either way the result goes through RayCallback, which filters by layer and trigger and keeps the
 * nearest hit.
 */
#include "engine/physics/physics.h"
#include "engine/physics/physics_entries.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/shape_overlap.h"

#include <algorithm>
#include <cmath>

namespace engine {

using physics::detail::ColliderEntry;
using physics::detail::FromBt;
using physics::detail::ObjectInfo;
using physics::detail::ToBt;

// ---------------------------------------------------------------------------------------------
// Raycast

namespace {

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
  RayCallback(const btVector3& from, const btVector3& to, uint32_t mask, bool triggers)
      : ClosestRayResultCallback(from, to), layerMask(mask), hitTriggers(triggers) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    auto* info = object ? static_cast<ObjectInfo*>(object->getUserPointer()) : nullptr;
    if (info == nullptr) return false;
    if (info->collider != nullptr) {
      if (info->trigger && !hitTriggers) return false;
      // Bit n of the mask admits layer n: a mask of 4 (binary 100) lets only layer 2 through. The
      // layer must lie between 0 and 31, or the shift is undefined.
      return (layerMask >> info->layer) & 1u;
    }
    // Without a collider in its info the object is a body, whose parts addSingleResult judges
    // later.
    return true;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorld) override {
    int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
    ColliderEntry* entry = physics::detail::ColliderOf(result.m_collisionObject, child);
    // Parts of a body are filtered one by one: they may sit on other layers than the body.
    if (entry == nullptr || !((layerMask >> entry->layer) & 1u)) return m_closestHitFraction;
    // Only an accepted part gets this far and shortens the ray. A rejected one returned the old
    // fraction, so it does not hide what lies behind it.
    btScalar fraction = ClosestRayResultCallback::addSingleResult(result, normalInWorld);
    hit = entry;
    return fraction;
  }

  uint32_t layerMask;
  bool hitTriggers;
  ColliderEntry* hit = nullptr;
};

// Walks the objects along a ray in the broadphase, as Bullet's own ray test does, but meets
// boxes and spheres in closed form; Bullet's convex ray cast (an iterative search, most of the
// cost of a raycast) runs only for other shapes and for rays that graze a shape.
struct QuickRay : btBroadphaseRayCallback {
  // The ends must differ, as the direction is divided by its length. For a ray from the origin to
  // (0, 0, -10) the inverse is (large, large, -1), the signs are 0, 0, 1 and m_lambda_max is 10;
  // the large value stands in for a division by zero.
  QuickRay(btCollisionWorld& world, const btVector3& from, const btVector3& to, RayCallback& result)
      : world(world), from(from), to(to), result(result) {
    btVector3 direction = (to - from).normalized();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = direction[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / direction[i];
    }
    m_signs[0] = m_rayDirectionInverse[0] < 0;
    m_signs[1] = m_rayDirectionInverse[1] < 0;
    m_signs[2] = m_rayDirectionInverse[2] < 0;
    m_lambda_max = direction.dot(to - from);
  }

  bool process(const btBroadphaseProxy* proxy) override {
    if (result.m_closestHitFraction == 0) return false;
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (!result.needsCollision(object->getBroadphaseHandle())) return true;
    const btCollisionShape* shape = object->getCollisionShape();
    const btTransform& pose = object->getWorldTransform();
    struct Found {
      int child;
      physics::detail::RayOverlap ray;
    };
    Found found[8];
    int count = 0;
    bool unsure = false;
    if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
      const auto* compound = static_cast<const btCompoundShape*>(shape);
      // The array has eight slots, so a compound with more children goes to Bullet as a whole.
      if (compound->getNumChildShapes() > 8) unsure = true;
      for (int i = 0; i < compound->getNumChildShapes() && !unsure; ++i) {
        auto ray = physics::detail::RayShape(from, to, *compound->getChildShape(i),
                                             pose * compound->getChildTransform(i));
        unsure = ray.hit == physics::detail::Overlap::Unsure;
        if (ray.hit == physics::detail::Overlap::Yes) found[count++] = {i, ray};
      }
    } else {
      auto ray = physics::detail::RayShape(from, to, *shape, pose);
      unsure = ray.hit == physics::detail::Overlap::Unsure;
      if (ray.hit == physics::detail::Overlap::Yes) found[count++] = {-1, ray};
    }
    if (unsure) {
      // One unsure child sends the whole object here. The hits already found are dropped, as
      // Bullet tests every child again.
      world.rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                          btTransform(btQuaternion::getIdentity(), to), object, shape, pose,
                          result);
      return true;
    }
    for (int i = 0; i < count; ++i) {
      // Children come in index order, not by distance: fractions 0.5, 0.3, 0.4 report the first
      // two and skip the third. The negated test also skips a NaN.
      if (!(found[i].ray.fraction < result.m_closestHitFraction)) continue;
      btCollisionWorld::LocalShapeInfo info;
      info.m_shapePart = -1;
      // The child index travels in the triangle index, where addSingleResult reads it back; a
      // plain shape passes no info and counts as child -1.
      info.m_triangleIndex = found[i].child;
      btCollisionWorld::LocalRayResult local(object, found[i].child >= 0 ? &info : nullptr,
                                             found[i].ray.normal, found[i].ray.fraction);
      result.addSingleResult(local, true);
    }
    return true;
  }

  btCollisionWorld& world;
  btVector3 from;
  btVector3 to;
  RayCallback& result;
};

}  // namespace

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                           RaycastHit& hit, uint32_t layerMask, bool hitTriggers) {
  Impl& impl = *_impl;
  float length = glm::length(direction);
  // Written as negated comparisons so that a NaN is refused along with zero and negative values.
  // An infinite maxDistance is allowed.
  if (!(length > 0.0f) || !std::isfinite(length) || !(maxDistance > 0.0f)) return false;
  impl.Flush();
  if (impl.aabbsStale) {
    impl.world.updateAabbs();
    impl.PlaceTriggersOnBodies();
    impl.aabbsStale = false;
  }
  Vec3 unit = direction / length;
  // An endless ray stops just past the farthest corner of everything in the world, which keeps
  // Bullet's float arithmetic well away from huge numbers.
  btVector3 lo, hi;
  impl.broadphase.getBroadphaseAabb(lo, hi);
  float reach = 0.0f;
  for (int corner = 0; corner < 8; ++corner) {
    // The three bits of corner choose low or high per axis: corner 5 (binary 101) is high x, low
    // y, high z.
    Vec3 c((corner & 1) ? hi.x() : lo.x(), (corner & 2) ? hi.y() : lo.y(),
           (corner & 4) ? hi.z() : lo.z());
    reach = std::max(reach, glm::length(c - origin));
  }
  // With a reach of 40, an infinite maxDistance becomes 41, while a maxDistance of 10 stays 10.
  float distance = std::min(maxDistance, reach + 1.0f);
  btVector3 from = ToBt(origin);
  btVector3 to = ToBt(origin + unit * distance);
  RayCallback callback(from, to, layerMask, hitTriggers);
  QuickRay walk(impl.world, from, to, callback);
  impl.broadphase.rayTest(from, to, walk);
  if (!callback.hasHit() || callback.hit == nullptr) return false;
  hit.collider = callback.hit->collider;
  hit.rigidbody = callback.hit->body ? callback.hit->body->rigidbody : nullptr;
  hit.point = FromBt(callback.m_hitPointWorld);
  Vec3 normal = math::Normalized(FromBt(callback.m_hitNormalWorld));
  // The normal is turned to face against the ray, whichever side of the surface was hit.
  hit.normal = glm::dot(normal, unit) > 0.0f ? -normal : normal;
  // The fraction is a share of the shortened ray: 0.25 of 41 gives 10.25 world units, whatever the
  // length of direction.
  hit.distance = callback.m_closestHitFraction * distance;
  return true;
}

}  // namespace engine
