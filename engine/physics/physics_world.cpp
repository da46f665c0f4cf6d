#include "engine/physics/physics_world.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/data/project.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_entries.h"
#include "engine/physics/shape_overlap.h"

#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <LinearMath/btQuickprof.h>

#include <algorithm>
#include <cmath>

namespace engine {

using physics::detail::BodyEntry;
using physics::detail::ColliderEntry;
using physics::detail::FromBt;
using physics::detail::ObjectInfo;
using physics::detail::ToBt;

namespace {

PhysicsWorld* g_world = nullptr;

// Bodies slower than this (units and radians per second) may fall asleep; Bullet's own defaults
// (0.8 and 1.0) would put a slowly rolling body to sleep in mid-motion.
constexpr float kSleepLinear = 0.1f;
constexpr float kSleepAngular = 0.1f;
constexpr float kFriction = 0.6f;
constexpr float kMinimumMass = 1e-6f;
constexpr float kMinimumExtent = 1e-4f;
// Convex hulls of meshes with more points than this are reduced first; the support function of
// a hull is linear in its points.
constexpr int kHullPointLimit = 64;

Vec3 AbsScale(const Transform& t) { return glm::abs(t.LossyScale()); }

bool FinitePose(const Vec3& p, const Quat& q) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(q.x) &&
         std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

bool SamePose(const Vec3& p0, const Quat& q0, const Vec3& p1, const Quat& q1) {
  return p0 == p1 && (q0 == q1 || q0 == -q1);
}

btTransform PoseToBt(const Vec3& p, const Quat& q) { return btTransform(ToBt(q), ToBt(p)); }

// Pose of a collider's shape in the world: its transform's pose moved by the scaled centre.
btTransform ShapeWorldPose(const Collider& collider) {
  const Transform& t = collider.GetTransform();
  return PoseToBt(t.TransformPoint(collider.Center()), t.Rotation());
}

// Drag as Bullet's damping: Bullet keeps (1 - d)^dt of the velocity per step, the engine's drag
// keeps 1 / (1 + drag * dt).
float DampingFor(float drag, float dt) {
  if (drag <= 0.0f || dt <= 0.0f) return 0.0f;
  float kept = 1.0f / (1.0f + drag * dt);
  return std::clamp(1.0f - std::pow(kept, 1.0f / dt), 0.0f, 1.0f);
}

}  // namespace

namespace physics::detail {

uint64_t ChainHash(const Transform* t, const Transform* stop) {
  uint64_t hash = 1469598103934665603ull;
  for (; t != nullptr && t != stop; t = t->Parent()) {
    hash = (hash ^ t->Version()) * 1099511628211ull;
    hash = (hash ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(t))) * 1099511628211ull;
  }
  return hash;
}

ColliderEntry* ColliderOf(const btCollisionObject* object, int childIndex) {
  auto* info = object ? static_cast<ObjectInfo*>(object->getUserPointer()) : nullptr;
  if (info == nullptr) return nullptr;
  if (info->collider != nullptr) return info->collider;
  BodyEntry* body = info->body;
  if (body == nullptr || body->childOrder.empty()) return nullptr;
  if (body->compound == nullptr) return body->childOrder.front();
  if (childIndex < 0 || static_cast<size_t>(childIndex) >= body->childOrder.size()) return nullptr;
  return body->childOrder[static_cast<size_t>(childIndex)];
}

bool LayerFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0,
                                          btBroadphaseProxy* proxy1) const {
  auto* a = static_cast<btCollisionObject*>(proxy0->m_clientObject);
  auto* b = static_cast<btCollisionObject*>(proxy1->m_clientObject);
  auto* ia = a ? static_cast<ObjectInfo*>(a->getUserPointer()) : nullptr;
  auto* ib = b ? static_cast<ObjectInfo*>(b->getUserPointer()) : nullptr;
  if (ia == nullptr || ib == nullptr) return false;
  if (ia->trigger || ib->trigger) return false;
  if (ia->fixed && ib->fixed) return false;
  return data::Project::Current().LayersCollide(ia->layer, ib->layer);
}

}  // namespace physics::detail

