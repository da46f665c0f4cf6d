#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/math/math.h"
#include "engine/physics/physics.h"

#include <cstdint>

namespace game {

/// The ground test of the machine and the car: a ray of unlimited length from the object along
/// a direction of its own space, against the layer "Ground".
class GroundHitCheker : public engine::Component {
 public:
  /// No fields: the controllers add it when created.
  static void DeclareFields(engine::data::FieldBuilder<GroundHitCheker>&);

  /// Builds the mask of the layer "Ground".
  void Awake() override;
  /// True if a ray from the object's position along dir (in the object's space) hits a collider
  /// on "Ground" at any distance.
  bool IsOnGround(const engine::Vec3& dir);
  /// The hit of the latest test.
  const engine::RaycastHit& Hit() const { return _hit; }
  /// The layers the ray is tested against.
  uint32_t LayerMask() const { return _layerMask; }

 private:
  engine::RaycastHit _hit;
  uint32_t _layerMask = 0;
};

}  // namespace game
