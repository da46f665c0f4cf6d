/*
 * Runs the life of the physics world: setting up Bullet, registering colliders and bodies, and
 * taking the fixed step. Each registered component and its entry point at each other, and a null
 * entry pointer means the component is not registered. Registration mostly sets dirty flags, and
 * PhysicsStep calls Flush before Bullet moves anything. After the step, poses are written back,
 * then events are collected and delivered last.
 */
#include "engine/physics/physics_world.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/data/project.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_entries.h"

#include <LinearMath/btQuickprof.h>

namespace engine {

using physics::detail::BodyEntry;
using physics::detail::ColliderEntry;
using physics::detail::FromBt;
using physics::detail::ObjectInfo;
using physics::detail::PoseToBt;
using physics::detail::ToBt;

namespace {

PhysicsWorld* g_world = nullptr;

}  // namespace

namespace physics::detail {

// Finds the collider behind a Bullet object. A standalone collider is named by the object's info
// directly; a body with a compound uses the child index to look into childOrder, which must
// therefore keep the order of the compound's child shapes. Without a compound the first collider
// stands for the body and the index is ignored. Missing info, no children or an index out of
// range, such as -1, give null.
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

// Decides which pairs Bullet goes on to test. Triggers are turned away because
// CollectTriggerEvents finds their overlaps itself after the step, and two fixed objects have
// nothing to resolve. An object without info collides with nothing.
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
// World

PhysicsWorld::Impl::Impl() {
  // Bullet picks the algorithm by the ordered pair of shape types, so both orders are registered;
  // this flag marks the one where the box comes first.
  boxSphere.m_swapped = true;
  dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphereBox);
  dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &boxSphere);
  world.getPairCache()->setOverlapFilterCallback(&filter);
  world.setGravity(ToBt(gravity));
  // Bullet now refreshes the bounds of active objects only, so a resting or static object that is
  // moved by hand needs its bounds updated explicitly.
  world.setForceUpdateAllAabbs(false);
  Listen();
}

PhysicsWorld::Impl::~Impl() {
  StopListening();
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
  // The first world made stays the current one; a second does not replace it, and its destructor
  // leaves the pointer alone.
  if (g_world == nullptr) g_world = this;
  // These hooks are global to Bullet, not part of this world, and stay set after it is gone.
  btSetCustomEnterProfileZoneFunc(IgnoreProfileZoneEnter);
  btSetCustomLeaveProfileZoneFunc(IgnoreProfileZoneLeave);
}

// Components may outlive the world, so their entry pointers are cleared before the entries are
// freed with _impl.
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
  // Bullet's call also writes gravity into active bodies, so the settings of each body are applied
  // after it.
  _impl->world.setGravity(ToBt(gravity));
  for (auto& body : _impl->bodies) _impl->ApplySettings(*body);
}

void PhysicsWorld::PhysicsStep(float fixedDeltaTime) {
  Impl& impl = *_impl;
  // A step of zero or less does nothing at all: no flush, no moves and no events.
  if (fixedDeltaTime <= 0.0f) return;
  if (impl.stepSeconds != fixedDeltaTime) {
    impl.stepSeconds = fixedDeltaTime;
    for (auto& body : impl.bodies) impl.ApplySettings(*body);
  }
  impl.Flush();
  impl.ApplyMoves();
  for (auto& body : impl.bodies) {
    // Taken before the solver changes it, as contact events report the speed of approach: a ball
    // that hits the floor at 5 may already be at 0 afterwards. The active flag likewise lets a
    // body that falls asleep during this step still count as moved.
    body->velocityBeforeStep = FromBt(body->body->getLinearVelocity());
    body->activeBeforeStep = body->body->isActive();
  }
  // With 0 substeps Bullet takes a single step of exactly this length and keeps no leftover time.
  impl.world.stepSimulation(fixedDeltaTime, 0);
  impl.WriteBack();
  // CollectTriggerEvents refreshes the bounds and clears this flag, but only when there are
  // triggers; otherwise it stays set.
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
  // Must equal the entry's place in the list, since RemoveCollider finds it by this number.
  entry->index = _impl->colliders.size();
  entry->layer = collider.GetSceneObject().Layer();
  collider._entry = entry.get();
  _impl->Follow(*entry);
  _impl->colliders.push_back(std::move(entry));
  _impl->structureDirty = true;
}

// Everything that refers to the entry is undone first, because pop_back at the end destroys it.
void PhysicsWorld::RemoveCollider(Collider& collider) {
  ColliderEntry* entry = collider._entry;
  if (entry == nullptr) return;
  Impl& impl = *_impl;
  impl.ForgetPairs(collider.GetHandle());
  impl.Unfollow(*entry);
  impl.Detach(*entry);
  impl.RemoveStandalone(*entry);
  if (entry->info.trigger) impl.ForgetTrigger(*entry);
  collider._entry = nullptr;
  size_t index = entry->index;
  // Removes without shifting the list: taking out index 1 of 4 moves the last entry to 1 and
  // renumbers it. If the entry is itself the last, the swap changes nothing.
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
  // There is no motion state, so poses are copied in and out by hand. The compound starts empty;
  // colliders are linked to the body later.
  btRigidBody::btRigidBodyConstructionInfo info(rigidbody.Mass(), nullptr, body->compound.get());
  body->body = std::make_unique<btRigidBody>(info);
  body->info.body = body.get();
  // Points into the heap-allocated entry, so it stays valid when the list of bodies grows or is
  // reordered.
  body->body->setUserPointer(&body->info);
  const Transform& t = rigidbody.GetTransform();
  body->writtenPosition = t.Position();
  body->writtenRotation = t.Rotation();
  body->body->setWorldTransform(PoseToBt(body->writtenPosition, body->writtenRotation));
  // Without this the interpolation pose would keep the identity transform from construction.
  body->body->setInterpolationWorldTransform(body->body->getWorldTransform());
  body->chainHash = physics::detail::ChainHash(&t, nullptr);
  rigidbody._entry = body.get();
  impl.Follow(*body);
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
  impl.Unfollow(*body);
  impl.RemoveBodyFromWorld(*body);
  for (auto* list : {&body->solids, &body->triggers}) {
    for (ColliderEntry* member : *list) {
      // Members hold a bare pointer to this entry, which is freed below; the dirty link has them
      // assigned anew.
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
  // Compared with the state the body was built in, not with the last call. Only a kinematic switch
  // waits for a rebuild.
  if (rigidbody.IsKinematic() != body->builtKinematic) {
    body->dirty = true;
    _impl->structureDirty = true;
  } else {
    _impl->ApplySettings(*body);
  }
}

}  // namespace engine