// ---------------------------------------------------------------------------------------------
// Shapes

namespace {

// Builds the Bullet shape of a collider at a scale; nullptr when there is nothing to build.
std::unique_ptr<btCollisionShape> BuildShape(ColliderEntry& entry, const Vec3& rawScale,
                                             bool needConvex) {
  Collider::Shape shape = entry.collider->GetShape();
  entry.triangles.reset();
  auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
  shape.size = Vec3(finite(shape.size.x), finite(shape.size.y), finite(shape.size.z));
  shape.radius = finite(shape.radius);
  shape.height = finite(shape.height);
  const Vec3 scale(finite(rawScale.x), finite(rawScale.y), finite(rawScale.z));
  switch (shape.kind) {
    case Collider::Shape::Kind::Box: {
      Vec3 half = glm::max(glm::abs(shape.size) * scale * 0.5f, Vec3(kMinimumExtent));
      return std::make_unique<btBoxShape>(ToBt(half));
    }
    case Collider::Shape::Kind::Sphere: {
      float s = std::max({scale.x, scale.y, scale.z});
      return std::make_unique<btSphereShape>(std::max(std::abs(shape.radius) * s, kMinimumExtent));
    }
    case Collider::Shape::Kind::Capsule: {
      int axis = std::clamp(shape.direction, 0, 2);
      float along = scale[axis];
      float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
      float radius = std::max(std::abs(shape.radius) * across, kMinimumExtent);
      float cylinder = std::max(std::abs(shape.height) * along - 2.0f * radius, 0.0f);
      if (axis == 0) return std::make_unique<btCapsuleShapeX>(radius, cylinder);
      if (axis == 2) return std::make_unique<btCapsuleShapeZ>(radius, cylinder);
      return std::make_unique<btCapsuleShape>(radius, cylinder);
    }
    case Collider::Shape::Kind::Mesh: {
      const auto& mesh = shape.mesh;
      if (mesh == nullptr || !mesh->IsValid()) {
        if (!entry.reportedMissingMesh) {
          entry.reportedMissingMesh = true;
          Log::Error("[physics] mesh collider on '" + entry.collider->GetSceneObject().Path() +
                     "' has " + (mesh ? "broken triangles" : "no mesh") +
                     "; it takes no part in physics");
        }
        return nullptr;
      }
      if (needConvex || shape.convex) {
        auto hull = std::make_unique<btConvexHullShape>();
        for (const Vec3& v : mesh->vertices) hull->addPoint(ToBt(v * scale), false);
        hull->recalcLocalAabb();
        if (hull->getNumPoints() > kHullPointLimit) {
          btShapeHull reducer(hull.get());
          reducer.buildHull(hull->getMargin());
          auto reduced = std::make_unique<btConvexHullShape>();
          for (int i = 0; i < reducer.numVertices(); ++i) {
            reduced->addPoint(reducer.getVertexPointer()[i], false);
          }
          reduced->recalcLocalAabb();
          return reduced;
        }
        return hull;
      }
      entry.triangles = std::make_unique<btTriangleMesh>();
      for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
        entry.triangles->addTriangle(ToBt(mesh->vertices[mesh->indices[i]] * scale),
                                     ToBt(mesh->vertices[mesh->indices[i + 1]] * scale),
                                     ToBt(mesh->vertices[mesh->indices[i + 2]] * scale));
      }
      return std::make_unique<btBvhTriangleMeshShape>(entry.triangles.get(), true);
    }
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// World

PhysicsWorld::Impl::Impl() {
  boxSphere.m_swapped = true;
  dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphereBox);
  dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &boxSphere);
  world.getPairCache()->setOverlapFilterCallback(&filter);
  world.setGravity(ToBt(gravity));
  world.setForceUpdateAllAabbs(false);
}

PhysicsWorld::Impl::~Impl() {
  // Bullet's world touches its objects when it goes, so they leave it first.
  for (auto& entry : colliders) {
    if (entry->inWorld) world.removeCollisionObject(entry->object.get());
    entry->inWorld = false;
  }
  for (auto& body : bodies) {
    if (body->inWorld) world.removeRigidBody(body->body.get());
    body->inWorld = false;
  }
}

