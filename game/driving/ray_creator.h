#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/math/math.h"

namespace game {

/// A ray: an origin and a unit direction.
struct Ray {
  /// Where the ray starts, in world space.
  engine::Vec3 origin{0.0f};
  /// Its unit direction (zero when made from a zero direction).
  engine::Vec3 direction{0.0f};
};

/// Something that makes a ray and can remove itself.
class IRayCreator {
 public:
  /// Creators are used through this interface.
  virtual ~IRayCreator() = default;
  /// The ray this creator stands for.
  virtual Ray CreateRay() = 0;
  /// Removes the creator.
  virtual void Suicide() = 0;
};

/// Makes a ray from its object's world position along a stored direction.
class RayCreator : public engine::Component, public IRayCreator {
 public:
  /// Scene-file fields: _dir.
  static void DeclareFields(engine::data::FieldBuilder<RayCreator>& f);

  /// A ray from the object's world position along _dir, normalised (a zero _dir gives a zero
  /// direction).
  Ray CreateRay() override;
  /// Stores the direction.
  void SetDirection(const engine::Vec3& dir) { _dir = dir; }
  /// Destroys this component (not its object) at the end of the frame.
  void Suicide() override;

  /// The ray's direction; zero by default.
  engine::Vec3 _dir{0.0f};
};

}  // namespace game
