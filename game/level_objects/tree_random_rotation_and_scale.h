#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"

namespace game {

/// Varies a decoration when created, so that copies of one model do not look alike: a random
/// whole-degree heading from 0 to 359 (the tilt about x and z stays) and a random size factor
/// from 0.7 to 1.2 on all three axes.
class TreeRandomRotationAndScale : public engine::Component {
 public:
  /// No scene-file fields.
  static void DeclareFields(engine::data::FieldBuilder<TreeRandomRotationAndScale>&);

  /// Draws the heading and the size factor from engine::Random.
  void Awake() override;
};

}  // namespace game