namespace {
// Debian's Bullet is built with its profiler on: every step opens and closes dozens of timed zones.
// We never read them, so the zones do nothing.
void IgnoreProfileZoneEnter(const char*) {}
void IgnoreProfileZoneLeave() {}
}  // namespace

PhysicsWorld::PhysicsWorld() : _impl(std::make_unique<Impl>()) {
  if (g_world == nullptr) g_world = this;
  btSetCustomEnterProfileZoneFunc(IgnoreProfileZoneEnter);
  btSetCustomLeaveProfileZoneFunc(IgnoreProfileZoneLeave);
}

PhysicsWorld::~PhysicsWorld() {
  for (auto& entry : _impl->colliders) {
    if (entry->collider) entry->collider->_entry = nullptr;
  }
  for (auto& body : _impl->bodies) {
    if (body->rigidbody) body->rigidbody->_entry = nullptr;
  }
  if (g_world == this) g_world = nullptr;
}

PhysicsWorld* PhysicsWorld::Current() { return g_world; }

size_t PhysicsWorld::BodyCount() const { return _impl->bodies.size(); }
size_t PhysicsWorld::ColliderCount() const { return _impl->colliders.size(); }

void PhysicsWorld::SetGravity(const Vec3& gravity) {
  _gravity = gravity;
  _impl->gravity = gravity;
  _impl->world.setGravity(ToBt(gravity));
  for (auto& body : _impl->bodies) _impl->ApplySettings(*body);
}

void PhysicsWorld::PhysicsStep(float fixedDeltaTime) {
  Impl& impl = *_impl;
  if (fixedDeltaTime <= 0.0f) return;
  if (impl.stepSeconds != fixedDeltaTime) {
    impl.stepSeconds = fixedDeltaTime;
    for (auto& body : impl.bodies) impl.ApplySettings(*body);
  }
  impl.Flush();
  impl.ApplyMoves();
  for (auto& body : impl.bodies) body->velocityBeforeStep = FromBt(body->body->getLinearVelocity());
  impl.world.stepSimulation(fixedDeltaTime, 0);
  impl.WriteBack();
  impl.aabbsStale = true;
  impl.CollectTriggerEvents();
  impl.CollectContactEvents();
  impl.DeliverEvents();
}

// ---------------------------------------------------------------------------------------------
// Registration

void PhysicsWorld::AddCollider(Collider& collider) {
  if (collider._entry != nullptr) return;
  auto entry = std::make_unique<ColliderEntry>();
  entry->collider = &collider;
  entry->index = _impl->colliders.size();
  entry->layer = collider.GetSceneObject().Layer();
  collider._entry = entry.get();
  _impl->colliders.push_back(std::move(entry));
  _impl->structureDirty = true;
}

void PhysicsWorld::RemoveCollider(Collider& collider) {
  ColliderEntry* entry = collider._entry;
  if (entry == nullptr) return;
  Impl& impl = *_impl;
  impl.ForgetPairs(collider.GetHandle());
  impl.Detach(*entry);
  impl.RemoveStandalone(*entry);
  if (entry->info.trigger) --impl.triggerCount;
  collider._entry = nullptr;
  size_t index = entry->index;
  std::swap(impl.colliders[index], impl.colliders.back());
  impl.colliders[index]->index = index;
  impl.colliders.pop_back();
}

void PhysicsWorld::ColliderChanged(Collider& collider) {
  if (collider._entry == nullptr) return;
  collider._entry->linkDirty = true;
  _impl->structureDirty = true;
}

