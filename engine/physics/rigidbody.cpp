/*
 * Forwards a component's physics settings and motion to a Bullet body, and reads its constraint
 * flags from JSON. The settings live in the component's own members, so they can change at any
 * time; each setter stores its value and then reports the change to the world through
 * MarkSettingsChanged. Motion has no copy here: velocity, forces, sleep and pose go straight to
 * the Bullet body behind _entry. While _entry is null, velocities read as zero, forces are
 * dropped, and pose calls fall back to the transform.
 */
#include "engine/physics/rigidbody.h"

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/data/field_codec.h"
#include "engine/physics/physics_entries.h"
#include "engine/physics/physics_world.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace engine {

using physics::detail::FromBt;
using physics::detail::ToBt;

namespace {

// Gives a factor per axis, 0 where its flag is set and 1 elsewhere, to multiply a vector by. With
// FreezePositionY set, a velocity of (3, 4, 5) becomes (3, 0, 5).
Vec3 FreezeMask(uint32_t bits, uint32_t x, uint32_t y, uint32_t z) {
  return Vec3((bits & x) ? 0.0f : 1.0f, (bits & y) ? 0.0f : 1.0f, (bits & z) ? 0.0f : 1.0f);
}

// Serves both the name lookup and the list of known names in the error text. A new flag needs a
// row here and a place in FreezeAll, since bits outside FreezeAll are refused when read as a
// number and dropped by SetConstraints.
const std::pair<const char*, uint32_t> kConstraintNames[] = {
    {"None", RigidbodyConstraints::None},
    {"FreezePositionX", RigidbodyConstraints::FreezePositionX},
    {"FreezePositionY", RigidbodyConstraints::FreezePositionY},
    {"FreezePositionZ", RigidbodyConstraints::FreezePositionZ},
    {"FreezeRotationX", RigidbodyConstraints::FreezeRotationX},
    {"FreezeRotationY", RigidbodyConstraints::FreezeRotationY},
    {"FreezeRotationZ", RigidbodyConstraints::FreezeRotationZ},
    {"FreezePosition", RigidbodyConstraints::FreezePosition},
    {"FreezeRotation", RigidbodyConstraints::FreezeRotation},
    {"FreezeAll", RigidbodyConstraints::FreezeAll},
};

// A vector with a NaN or an infinity would poison Bullet's state for good; it is refused.
bool Finite(const Rigidbody& body, const char* what, const Vec3& v) {
  if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) return true;
  Log::Error(std::string("[physics] ") + what + " of '" + body.GetSceneObject().Path() +
             "' is not a finite vector; ignored");
  return false;
}

}  // namespace

// Collects the flags in a local and writes out only at the end, so a failed read leaves out
// unchanged. Names in a list are combined with OR: FreezePositionY and FreezeRotationX give 4 | 16
// = 20. Repeats are harmless, and an empty list means no constraints.
bool data::FieldCodec<RigidbodyConstraints>::Read(const Json& v, RigidbodyConstraints& out,
                                                  ReadContext& ctx) {
  auto byName = [&](const Json& name, uint32_t& bits) {
    // Must come before get<std::string>(), which throws when the value is not a string.
    if (!name.is_string()) {
      return ctx.Fail("expected a constraint name, found " + detail::JsonTypeName(name));
    }
    for (const auto& [text, value] : kConstraintNames) {
      if (name.get<std::string>() == text) {
        bits |= value;
        return true;
      }
    }
    std::string known;
    for (const auto& entry : kConstraintNames) {
      known += (known.empty() ? "" : ", ") + std::string(entry.first);
    }
    return ctx.Fail("unknown constraint \"" + name.get<std::string>() + "\" (known: " + known +
                    ")");
  };
  uint32_t bits = 0;
  if (v.is_number_integer() || v.is_number_unsigned()) {
    long long number = v.get<long long>();
    // Tested in 64 bits, before narrowing: 4294967298 would otherwise be cut to 2 and pass as
    // FreezePositionX. FreezeAll is 126, so 10 (X and Z position) is accepted, while 1 is refused
    // because no flag uses bit 0.
    if (number < 0 ||
        (static_cast<uint64_t>(number) & ~uint64_t(RigidbodyConstraints::FreezeAll))) {
      return ctx.Fail("constraint bits " + v.dump() + " are not a combination of freeze flags");
    }
    bits = static_cast<uint32_t>(number);
  } else if (v.is_string()) {
    if (!byName(v, bits)) return false;
  } else if (v.is_array()) {
    for (const Json& name : v) {
      if (!byName(name, bits)) return false;
    }
  } else {
    return ctx.Fail("expected constraint bits, a name or a list of names, found " +
                    detail::JsonTypeName(v));
  }
  out.bits = bits;
  return true;
}

