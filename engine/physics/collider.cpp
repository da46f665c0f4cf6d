/*
 * Ties colliders to the current physics world: enabling adds one, disabling removes it, and a
 * setter stores its value and then reports the change. The _entry pointer gates this: while it is
 * null, changes stay in the component and no attached body is reported. The box, sphere and
 * capsule types add their own file fields to the shared ones.
 */
#include "engine/physics/collider.h"

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/data/field_codec.h"
#include "engine/physics/physics_entries.h"
#include "engine/physics/physics_world.h"

namespace engine {

namespace {
PhysicsWorld* WorldFor(const Component& component) {
  PhysicsWorld* world = PhysicsWorld::Current();
  if (world == nullptr) {
    // Static, so the error is logged once per run, naming just the first component that hits it.
    static bool reported = false;
    if (!reported) {
      reported = true;
      Log::Error("[physics] '" + component.GetSceneObject().Path() +
                 "' has physics components but no physics world runs; call "
                 "physics::Install(engine) at start-up");
    }
  }
  return world;
}
}  // namespace

// _entry is not carried over, so the copy does not share the original's entry.
Collider::Collider(const Collider& other)
    : Component(other), _isTrigger(other._isTrigger), _center(other._center) {}

Collider::~Collider() {
  if (_entry != nullptr) {
    if (PhysicsWorld* world = PhysicsWorld::Current()) world->RemoveCollider(*this);
  }
}

void Collider::OnEnable() {
  if (PhysicsWorld* world = WorldFor(*this)) world->AddCollider(*this);
}

void Collider::OnDisable() {
  if (PhysicsWorld* world = PhysicsWorld::Current()) world->RemoveCollider(*this);
}

void Collider::SetIsTrigger(bool trigger) {
  _isTrigger = trigger;
  MarkShapeChanged();
}

void Collider::SetCenter(const Vec3& center) {
  _center = center;
  MarkShapeChanged();
}

void Collider::MarkShapeChanged() {
  // With no entry there is nothing to update; the new value simply stays in the member.
  if (_entry == nullptr) return;
  if (PhysicsWorld* world = PhysicsWorld::Current()) world->ColliderChanged(*this);
}

Rigidbody* Collider::AttachedRigidbody() const {
  if (_entry == nullptr) return nullptr;
  if (_entry->linkDirty) {
    // Not linked yet: the body it will move with.
    for (const Transform* t = &GetTransform(); t; t = t->Parent()) {
      // The nearest active body wins: a disabled one on this object is passed over for an enabled
      // one on its parent.
      if (Rigidbody* rb = t->GetSceneObject().GetComponent<Rigidbody>()) {
        if (rb->IsActiveAndEnabled()) return rb;
      }
    }
    return nullptr;
  }
  return _entry->body ? _entry->body->rigidbody : nullptr;
}

void BoxCollider::DeclareFields(data::FieldBuilder<BoxCollider>& f) {
  DeclareColliderFields(f);
  f.Field("size", &BoxCollider::_size);
}

void SphereCollider::DeclareFields(data::FieldBuilder<SphereCollider>& f) {
  DeclareColliderFields(f);
  f.Field("radius", &SphereCollider::_radius);
}

void CapsuleCollider::DeclareFields(data::FieldBuilder<CapsuleCollider>& f) {
  DeclareColliderFields(f);
  f.Field("radius", &CapsuleCollider::_radius)
      .Field("height", &CapsuleCollider::_height)
      .Field("direction", &CapsuleCollider::_direction);
}

}  // namespace engine