void PhysicsWorld::AddBody(Rigidbody& rigidbody) {
  if (rigidbody._entry != nullptr) return;
  Impl& impl = *_impl;
  auto body = std::make_unique<BodyEntry>();
  body->rigidbody = &rigidbody;
  body->index = impl.bodies.size();
  body->compound = std::make_unique<btCompoundShape>();
  btRigidBody::btRigidBodyConstructionInfo info(rigidbody.Mass(), nullptr, body->compound.get());
  body->body = std::make_unique<btRigidBody>(info);
  body->info.body = body.get();
  body->body->setUserPointer(&body->info);
  const Transform& t = rigidbody.GetTransform();
  body->writtenPosition = t.Position();
  body->writtenRotation = t.Rotation();
  body->body->setWorldTransform(PoseToBt(body->writtenPosition, body->writtenRotation));
  body->body->setInterpolationWorldTransform(body->body->getWorldTransform());
  body->chainHash = physics::detail::ChainHash(&t, nullptr);
  rigidbody._entry = body.get();
  impl.bodies.push_back(std::move(body));
  // Colliders below may now belong to this body instead of a parent's or the static world.
  for (Collider* collider : rigidbody.GetSceneObject().GetComponentsInChildren<Collider>(true)) {
    if (collider->_entry) collider->_entry->linkDirty = true;
  }
  impl.structureDirty = true;
}

void PhysicsWorld::RemoveBody(Rigidbody& rigidbody) {
  BodyEntry* body = rigidbody._entry;
  if (body == nullptr) return;
  Impl& impl = *_impl;
  impl.RemoveBodyFromWorld(*body);
  for (auto* list : {&body->solids, &body->triggers}) {
    for (ColliderEntry* member : *list) {
      member->body = nullptr;
      member->linkDirty = true;
    }
  }
  rigidbody._entry = nullptr;
  size_t index = body->index;
  std::swap(impl.bodies[index], impl.bodies.back());
  impl.bodies[index]->index = index;
  impl.bodies.pop_back();
  impl.structureDirty = true;
}

void PhysicsWorld::BodyChanged(Rigidbody& rigidbody) {
  BodyEntry* body = rigidbody._entry;
  if (body == nullptr) return;
  if (rigidbody.IsKinematic() != body->builtKinematic) {
    body->dirty = true;
    _impl->structureDirty = true;
  } else {
    _impl->ApplySettings(*body);
  }
}

// ---------------------------------------------------------------------------------------------
// Sync

void PhysicsWorld::Impl::ForgetPairs(Handle collider) {
  auto drop = [&](std::vector<physics::detail::ColliderPair>& pairs) {
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                               [&](const auto& pair) { return pair.Has(collider); }),
                pairs.end());
  };
  drop(triggerPairs);
  drop(contactPairs);
}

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
}