// _entry is left out on purpose and stays null: a shared entry would have two components driving
// one Bullet body. A new setting must be added to this list by hand, or copies lose it.
Rigidbody::Rigidbody(const Rigidbody& other)
    : Component(other),
      _mass(other._mass),
      _drag(other._drag),
      _angularDrag(other._angularDrag),
      _useGravity(other._useGravity),
      _isKinematic(other._isKinematic),
      _constraints(other._constraints) {}

Rigidbody::~Rigidbody() {
  // The world may already be gone at this point, so it is looked up again rather than assumed.
  if (_entry != nullptr) {
    if (PhysicsWorld* world = PhysicsWorld::Current()) world->RemoveBody(*this);
  }
}

void Rigidbody::OnEnable() {
  if (PhysicsWorld* world = PhysicsWorld::Current()) {
    world->AddBody(*this);
  } else {
    Log::Error("[physics] rigid body on '" + GetSceneObject().Path() +
               "' runs without a physics world; call physics::Install(engine) at start-up");
  }
}

void Rigidbody::OnDisable() {
  if (PhysicsWorld* world = PhysicsWorld::Current()) world->RemoveBody(*this);
}

void Rigidbody::MarkSettingsChanged() {
  // Outside the world there is no Bullet body to update; the member already holds the new value.
  if (_entry == nullptr) return;
  if (PhysicsWorld* world = PhysicsWorld::Current()) world->BodyChanged(*this);
}

void Rigidbody::SetMass(float mass) {
  // Written as a negated comparison so that NaN, which fails every comparison, is refused along
  // with zero and negatives.
  if (!(mass > 0.0f)) {
    Log::Error("[physics] mass " + std::to_string(mass) + " of '" + GetSceneObject().Path() +
               "' is not positive; kept " + std::to_string(_mass));
    return;
  }
  _mass = mass;
  MarkSettingsChanged();
}

void Rigidbody::SetDrag(float drag) {
  // A negative drag is raised to 0 without a message, unlike a bad mass, which is refused and
  // logged.
  _drag = std::max(drag, 0.0f);
  MarkSettingsChanged();
}

void Rigidbody::SetAngularDrag(float drag) {
  _angularDrag = std::max(drag, 0.0f);
  MarkSettingsChanged();
}

void Rigidbody::SetUseGravity(bool use) {
  _useGravity = use;
  MarkSettingsChanged();
}

void Rigidbody::SetIsKinematic(bool kinematic) {
  _isKinematic = kinematic;
  MarkSettingsChanged();
}

void Rigidbody::SetConstraints(uint32_t bits) {
  // Unknown bits are dropped silently here, while the JSON reader rejects them: 3 is stored as 2.
  _constraints.bits = bits & RigidbodyConstraints::FreezeAll;
  MarkSettingsChanged();
}

Vec3 Rigidbody::Velocity() const {
  return _entry ? FromBt(_entry->body->getLinearVelocity()) : Vec3(0.0f);
}

void Rigidbody::SetVelocity(const Vec3& velocity) {
  if (_entry == nullptr || !Finite(*this, "velocity", velocity)) return;
  Vec3 mask =
      FreezeMask(_constraints.bits, RigidbodyConstraints::FreezePositionX,
                 RigidbodyConstraints::FreezePositionY, RigidbodyConstraints::FreezePositionZ);
  // A sleeping body ignores a new velocity unless it is woken first.
  _entry->body->activate(true);
  _entry->body->setLinearVelocity(ToBt(velocity * mask));
}

Vec3 Rigidbody::AngularVelocity() const {
  return _entry ? FromBt(_entry->body->getAngularVelocity()) : Vec3(0.0f);
}

void Rigidbody::SetAngularVelocity(const Vec3& radiansPerSecond) {
  if (_entry == nullptr || !Finite(*this, "angular velocity", radiansPerSecond)) return;
  Vec3 mask =
      FreezeMask(_constraints.bits, RigidbodyConstraints::FreezeRotationX,
                 RigidbodyConstraints::FreezeRotationY, RigidbodyConstraints::FreezeRotationZ);
  // Woken first for the same reason as in SetVelocity.
  _entry->body->activate(true);
  _entry->body->setAngularVelocity(ToBt(radiansPerSecond * mask));
}

