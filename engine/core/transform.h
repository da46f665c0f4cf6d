#pragma once

#include "engine/core/component.h"
#include "engine/math/math.h"

#include <cstdint>
#include <vector>

namespace engine {

/// Position, rotation and scale of a scene object, relative to its parent, and the hierarchy of
/// objects. Every scene object has exactly one, made with it and gone with it.
class Transform : public Component {
 public:
  Transform() = default;
  /// A copy keeps the local pose; the hierarchy is rebuilt by whoever copies the tree.
  Transform(const Transform& other)
      : Component(other),
        _localPosition(other._localPosition),
        _localRotation(other._localRotation),
        _localScale(other._localScale) {}

  /// Position relative to the parent.
  const Vec3& LocalPosition() const { return _localPosition; }
  void SetLocalPosition(const Vec3& position) {
    _localPosition = position;
    Touch();
  }
  /// Rotation relative to the parent.
  const Quat& LocalRotation() const { return _localRotation; }
  void SetLocalRotation(const Quat& rotation) {
    _localRotation = glm::normalize(rotation);
    Touch();
  }
  /// Scale relative to the parent.
  const Vec3& LocalScale() const { return _localScale; }
  void SetLocalScale(const Vec3& scale) {
    _localScale = scale;
    Touch();
  }
  /// Local rotation as Euler degrees (each 0 up to 360).
  Vec3 LocalEulerAngles() const { return math::EulerAngles(_localRotation); }
  void SetLocalEulerAngles(const Vec3& degrees) { SetLocalRotation(math::Euler(degrees)); }

  /// World position.
  Vec3 Position() const;
  void SetPosition(const Vec3& position);
  /// World rotation.
  Quat Rotation() const;
  void SetRotation(const Quat& rotation);
  /// World rotation as Euler degrees (each 0 up to 360).
  Vec3 EulerAngles() const { return math::EulerAngles(Rotation()); }
  void SetEulerAngles(const Vec3& degrees) { SetRotation(math::Euler(degrees)); }
  /// Sets world position and rotation together.
  void SetPositionAndRotation(const Vec3& position, const Quat& rotation);
  /// Scale in the world, ignoring rotation skew.
  Vec3 LossyScale() const;

  /// Forward axis (+z) in the world.
  Vec3 Forward() const { return Rotation() * math::Forward; }
  /// Up axis (+y) in the world.
  Vec3 Up() const { return Rotation() * math::Up; }
  /// Right axis (+x) in the world.
  Vec3 Right() const { return Rotation() * math::Right; }
  /// Turns the object so that its forward axis is forward (world).
  void SetForward(const Vec3& forward) { SetRotation(math::LookRotation(forward, math::Up)); }

  /// Local point to world point.
  Vec3 TransformPoint(const Vec3& point) const;
  /// World point to local point.
  Vec3 InverseTransformPoint(const Vec3& point) const;
  /// Local direction to world direction (rotation only).
  Vec3 TransformDirection(const Vec3& direction) const { return Rotation() * direction; }
  /// World direction to local direction (rotation only).
  Vec3 InverseTransformDirection(const Vec3& direction) const {
    return glm::inverse(Rotation()) * direction;
  }
  /// Local vector to world vector (rotation and scale).
  Vec3 TransformVector(const Vec3& vector) const;
  /// Local-to-world matrix.
  Mat4 LocalToWorldMatrix() const;

  /// Moves by translation, in world space or in the object's own axes.
  void Translate(const Vec3& translation, bool worldSpace = false);
  /// Turns by Euler degrees about the object's own axes, or the world's.
  void Rotate(const Vec3& eulerDegrees, bool worldSpace = false);
  /// Turns by degrees about an axis in the object's own space, or the world's.
  void Rotate(const Vec3& axis, float degrees, bool worldSpace = false);
  /// Turns the object to face a world point.
  void LookAt(const Vec3& worldPoint, const Vec3& up = math::Up);

  /// The parent, or nullptr for a root.
  Transform* Parent() const { return _parent; }
  /// Re-parents; with worldPositionStays the world pose is kept, otherwise the local pose is.
  /// A parent inside this object's own subtree is refused.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  /// Children in order.
  const std::vector<Transform*>& Children() const { return _children; }
  int ChildCount() const { return static_cast<int>(_children.size()); }
  Transform* GetChild(int index) const { return _children.at(static_cast<size_t>(index)); }
  /// Position among the parent's children (or the scene's roots).
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  /// A direct or deeper child by name ("a/b" walks the levels), or nullptr.
  Transform* Find(const std::string& path) const;
  /// True when this transform is parent or ancestor-or-self.
  bool IsChildOf(const Transform& parent) const;
  /// The topmost ancestor.
  Transform& Root();

  /// Counts every change of the local pose or the parent of this transform (not of its parents).
  uint64_t Version() const { return _version; }

  /// Told of each change of a followed transform: its local pose, its parent or its object's
  /// layer. One for the process (the physics world keeps its list of what moved with it).
  using ChangeListener = void (*)(Transform& changed);
  /// Sets the listener (nullptr: none).
  static void SetChangeListener(ChangeListener listener);
  /// From now on this transform's changes go to the listener. Whoever follows a transform's world
  /// pose follows every transform above it too; a transform stays followed.
  void Follow() { _followed = true; }
  /// Whether this transform's changes go to the listener.
  bool Followed() const { return _followed; }

 private:
  friend class SceneObject;
  friend class Engine;
  void Touch() {
    ++_version;
    if (_followed) Changed();
  }
  /// Tells the listener, if any.
  void Changed();
  void DetachFromParent();
  /// The cached local-to-world matrix, computed again when this transform or one above it
  /// changed since (own version, parent and the parent's cache generation are compared).
  const Mat4& World() const;
  /// The inverse of World(), cached with it.
  const Mat4& WorldInverse() const;

  Vec3 _localPosition{0.0f};
  Quat _localRotation = math::Identity();
  Vec3 _localScale{1.0f};
  Transform* _parent = nullptr;
  std::vector<Transform*> _children;
  uint64_t _version = 0;
  bool _followed = false;
  // The world matrix cache: reading a pose walks up the chain comparing numbers instead of
  // multiplying matrices, since most reads in a frame see no change.
  mutable Mat4 _world{1.0f};
  mutable Mat4 _worldInverse{1.0f};
  mutable uint64_t _worldVersion = 0;
  mutable const Transform* _worldParent = nullptr;
  mutable uint64_t _worldParentGeneration = 0;
  // Bumped each time _world is computed; 0 is never valid.
  mutable uint64_t _worldGeneration = 0;
  mutable bool _worldValid = false;
  mutable bool _inverseValid = false;
};

}  // namespace engine