void PhysicsWorld::Impl::RemoveStandalone(ColliderEntry& entry) {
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

void PhysicsWorld::Impl::Detach(ColliderEntry& entry) {
  BodyEntry* body = entry.body;
  if (body == nullptr) return;
  auto& list = entry.info.trigger ? body->triggers : body->solids;
  list.erase(std::remove(list.begin(), list.end(), &entry), list.end());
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

void PhysicsWorld::Impl::Relink(ColliderEntry& entry) {
  Collider& collider = *entry.collider;
  BodyEntry* found = nullptr;
  for (const Transform* t = &collider.GetTransform(); t && !found; t = t->Parent()) {
    if (Rigidbody* rb = t->GetSceneObject().GetComponent<Rigidbody>()) found = rb->_entry;
  }
  Detach(entry);
  RemoveStandalone(entry);
  if (entry.info.trigger) --triggerCount;
  entry.info = ObjectInfo{};
  entry.info.trigger = collider.IsTrigger();
  if (entry.info.trigger) ++triggerCount;
  entry.layer = collider.GetSceneObject().Layer();
  entry.info.layer = entry.layer;
  entry.body = found;
  entry.shapeDirty = true;
  entry.linkDirty = false;
  if (found != nullptr) {
    (entry.info.trigger ? found->triggers : found->solids).push_back(&entry);
    if (!entry.info.trigger) found->dirty = true;
  }
}

void PhysicsWorld::Impl::RebuildStandalone(ColliderEntry& entry) {
  RemoveStandalone(entry);
  Collider& collider = *entry.collider;
  const Transform& t = collider.GetTransform();
  entry.builtScale = AbsScale(t);
  entry.shape = BuildShape(entry, entry.builtScale, false);
  entry.shapeDirty = false;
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
    entry.local = bodyPose.inverse() * ShapeWorldPose(collider);
    entry.chainHash = physics::detail::ChainHash(&t, &bodyT);
    object.setWorldTransform(entry.body->body->getWorldTransform() * entry.local);
  } else {
    object.setWorldTransform(ShapeWorldPose(collider));
    entry.chainHash = physics::detail::ChainHash(&t, nullptr);
  }
  // Static objects never move by themselves; asleep, Bullet skips their bounds every step.
  object.forceActivationState(ISLAND_SLEEPING);
  AddStandalone(entry);
}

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
    member->local = inverse * ShapeWorldPose(*member->collider);
    member->chainHash = physics::detail::ChainHash(&t, &bodyT);
    if (member->shape == nullptr) continue;
    compound->addChildShape(member->local, member->shape.get());
    body.childOrder.push_back(member);
  }
  if (body.childOrder.size() == 1) {
    const btTransform& local = body.childOrder.front()->local;
    bool identity = local.getOrigin().length2() < 1e-12f &&
                    std::abs(std::abs(local.getRotation().w()) - 1.0f) < 1e-6f;
    if (identity) single = body.childOrder.front()->shape.get();
  }
  btRigidBody& rigid = *body.body;
  rigid.setCollisionShape(single ? single : static_cast<btCollisionShape*>(compound.get()));
  body.compound = single ? nullptr : std::move(compound);
  body.retired.clear();
  body.retiredTriangles.clear();

  int flags = rigid.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
  if (body.builtKinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  rigid.setCollisionFlags(flags);
  rigid.setFlags(rigid.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  rigid.setFriction(kFriction);
  rigid.setSleepingThresholds(kSleepLinear, kSleepAngular);
  if (body.builtKinematic) {
    rigid.setMassProps(0.0f, btVector3(0, 0, 0));
    rigid.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    // Mass before adding: a body with zero mass counts as static, and Bullet decides once, when
    // the body is added, whether it ever moves.
    float mass = std::max(rb.Mass(), kMinimumMass);
    btVector3 inertia(0, 0, 0);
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

void PhysicsWorld::Impl::ApplySettings(BodyEntry& body) {
  Rigidbody& rb = *body.rigidbody;
  btRigidBody& rigid = *body.body;
  uint32_t freeze = rb.Constraints();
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
    rigid.updateInertiaTensor();
  }
  rigid.setDamping(DampingFor(rb.Drag(), stepSeconds), DampingFor(rb.AngularDrag(), stepSeconds));
  rigid.setGravity(rb.UseGravity() ? ToBt(gravity) : btVector3(0, 0, 0));
  // Frozen axes stop at once, not just against forces.
  rigid.setLinearVelocity(rigid.getLinearVelocity() * rigid.getLinearFactor());
  rigid.setAngularVelocity(rigid.getAngularVelocity() * rigid.getAngularFactor());
  if (rigid.isInWorld() && !body.builtKinematic) rigid.activate(true);
}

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

void PhysicsWorld::Impl::CheckTransforms() {
  for (auto& bodyPtr : bodies) {
    BodyEntry& body = *bodyPtr;
    const Transform& t = body.rigidbody->GetTransform();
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
        body.chainHash = physics::detail::ChainHash(&writable, nullptr);
      } else if (!SamePose(position, rotation, body.writtenPosition, body.writtenRotation)) {
        Teleport(body, position, rotation);
      }
      if (AbsScale(t) != body.builtScale) body.dirty = true;
    }
    if (body.rigidbody->GetSceneObject().Layer() != body.info.layer) body.dirty = true;
    if (body.dirty) structureDirty = true;
  }
  for (auto& entryPtr : colliders) {
    ColliderEntry& entry = *entryPtr;
    if (entry.linkDirty) continue;
    const Transform& t = entry.collider->GetTransform();
    int layer = entry.collider->GetSceneObject().Layer();
    const Transform* stop = entry.body ? &entry.body->rigidbody->GetTransform() : nullptr;
    uint64_t hash = physics::detail::ChainHash(&t, stop);
    if (layer != entry.layer) {
      entry.layer = layer;
      entry.info.layer = layer;
      if (entry.object && entry.inWorld) entry.shapeDirty = true;
    }
    if (hash != entry.chainHash) {
      entry.chainHash = hash;
      if (stop != nullptr && !t.IsChildOf(*stop)) {
        entry.linkDirty = true;
      } else if (AbsScale(t) != entry.builtScale) {
        entry.shapeDirty = true;
        if (entry.body && !entry.info.trigger) entry.body->dirty = true;
      } else if (entry.body != nullptr) {
        const Transform& bodyT = *stop;
        btTransform local = PoseToBt(bodyT.Position(), bodyT.Rotation()).inverse() *
                            ShapeWorldPose(*entry.collider);
        if (!(local == entry.local)) {
          if (entry.info.trigger) {
            entry.local = local;
            aabbsStale = true;
          } else {
            entry.body->dirty = true;
          }
        }
      } else if (!FinitePose(t.Position(), t.Rotation()) || !entry.inWorld) {
        entry.shapeDirty = true;
      } else {
        entry.object->setWorldTransform(ShapeWorldPose(*entry.collider));
        world.updateSingleAabb(entry.object.get());
        WakeTouching(*entry.object);
      }
    }
    if (entry.linkDirty || entry.shapeDirty) structureDirty = true;
  }
}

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
    if (entry->shapeDirty && (entry->body == nullptr || entry->info.trigger)) {
      RebuildStandalone(*entry);
    }
  }
}

