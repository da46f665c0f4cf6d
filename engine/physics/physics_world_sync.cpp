/*
 * Keeps Bullet's objects and the engine's transforms in step, in both directions. Flush lets
 * CheckTransforms apply plain moves at once and turn larger changes into dirty flags, then relinks
 * colliders, rebuilds bodies and rebuilds standalone objects, in that order. ApplyMoves hands
 * requested moves to Bullet, WriteBack copies body poses to the transforms, and
 * PlaceTriggersOnBodies takes riding triggers along. Chain hashes tell whether a transform changed
 * at all, and the last written pose tells a body's own motion from a move made elsewhere.
 */
#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/physics_entries.h"
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

namespace engine {

using physics::detail::BodyEntry;
using physics::detail::BuildShape;
using physics::detail::ColliderEntry;
using physics::detail::FromBt;
using physics::detail::ObjectInfo;
using physics::detail::PoseToBt;
using physics::detail::ToBt;

namespace {

// Bodies slower than this (units and radians per second) may fall asleep; Bullet's own defaults
// (0.8 and 1.0) would put a slowly rolling body to sleep in mid-motion.
constexpr float kSleepLinear = 0.1f;
constexpr float kSleepAngular = 0.1f;
constexpr float kFriction = 0.6f;
constexpr float kMinimumMass = 1e-6f;

// The sign is dropped, so going from a scale of 2 to -2 does not count as a change that needs a
// new shape.
Vec3 AbsScale(const Transform& t) { return glm::abs(t.LossyScale()); }

bool FinitePose(const Vec3& p, const Quat& q) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(q.x) &&
         std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Compares exactly, without tolerance. q and -q are the same rotation, so a mere change of sign is
// not a move.
bool SamePose(const Vec3& p0, const Quat& q0, const Vec3& p1, const Quat& q1) {
  return p0 == p1 && (q0 == q1 || q0 == -q1);
}

// Pose of a collider's shape in the world: its transform's pose moved by the scaled centre.
btTransform ShapeWorldPose(const Collider& collider) {
  const Transform& t = collider.GetTransform();
  return PoseToBt(t.TransformPoint(collider.Center()), t.Rotation());
}

// Drag as Bullet's damping: Bullet keeps (1 - d)^dt of the velocity per step, the engine's drag
// keeps 1 / (1 + drag * dt).
float DampingFor(float drag, float dt) {
  if (drag <= 0.0f || dt <= 0.0f) return 0.0f;
  // With drag 1 and dt 0.02, kept is 1 / 1.02, about 0.980; its 50th power is about 0.372, so the
  // damping is about 0.628. The result fits only the dt it was computed for.
  float kept = 1.0f / (1.0f + drag * dt);
  return std::clamp(1.0f - std::pow(kept, 1.0f / dt), 0.0f, 1.0f);
}

}  // namespace

namespace physics::detail {

// Covers t and its ancestors up to, but not including, stop. With the body's transform as stop, a
// move of the body leaves its members' hashes alone. The address is mixed in besides the version
// so that a new parent with an equal version still changes the hash. If t is stop itself the chain
// is empty and the hash constant; if stop is not above t, the walk runs to the root.
uint64_t ChainHash(const Transform* t, const Transform* stop) {
  uint64_t hash = 1469598103934665603ull;
  for (; t != nullptr && t != stop; t = t->Parent()) {
    hash = (hash ^ t->Version()) * 1099511628211ull;
    hash = (hash ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(t))) * 1099511628211ull;
  }
  return hash;
}

}  // namespace physics::detail

// ---------------------------------------------------------------------------------------------
// Sync

void PhysicsWorld::Impl::ForgetPairs(Handle collider) {
  // The pairs that stay keep their order.
  auto drop = [&](std::vector<physics::detail::ColliderPair>& pairs) {
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                               [&](const auto& pair) { return pair.Has(collider); }),
                pairs.end());
  };
  drop(triggerPairs);
  drop(contactPairs);
}