void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
  if (_entry == nullptr || _isKinematic || !Finite(*this, "force", force)) return;
  btRigidBody& body = *_entry->body;
  body.activate(true);
  switch (mode) {
    case ForceMode::Force:
      body.applyCentralForce(ToBt(force));
      break;
    case ForceMode::Acceleration:
      // Bullet divides a force by the mass, so multiplying by it first cancels out: an
      // acceleration of 3 on a mass of 2 is applied as a force of 6.
      body.applyCentralForce(ToBt(force * _mass));
      break;
    case ForceMode::Impulse:
      body.applyCentralImpulse(ToBt(force));
      break;
    case ForceMode::VelocityChange:
      // An impulse is also divided by the mass, so this changes the velocity by exactly the given
      // vector on axes that are free.
      body.applyCentralImpulse(ToBt(force * _mass));
      break;
  }
}

void Rigidbody::AddTorque(const Vec3& torque, ForceMode mode) {
  if (_entry == nullptr || _isKinematic || !Finite(*this, "torque", torque)) return;
  btRigidBody& body = *_entry->body;
  body.activate(true);
  switch (mode) {
    case ForceMode::Force:
      body.applyTorque(ToBt(torque));
      break;
    case ForceMode::Acceleration:
      // The rotational counterpart of multiplying by mass. Bullet keeps only the inverse inertia
      // tensor, so it is inverted back to turn an angular acceleration into a torque. The
      // world-space tensor is used because the torque is given about world axes.
      body.applyTorque(body.getInvInertiaTensorWorld().inverse() * ToBt(torque));
      break;
    case ForceMode::Impulse:
      body.applyTorqueImpulse(ToBt(torque));
      break;
    case ForceMode::VelocityChange:
      body.applyTorqueImpulse(body.getInvInertiaTensorWorld().inverse() * ToBt(torque));
      break;
  }
}

void Rigidbody::MovePosition(const Vec3& position) {
  if (!Finite(*this, "move target", position)) return;
  if (_entry == nullptr) {
    GetTransform().SetPosition(position);
    return;
  }
  // Only records the target for the world to apply, so Position() still returns the old place
  // until then. A second call before that replaces the first. The separate flag lets any position,
  // the origin included, be a target.
  _entry->hasMovePosition = true;
  _entry->movePosition = position;
}

void Rigidbody::MoveRotation(const Quat& rotation) {
  // The finite check takes a Vec3, so w is tested on its own. A quaternion of almost no length
  // describes no rotation and cannot be normalised meaningfully.
  if (!Finite(*this, "move rotation", Vec3(rotation.x, rotation.y, rotation.z)) ||
      !std::isfinite(rotation.w) || glm::length(rotation) < 1e-6f) {
    return;
  }
  if (_entry == nullptr) {
    GetTransform().SetRotation(rotation);
    return;
  }
  _entry->hasMoveRotation = true;
  _entry->moveRotation = glm::normalize(rotation);
}

Vec3 Rigidbody::Position() const {
  return _entry ? FromBt(_entry->body->getWorldTransform().getOrigin()) : GetTransform().Position();
}

Quat Rigidbody::Rotation() const {
  // Bullet stores the pose as a matrix, so the quaternion is derived from it on each call and
  // normalised to remove rounding error.
  return _entry ? glm::normalize(FromBt(_entry->body->getWorldTransform().getRotation()))
                : GetTransform().Rotation();
}

void Rigidbody::WakeUp() {
  if (_entry) _entry->body->activate(true);
}

void Rigidbody::Sleep() {
  if (_entry == nullptr || _isKinematic) return;
  // Velocities are cleared before the state changes; otherwise Velocity() would go on reporting
  // the old motion of a resting body.
  _entry->body->setLinearVelocity(btVector3(0, 0, 0));
  _entry->body->setAngularVelocity(btVector3(0, 0, 0));
  _entry->body->setActivationState(ISLAND_SLEEPING);
}

bool Rigidbody::IsSleeping() const {
  // A body that Bullet merely considers ready for sleep still counts as awake, as does one outside
  // the world.
  return _entry != nullptr && _entry->body->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::DeclareFields(data::FieldBuilder<Rigidbody>& f) {
  // The strings are the keys used in scene files, so renaming one stops existing data from
  // matching. _entry is runtime state and is not listed.
  f.Field("mass", &Rigidbody::_mass)
      .Field("drag", &Rigidbody::_drag)
      .Field("angularDrag", &Rigidbody::_angularDrag)
      .Field("useGravity", &Rigidbody::_useGravity)
      .Field("isKinematic", &Rigidbody::_isKinematic)
      .Field("constraints", &Rigidbody::_constraints);
}

}  // namespace engine