void PhysicsWorld::Impl::ApplyMoves() {
  for (auto& bodyPtr : bodies) {
    BodyEntry& body = *bodyPtr;
    if (!body.hasMovePosition && !body.hasMoveRotation) continue;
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
    body.activeLastStep = active;
    if (!body.inWorld || (!active && !wrote)) continue;
    const btTransform& pose = body.body->getWorldTransform();
    Vec3 position = FromBt(pose.getOrigin());
    Quat rotation = glm::normalize(FromBt(pose.getRotation()));
    if (SamePose(position, rotation, body.writtenPosition, body.writtenRotation)) continue;
    Transform& t = body.rigidbody->GetTransform();
    t.SetPositionAndRotation(position, rotation);
    body.writtenPosition = position;
    body.writtenRotation = rotation;
    body.chainHash = physics::detail::ChainHash(&t, nullptr);
  }
}

void PhysicsWorld::Impl::PlaceTriggersOnBodies() {
  for (auto& entry : colliders) {
    if (entry->body == nullptr || !entry->info.trigger || !entry->inWorld) continue;
    entry->object->setWorldTransform(entry->body->body->getWorldTransform() * entry->local);
    world.updateSingleAabb(entry->object.get());
  }
}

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
      return (layerMask >> info->layer) & 1u;
    }
    return true;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorld) override {
    int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
    ColliderEntry* entry = physics::detail::ColliderOf(result.m_collisionObject, child);
    // Parts of a body are filtered one by one: they may sit on other layers than the body.
    if (entry == nullptr || !((layerMask >> entry->layer) & 1u)) return m_closestHitFraction;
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
      world.rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                          btTransform(btQuaternion::getIdentity(), to), object, shape, pose,
                          result);
      return true;
    }
    for (int i = 0; i < count; ++i) {
      if (!(found[i].ray.fraction < result.m_closestHitFraction)) continue;
      btCollisionWorld::LocalShapeInfo info;
      info.m_shapePart = -1;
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
    Vec3 c((corner & 1) ? hi.x() : lo.x(), (corner & 2) ? hi.y() : lo.y(),
           (corner & 4) ? hi.z() : lo.z());
    reach = std::max(reach, glm::length(c - origin));
  }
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
  hit.normal = glm::dot(normal, unit) > 0.0f ? -normal : normal;
  hit.distance = callback.m_closestHitFraction * distance;
  return true;
}

}  // namespace engine