// Wakes whatever has a contact manifold with the object; otherwise a sleeping body could stay
// hanging where its support was. Call it before the object leaves the world, as Bullet drops its
// manifolds on removal.
void PhysicsWorld::Impl::WakeTouching(const btCollisionObject& object) {
  for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
    btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
    const btCollisionObject* other = nullptr;
    if (manifold->getBody0() == &object) other = manifold->getBody1();
    if (manifold->getBody1() == &object) other = manifold->getBody0();
    if (other != nullptr) const_cast<btCollisionObject*>(other)->activate(true);
  }
}

void PhysicsWorld::Impl::AddStandalone(ColliderEntry& entry) {
  if (entry.inWorld || entry.object == nullptr || entry.shape == nullptr) return;
  world.addCollisionObject(entry.object.get(), btBroadphaseProxy::DefaultFilter,
                           btBroadphaseProxy::AllFilter);
  entry.inWorld = true;
  // Must follow the setting of inWorld, without which PlaceTriggerLeaf does nothing.
  PlaceTriggerLeaf(entry);
}

void PhysicsWorld::Impl::RemoveStandalone(ColliderEntry& entry) {
  DropTriggerLeaf(entry);
  if (!entry.inWorld) return;
  WakeTouching(*entry.object);
  world.removeCollisionObject(entry.object.get());
  entry.inWorld = false;
}

void PhysicsWorld::Impl::AddBodyToWorld(BodyEntry& body) {
  if (body.inWorld) return;
  world.addRigidBody(body.body.get(), btBroadphaseProxy::DefaultFilter,
                     btBroadphaseProxy::AllFilter);
  body.inWorld = true;
  // Adding a body overwrites its gravity with the world's.
  ApplySettings(body);
}

void PhysicsWorld::Impl::RemoveBodyFromWorld(BodyEntry& body) {
  if (!body.inWorld) return;
  WakeTouching(*body.body);
  world.removeRigidBody(body.body.get());
  body.inWorld = false;
}

// Picks the list by entry.info.trigger, so it must run while info still says what the entry was
// when it was linked; Relink therefore calls it before it resets info.
void PhysicsWorld::Impl::Detach(ColliderEntry& entry) {
  BodyEntry* body = entry.body;
  if (body == nullptr) return;
  auto& list = entry.info.trigger ? body->triggers : body->solids;
  list.erase(std::remove(list.begin(), list.end(), &entry), list.end());
  // The slot is blanked, not erased: slot i stands for child i of the body's current compound, and
  // erasing would shift the ones after it.
  std::replace(body->childOrder.begin(), body->childOrder.end(), &entry,
               static_cast<ColliderEntry*>(nullptr));
  if (!entry.info.trigger) {
    // The body's shape may still point at this one until it is rebuilt.
    if (entry.shape) body->retired.push_back(std::move(entry.shape));
    if (entry.triangles) body->retiredTriangles.push_back(std::move(entry.triangles));
    body->dirty = true;
    structureDirty = true;
  }
  entry.body = nullptr;
}

// Links the collider to the nearest rigidbody entry, searching from its own transform upwards, or
// to none. It only updates lists and flags; the shapes are built later in the same Flush, by
// RebuildBody for solids on a body and by RebuildStandalone for the rest.
void PhysicsWorld::Impl::Relink(ColliderEntry& entry) {
  Collider& collider = *entry.collider;
  BodyEntry* found = nullptr;
  for (const Transform* t = &collider.GetTransform(); t && !found; t = t->Parent()) {
    if (Rigidbody* rb = t->GetSceneObject().GetComponent<Rigidbody>()) found = rb->_entry;
  }
  Detach(entry);
  RemoveStandalone(entry);
  if (entry.info.trigger) ForgetTrigger(entry);
  // Also clears info.collider, which RebuildStandalone sets again for an entry that has an object
  // of its own.
  entry.info = ObjectInfo{};
  entry.info.trigger = collider.IsTrigger();
  if (entry.info.trigger) triggers.push_back(&entry);
  entry.layer = collider.GetSceneObject().Layer();
  entry.info.layer = entry.layer;
  entry.body = found;
  entry.shapeDirty = true;
  entry.linkDirty = false;
  Stamp(entry);
  if (found != nullptr) {
    (entry.info.trigger ? found->triggers : found->solids).push_back(&entry);
    if (!entry.info.trigger) found->dirty = true;
  }
}

