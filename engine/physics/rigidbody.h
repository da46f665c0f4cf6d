#pragma once

#include "engine/core/component.h"
#include "engine/data/field_codec.h"
#include "engine/math/math.h"

#include <cstdint>

namespace engine {

namespace physics::detail {
struct BodyEntry;
}

/// How AddForce and AddTorque apply their vector.
enum class ForceMode {
  /// A force over the next physics step (mass-dependent).
  Force,
  /// An acceleration over the next physics step (mass-independent).
  Acceleration,
  /// An instant change of momentum: velocity changes by impulse / mass at once.
  Impulse,
  /// An instant change of velocity.
  VelocityChange,
};

/// Freeze flags of a rigid body, as bits: position and rotation about the world axes.
struct RigidbodyConstraints {
  /// The flags; combine them with |.
  enum Bits : uint32_t {
    None = 0,
    FreezePositionX = 1u << 1,
    FreezePositionY = 1u << 2,
    FreezePositionZ = 1u << 3,
    FreezeRotationX = 1u << 4,
    FreezeRotationY = 1u << 5,
    FreezeRotationZ = 1u << 6,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
  };
  /// The combined flags.
  uint32_t bits = None;
  friend bool operator==(const RigidbodyConstraints&, const RigidbodyConstraints&) = default;
};

namespace data {
/// Constraints are written as a number of bits, one flag name ("FreezeRotation") or a list of
/// flag names (["FreezePositionY", "FreezeRotationX"]).
template <>
struct FieldCodec<RigidbodyConstraints> {
  static bool Read(const Json& v, RigidbodyConstraints& out, ReadContext& ctx);
  static void Remap(RigidbodyConstraints&, const RefRemap&) {}
};
}  // namespace data

/// Makes its scene object (and the colliders on it and below) move under physics. The body
/// joins the world when it starts running; the transform and the body stay in step both ways:
/// moving the transform teleports the body, and after every step the body writes its pose back.
/// Its solid colliders touch others by the layer of the body's own object; rays and triggers see
/// each collider's own layer.
class Rigidbody : public Component {
 public:
  /// A body of mass 1 with gravity, no drag and no locks.
  Rigidbody() = default;
  /// A copy keeps the settings, never the place in the world or the motion.
  Rigidbody(const Rigidbody& other);
  /// Leaves the world if it is still in it.
  ~Rigidbody() override;

  /// Joins the physics world; colliders on this object and below move with it from then on.
  void OnEnable() override;
  /// Leaves the physics world; its colliders become static (or join a body further up).
  void OnDisable() override;

  /// Mass in kilograms (at least a small positive value).
  float Mass() const { return _mass; }
  /// Changes the mass; a value that is not positive is refused with an error line.
  void SetMass(float mass);
  /// Linear drag: the velocity shrinks by the factor 1 / (1 + drag * step) each step.
  float Drag() const { return _drag; }
  /// Changes the drag (at least 0).
  void SetDrag(float drag);
  /// Angular drag, like Drag for the turn rate.
  float AngularDrag() const { return _angularDrag; }
  /// Changes the angular drag (at least 0).
  void SetAngularDrag(float drag);
  /// Whether the world's gravity pulls this body.
  bool UseGravity() const { return _useGravity; }
  /// Switches gravity for this body; takes effect at once.
  void SetUseGravity(bool use);
  /// A kinematic body is moved only by MovePosition/MoveRotation or its transform; it pushes
  /// dynamic bodies and is never pushed.
  bool IsKinematic() const { return _isKinematic; }
  /// Switches between kinematic and dynamic before the next step or query.
  void SetIsKinematic(bool kinematic);
  /// Frozen axes (RigidbodyConstraints bits).
  uint32_t Constraints() const { return _constraints.bits; }
  /// Changes the frozen axes at once; velocity along newly frozen axes stops.
  void SetConstraints(uint32_t bits);

  /// World velocity in units per second.
  Vec3 Velocity() const;
  /// Sets the world velocity (frozen axes stay 0) and wakes the body.
  void SetVelocity(const Vec3& velocity);
  /// Turn rate in radians per second about the world axes.
  Vec3 AngularVelocity() const;
  /// Sets the turn rate (frozen axes stay 0) and wakes the body.
  void SetAngularVelocity(const Vec3& radiansPerSecond);
  /// Adds a force, acceleration, impulse or velocity change at the centre; wakes the body.
  /// Ignored on kinematic bodies.
  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  /// Adds a torque like AddForce; wakes the body.
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
  /// Moves the body to position in the next physics step; a kinematic body sweeps there and
  /// pushes what is in the way.
  void MovePosition(const Vec3& position);
  /// Turns the body to rotation in the next physics step, like MovePosition.
  void MoveRotation(const Quat& rotation);
  /// The body's world position (its transform's while it is not in the world).
  Vec3 Position() const;
  /// The body's world rotation.
  Quat Rotation() const;
  /// Wakes a sleeping body.
  void WakeUp();
  /// Puts the body to sleep until something touches it or its velocity is written.
  void Sleep();
  /// True while the body rests asleep.
  bool IsSleeping() const;

  /// Fields for scene files.
  static void DeclareFields(data::FieldBuilder<Rigidbody>& f);

 private:
  friend class PhysicsWorld;
  void MarkSettingsChanged();

  float _mass = 1.0f;
  float _drag = 0.0f;
  float _angularDrag = 0.05f;
  bool _useGravity = true;
  bool _isKinematic = false;
  RigidbodyConstraints _constraints;
  physics::detail::BodyEntry* _entry = nullptr;
};

}  // namespace engine
