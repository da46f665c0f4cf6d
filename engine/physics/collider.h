#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/math/math.h"
#include "engine/physics/triangle_mesh.h"

#include <memory>

namespace engine {

class Rigidbody;
namespace physics::detail {
struct ColliderEntry;
}

/// Base of every collider: a solid shape or a trigger volume attached to a scene object. A
/// collider joins the physics world when it starts running and leaves it when it stops, without
/// a leave event. It moves with the nearest running Rigidbody on its object or above; without
/// one it is static and follows its transform.
class Collider : public Component {
 public:
  /// What the world needs to build the shape, in the collider's own (unscaled) space.
  struct Shape {
    /// The kinds of shape.
    enum class Kind { Box, Sphere, Capsule, Mesh };
    /// Which shape this is.
    Kind kind = Kind::Box;
    /// Box edge lengths.
    Vec3 size{1.0f};
    /// Sphere and capsule radius.
    float radius = 0.5f;
    /// Capsule length from end to end, caps included.
    float height = 2.0f;
    /// Capsule axis: 0 x, 1 y, 2 z.
    int direction = 1;
    /// Triangles of a mesh collider.
    std::shared_ptr<const physics::TriangleMesh> mesh;
    /// Whether a mesh collider stands for the convex hull of its triangles.
    bool convex = false;
  };

  /// A collider with default settings; it joins the world when it starts running.
  Collider() = default;
  /// A copy keeps the settings, never the place in the world.
  Collider(const Collider& other);
  /// Leaves the world if it is still in it.
  ~Collider() override;

  /// Joins the physics world (built before the next step or query).
  void OnEnable() override;
  /// Leaves the physics world at once, without a leave event for the pairs it was in.
  void OnDisable() override;

  /// A trigger reports overlaps (OnTriggerEnter/Exit) and never pushes anything.
  bool IsTrigger() const { return _isTrigger; }
  /// Changes the trigger flag; takes effect before the next physics step or query.
  void SetIsTrigger(bool trigger);
  /// Centre of the shape in the object's own space.
  const Vec3& Center() const { return _center; }
  /// Moves the centre; takes effect before the next physics step or query.
  void SetCenter(const Vec3& center);
  /// The rigid body this collider moves with, or nullptr for a static collider or one that is
  /// not in the world.
  Rigidbody* AttachedRigidbody() const;
  /// The shape to build, in the collider's own space.
  virtual Shape GetShape() const = 0;

 protected:
  /// Tells the world the shape changed; subclasses call it from their setters.
  void MarkShapeChanged();

  /// Declares the fields every collider shares ("isTrigger", "center") for a subclass T.
  template <class T>
  static void DeclareColliderFields(data::FieldBuilder<T>& f) {
    // The members belong to Collider, so the field type is named to convert the member pointer.
    f.template Field<bool>("isTrigger", &T::_isTrigger);
    f.template Field<Vec3>("center", &T::_center);
  }

  /// Serialized settings shared by all colliders.
  bool _isTrigger = false;
  Vec3 _center{0.0f};

 private:
  friend class PhysicsWorld;
  physics::detail::ColliderEntry* _entry = nullptr;
};

/// A box of edge lengths size around the centre.
class BoxCollider : public Collider {
 public:
  /// Edge lengths in the object's own space.
  const Vec3& Size() const { return _size; }
  /// Changes the edge lengths; takes effect before the next physics step or query.
  void SetSize(const Vec3& size) {
    _size = size;
    MarkShapeChanged();
  }
  /// A box of Size().
  Shape GetShape() const override {
    Shape shape;
    shape.kind = Shape::Kind::Box;
    shape.size = _size;
    return shape;
  }
  /// Fields for scene files.
  static void DeclareFields(data::FieldBuilder<BoxCollider>& f);

 private:
  Vec3 _size{1.0f};
};

/// A sphere of radius around the centre; a non-uniform scale uses its largest axis.
class SphereCollider : public Collider {
 public:
  /// Radius in the object's own space.
  float Radius() const { return _radius; }
  /// Changes the radius; takes effect before the next physics step or query.
  void SetRadius(float radius) {
    _radius = radius;
    MarkShapeChanged();
  }
  /// A sphere of Radius().
  Shape GetShape() const override {
    Shape shape;
    shape.kind = Shape::Kind::Sphere;
    shape.radius = _radius;
    return shape;
  }
  /// Fields for scene files.
  static void DeclareFields(data::FieldBuilder<SphereCollider>& f);

 private:
  float _radius = 0.5f;
};

/// A capsule along one axis of the object: height from end to end, caps included.
class CapsuleCollider : public Collider {
 public:
  /// Radius of the caps and the cylinder.
  float Radius() const { return _radius; }
  /// Changes the radius; takes effect before the next physics step or query.
  void SetRadius(float radius) {
    _radius = radius;
    MarkShapeChanged();
  }
  /// Length from end to end, caps included; never less than twice the radius in effect.
  float Height() const { return _height; }
  /// Changes the length; takes effect before the next physics step or query.
  void SetHeight(float height) {
    _height = height;
    MarkShapeChanged();
  }
  /// Axis of the capsule: 0 x, 1 y (the default), 2 z.
  int Direction() const { return _direction; }
  /// Changes the axis; takes effect before the next physics step or query.
  void SetDirection(int direction) {
    _direction = direction;
    MarkShapeChanged();
  }
  /// A capsule of Radius() and Height() along Direction().
  Shape GetShape() const override {
    Shape shape;
    shape.kind = Shape::Kind::Capsule;
    shape.radius = _radius;
    shape.height = _height;
    shape.direction = _direction;
    return shape;
  }
  /// Fields for scene files.
  static void DeclareFields(data::FieldBuilder<CapsuleCollider>& f);

 private:
  float _radius = 0.5f;
  float _height = 2.0f;
  int _direction = 1;
};

}  // namespace engine