// Builds the object of a collider without a body, or of a trigger, ridden or not. The old object
// leaves the world first, because the new shape replaces the one it points at.
void PhysicsWorld::Impl::RebuildStandalone(ColliderEntry& entry) {
  RemoveStandalone(entry);
  Collider& collider = *entry.collider;
  const Transform& t = collider.GetTransform();
  entry.builtScale = AbsScale(t);
  entry.shape = BuildShape(entry, entry.builtScale, false);
  entry.shapeDirty = false;
  Stamp(entry);
  // The entry stays out of the world. For a collider without a body, CheckTransforms sets
  // shapeDirty again once its chain changes, and the build is tried anew.
  if (entry.shape == nullptr) return;
  if (!FinitePose(t.Position(), t.Rotation())) {
    Log::Error("[physics] collider on '" + collider.GetSceneObject().Path() +
               "' is at a pose that is not finite; it takes no part in physics until moved");
    entry.chainHash = physics::detail::ChainHash(&t, nullptr);
    return;
  }
  if (entry.object == nullptr) entry.object = std::make_unique<btCollisionObject>();
  btCollisionObject& object = *entry.object;
  object.setCollisionShape(entry.shape.get());
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  // Bullet still finds overlaps with such an object but does not push anything apart.
  if (entry.info.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  object.setCollisionFlags(flags);
  object.setFriction(kFriction);
  entry.info.collider = &entry;
  entry.info.fixed = true;
  object.setUserPointer(&entry.info);
  if (entry.body != nullptr) {
    // A trigger riding on a body: placed from the body's pose after every step.
    const Transform& bodyT = entry.body->rigidbody->GetTransform();
    btTransform bodyPose = PoseToBt(bodyT.Position(), bodyT.Rotation());
    // The shape's pose as seen from the body. Without rotation, a body at x = 10 and a shape at x
    // = 12 give a local x of 2, so when the body is at 15 the trigger is put at 17.
    entry.local = bodyPose.inverse() * ShapeWorldPose(collider);
    entry.chainHash = physics::detail::ChainHash(&t, &bodyT);
    // Uses the pose Bullet holds for the body, as PlaceTriggersOnBodies does, so both put the
    // trigger in the same place.
    object.setWorldTransform(entry.body->body->getWorldTransform() * entry.local);
  } else {
    object.setWorldTransform(ShapeWorldPose(collider));
    entry.chainHash = physics::detail::ChainHash(&t, nullptr);
  }
  // Static objects never move by themselves; asleep, Bullet skips their bounds every step.
  object.forceActivationState(ISLAND_SLEEPING);
  AddStandalone(entry);
}

// Builds a new shape from all solids of the body and puts the body back with its current settings.
// It is taken out first because Bullet settles its kind when it is added.
void PhysicsWorld::Impl::RebuildBody(BodyEntry& body) {
  RemoveBodyFromWorld(body);
  Rigidbody& rb = *body.rigidbody;
  const Transform& bodyT = rb.GetTransform();
  Vec3 position = bodyT.Position();
  Quat rotation = bodyT.Rotation();
  btTransform bodyPose = PoseToBt(position, rotation);
  btTransform inverse = bodyPose.inverse();
  body.builtScale = AbsScale(bodyT);
  body.builtKinematic = rb.IsKinematic();
  body.childOrder.clear();

  auto compound = std::make_unique<btCompoundShape>();
  btCollisionShape* single = nullptr;
  for (ColliderEntry* member : body.solids) {
    const Transform& t = member->collider->GetTransform();
    member->builtScale = AbsScale(t);
    member->shape = BuildShape(*member, member->builtScale, true);
    member->shapeDirty = false;
    Stamp(*member);
    // Both poses come from the transforms, so the offset does not depend on where Bullet has the
    // body at the moment.
    member->local = inverse * ShapeWorldPose(*member->collider);
    member->chainHash = physics::detail::ChainHash(&t, &bodyT);
    // A member without a shape gets no slot either, which keeps childOrder in step with the child
    // indices of the compound.
    if (member->shape == nullptr) continue;
    compound->addChildShape(member->local, member->shape.get());
    body.childOrder.push_back(member);
  }
  if (body.childOrder.size() == 1) {
    const btTransform& local = body.childOrder.front()->local;
    // The offset must be below 1e-6 units, hence 1e-12 for its square. The w of a quaternion is
    // the cosine of half the angle, so a w within 1e-6 of 1 allows a turn of about 0.003 radians;
    // the inner abs accepts -1, which is the same rotation.
    bool identity = local.getOrigin().length2() < 1e-12f &&
                    std::abs(std::abs(local.getRotation().w()) - 1.0f) < 1e-6f;
    if (identity) single = body.childOrder.front()->shape.get();
  }
  btRigidBody& rigid = *body.body;
  rigid.setCollisionShape(single ? single : static_cast<btCollisionShape*>(compound.get()));
  // The old compound and the retired shapes may go only now that the body points at its new shape.
  // A single shape is used directly, and the unused compound is freed on return.
  body.compound = single ? nullptr : std::move(compound);
  body.retired.clear();
  body.retiredTriangles.clear();

  // Cleared first, so that a body that is no longer kinematic loses the flag.
  int flags = rigid.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
  if (body.builtKinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  rigid.setCollisionFlags(flags);
  // With this flag Bullet does not give the body the world's gravity; ApplySettings sets it for
  // each body.
  rigid.setFlags(rigid.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  rigid.setFriction(kFriction);
  rigid.setSleepingThresholds(kSleepLinear, kSleepAngular);
  if (body.builtKinematic) {
    rigid.setMassProps(0.0f, btVector3(0, 0, 0));
    // A kinematic body is moved from outside, so Bullet must not put it to sleep.
    rigid.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    // Mass before adding: a body with zero mass counts as static, and Bullet decides once, when
    // the body is added, whether it ever moves.
    float mass = std::max(rb.Mass(), kMinimumMass);
    btVector3 inertia(0, 0, 0);
    // Without child shapes there is nothing to compute from. The inertia stays zero, which Bullet
    // takes as a body that torques cannot turn.
    if (!body.childOrder.empty()) rigid.getCollisionShape()->calculateLocalInertia(mass, inertia);
    rigid.setMassProps(mass, inertia);
    rigid.forceActivationState(ACTIVE_TAG);
    rigid.setDeactivationTime(0.0f);
  }
  body.info.body = &body;
  body.info.fixed = body.builtKinematic;
  body.info.layer = rb.GetSceneObject().Layer();
  body.dirty = false;
  AddBodyToWorld(body);
  // Trigger members are placed relative to the body's new shape.
  for (ColliderEntry* trigger : body.triggers) trigger->shapeDirty = true;
}

// Copies the rigidbody's settings to Bullet without rebuilding the shape. Needs builtKinematic and
// childOrder to match the current shape.
void PhysicsWorld::Impl::ApplySettings(BodyEntry& body) {
  Rigidbody& rb = *body.rigidbody;
  btRigidBody& rigid = *body.body;
  uint32_t freeze = rb.Constraints();
  // A frozen axis gets factor 0 and a free one 1: with only FreezePositionY set, the linear factor
  // is (1, 0, 1).
  auto axis = [&](uint32_t bit) { return (freeze & bit) ? 0.0f : 1.0f; };
  rigid.setLinearFactor(btVector3(axis(RigidbodyConstraints::FreezePositionX),
                                  axis(RigidbodyConstraints::FreezePositionY),
                                  axis(RigidbodyConstraints::FreezePositionZ)));
  rigid.setAngularFactor(btVector3(axis(RigidbodyConstraints::FreezeRotationX),
                                   axis(RigidbodyConstraints::FreezeRotationY),
                                   axis(RigidbodyConstraints::FreezeRotationZ)));
  if (!body.builtKinematic) {
    float mass = std::max(rb.Mass(), kMinimumMass);
    btVector3 inertia(0, 0, 0);
    if (rigid.getCollisionShape() != nullptr && !body.childOrder.empty()) {
      rigid.getCollisionShape()->calculateLocalInertia(mass, inertia);
    }
    rigid.setMassProps(mass, inertia);
    // The inertia in world axes is derived from the mass properties, so it has to be refreshed
    // after they change.
    rigid.updateInertiaTensor();
  }
  rigid.setDamping(DampingFor(rb.Drag(), stepSeconds), DampingFor(rb.AngularDrag(), stepSeconds));
  // Comes after setMassProps, because Bullet stores gravity as a force computed from the mass at
  // the time of the call.
  rigid.setGravity(rb.UseGravity() ? ToBt(gravity) : btVector3(0, 0, 0));
  // Frozen axes stop at once, not just against forces.
  rigid.setLinearVelocity(rigid.getLinearVelocity() * rigid.getLinearFactor());
  rigid.setAngularVelocity(rigid.getAngularVelocity() * rigid.getAngularFactor());
  // A sleeping body would not react to the new settings.
  if (rigid.isInWorld() && !body.builtKinematic) rigid.activate(true);
}

// Puts the body at a pose without sweeping through the space between; its velocities stay as they
// are. Both of Bullet's poses are set so that the jump is not read as motion, and the written pose
// is updated so that WriteBack does not take it for a result of the step.
void PhysicsWorld::Impl::Teleport(BodyEntry& body, const Vec3& position, const Quat& rotation) {
  btTransform pose = PoseToBt(position, rotation);
  body.body->setWorldTransform(pose);
  body.body->setInterpolationWorldTransform(pose);
  body.writtenPosition = position;
  body.writtenRotation = rotation;
  if (body.inWorld) {
    body.body->activate(true);
    world.updateSingleAabb(body.body.get());
  }
  // Triggers riding on the body follow it before the next query.
  if (!body.triggers.empty()) aabbsStale = true;
}

// Compares the marked bodies and colliders with what was last built or written. Plain moves go to
// Bullet here; a changed scale, link or member pose only sets flags for Flush. Bodies come before
// colliders.
void PhysicsWorld::Impl::CheckTransforms() {
  CollectMoved();
  if (checkAll) {
    // The reports since the last sync were let go: every chain is followed again in full, as
    // some may have been put under new parents meanwhile.
    checkAll = false;
    auto followAll = [](Transform& transform) {
      // Climbs all the way to the root, unlike FollowUp, since after lost reports a followed
      // transform may have unfollowed ones above it.
      for (Transform* t = &transform; t != nullptr; t = t->Parent()) t->Follow();
    };
    for (auto& body : bodies) {
      followAll(body->rigidbody->GetTransform());
      MarkMoved(*body);
    }
    for (auto& entry : colliders) {
      followAll(entry->collider->GetTransform());
      MarkMoved(*entry);
    }
  }
  // In the order of the world's lists, as Bullet's bounds are updated in the order of the moves.
  std::sort(movedBodies.begin(), movedBodies.end(),
            [](const BodyEntry* l, const BodyEntry* r) { return l->index < r->index; });
  std::sort(movedColliders.begin(), movedColliders.end(),
            [](const ColliderEntry* l, const ColliderEntry* r) { return l->index < r->index; });
  for (BodyEntry* bodyPtr : movedBodies) {
    BodyEntry& body = *bodyPtr;
    body.moved = false;
    const Transform& t = body.rigidbody->GetTransform();
    // Runs to the root, as the world pose depends on every transform above the body.
    uint64_t hash = physics::detail::ChainHash(&t, nullptr);
    if (hash != body.chainHash) {
      body.chainHash = hash;
      Vec3 position = t.Position();
      Quat rotation = t.Rotation();
      if (!FinitePose(position, rotation)) {
        // Bullet cannot recover from a NaN: the body stays where it was and puts its transform
        // back there.
        Log::Error("[physics] '" + body.rigidbody->GetSceneObject().Path() +
                   "' was moved to a pose that is not finite; its body stays where it was");
        Transform& writable = body.rigidbody->GetTransform();
        writable.SetPositionAndRotation(body.writtenPosition, body.writtenRotation);
        // Taken after the transform is put back, so that this write is not seen as another move in
        // the next sync.
        body.chainHash = physics::detail::ChainHash(&writable, nullptr);
      } else if (!SamePose(position, rotation, body.writtenPosition, body.writtenRotation)) {
        // A changed hash alone is not enough: a version can change while the pose stays the same,
        // for instance when only the scale was set.
        Teleport(body, position, rotation);
      }
      if (AbsScale(t) != body.builtScale) body.dirty = true;
    }
    if (body.rigidbody->GetSceneObject().Layer() != body.info.layer) body.dirty = true;
    if (body.dirty) structureDirty = true;
  }
  movedBodies.clear();
  for (ColliderEntry* entryPtr : movedColliders) {
    ColliderEntry& entry = *entryPtr;
    entry.moved = false;
    // Relink reads the link, trigger state and layer afresh, so there is nothing to compare here.
    if (entry.linkDirty) continue;
    Stamp(entry);
    const Transform& t = entry.collider->GetTransform();
    int layer = entry.collider->GetSceneObject().Layer();
    const Transform* stop = entry.body ? &entry.body->rigidbody->GetTransform() : nullptr;
    uint64_t hash = physics::detail::ChainHash(&t, stop);
    if (layer != entry.layer) {
      entry.layer = layer;
      entry.info.layer = layer;
      // A solid on a body has no object in the world and needs no rebuild, as the ray's layer
      // check reads entry.layer.
      if (entry.object && entry.inWorld) entry.shapeDirty = true;
    }
    if (hash != entry.chainHash) {
      entry.chainHash = hash;
      if (stop != nullptr && !t.IsChildOf(*stop)) {
        // The collider was moved out from under its body, so its link has to be searched again.
        entry.linkDirty = true;
      } else if (AbsScale(t) != entry.builtScale) {
        entry.shapeDirty = true;
        // The scale is built into the shape, and a solid's shape is part of its body's, so the
        // body is rebuilt with it.
        if (entry.body && !entry.info.trigger) entry.body->dirty = true;
      } else if (entry.body != nullptr) {
        const Transform& bodyT = *stop;
        btTransform local = PoseToBt(bodyT.Position(), bodyT.Rotation()).inverse() *
                            ShapeWorldPose(*entry.collider);
        if (!(local == entry.local)) {
          // A trigger has its own object and only needs a new offset, which PlaceTriggersOnBodies
          // applies. A solid sits inside the compound, which must be built again.
          if (entry.info.trigger) {
            entry.local = local;
            aabbsStale = true;
          } else {
            entry.body->dirty = true;
          }
        }
      } else if (!FinitePose(t.Position(), t.Rotation()) || !entry.inWorld) {
        // Also reached by a collider left out earlier for want of a shape or a finite pose; the
        // rebuild is its way back into the world.
        entry.shapeDirty = true;
      } else {
        entry.object->setWorldTransform(ShapeWorldPose(*entry.collider));
        // The object is kept asleep, so Bullet does not refresh its bounds by itself.
        world.updateSingleAabb(entry.object.get());
        PlaceTriggerLeaf(entry);
        // The manifolds still date from the last collision pass, so this wakes what touched the
        // collider at its old place.
        WakeTouching(*entry.object);
      }
    }
    if (entry.linkDirty || entry.shapeDirty) structureDirty = true;
  }
  movedColliders.clear();
}

// The order of the loops matters. Relink decides which colliders a body has and marks it dirty,
// RebuildBody marks its triggers, and the last loop builds those together with the standalone
// colliders.
void PhysicsWorld::Impl::Flush() {
  CheckTransforms();
  if (!structureDirty) return;
  structureDirty = false;
  for (auto& entry : colliders) {
    if (entry->linkDirty) Relink(*entry);
  }
  for (auto& body : bodies) {
    if (body->dirty) RebuildBody(*body);
  }
  for (auto& entry : colliders) {
    // Solids on a body are left out, since RebuildBody builds their shapes.
    if (entry->shapeDirty && (entry->body == nullptr || entry->info.trigger)) {
      RebuildStandalone(*entry);
    }
  }
}

void PhysicsWorld::Impl::ApplyMoves() {
  for (auto& bodyPtr : bodies) {
    BodyEntry& body = *bodyPtr;
    if (!body.hasMovePosition && !body.hasMoveRotation) continue;
    // Starts from the current pose, so a move of only the position keeps the rotation, and the
    // other way round.
    btTransform pose = body.body->getWorldTransform();
    if (body.hasMovePosition) pose.setOrigin(ToBt(body.movePosition));
    if (body.hasMoveRotation) pose.setRotation(ToBt(body.moveRotation));
    body.hasMovePosition = body.hasMoveRotation = false;
    if (body.builtKinematic) {
      // Bullet derives the kinematic velocity from the interpolation pose to this one, so the
      // body sweeps to the target during the step and pushes what it meets.
      body.body->setWorldTransform(pose);
    } else {
      body.body->setWorldTransform(pose);
      // Setting both poses makes this a jump without velocity. The written pose is left alone,
      // unlike in Teleport, so WriteBack sees a difference and takes the move to the transform.
      body.body->setInterpolationWorldTransform(pose);
      body.body->activate(true);
    }
  }
}

void PhysicsWorld::Impl::WriteBack() {
  for (auto& bodyPtr : bodies) {
    BodyEntry& body = *bodyPtr;
    // A body that fell asleep in this step still moved in it: it writes once more.
    bool active = body.body->isActive();
    bool wrote = body.activeLastStep;
    // Updated before the early exits below, so it also stays right for bodies that write nothing.
    body.activeLastStep = active;
    if (!body.inWorld || (!active && !wrote)) continue;
    const btTransform& pose = body.body->getWorldTransform();
    Vec3 position = FromBt(pose.getOrigin());
    Quat rotation = glm::normalize(FromBt(pose.getRotation()));
    // An unchanged pose is not written, which spares the transform a change report.
    if (SamePose(position, rotation, body.writtenPosition, body.writtenRotation)) continue;
    Transform& t = body.rigidbody->GetTransform();
    // The body and its own colliders need no sync for this move; a body further down does.
    bool carries = false;
    // Looking at direct children is enough: a follower further down has the transforms above it
    // followed as well.
    for (const Transform* child : t.Children()) carries |= child->Followed();
    // While this is set, Touched drops reports in this world only; other worlds have their own
    // flag and still hear of the move.
    writingBack = !carries;
    t.SetPositionAndRotation(position, rotation);
    writingBack = false;
    body.writtenPosition = position;
    body.writtenRotation = rotation;
    // Taken after the write, so CheckTransforms does not mistake the body's own motion for a move
    // from outside.
    body.chainHash = physics::detail::ChainHash(&t, nullptr);
  }
}

// Places each riding trigger at the body's pose in Bullet times its stored offset, so it is right
// even before WriteBack has run. Bounds and leaf are updated by hand, because these objects are
// kept asleep.
void PhysicsWorld::Impl::PlaceTriggersOnBodies() {
  for (auto& body : bodies) {
    for (ColliderEntry* entry : body->triggers) {
      if (!entry->inWorld) continue;
      entry->object->setWorldTransform(body->body->getWorldTransform() * entry->local);
      world.updateSingleAabb(entry->object.get());
      PlaceTriggerLeaf(*entry);
    }
  }
}

}  // namespace engine
