#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/render/material.h"

#include <vector>

namespace game {

/// Gives a round cargo item a random look and size before its first frame: one of its materials
/// goes to the renderer on the same object, and its local scale is multiplied by a factor drawn
/// from 0.5 to 1.2.
class CargoSphere : public engine::Component {
 public:
  /// Smallest scale factor.
  static constexpr float kMinScale = 0.5f;
  /// Largest scale factor.
  static constexpr float kMaxScale = 1.2f;

  /// Picks the material, then the size.
  void Start() override;

  /// "_materials": the looks to choose from.
  static void DeclareFields(engine::data::FieldBuilder<CargoSphere>& f);

  /// The looks to choose from.
  std::vector<engine::render::Material>& Materials() { return _materials; }

 private:
  void SetRandomMaterial();
  void RandomizeScale();

  std::vector<engine::render::Material> _materials;
};

}  // namespace game
