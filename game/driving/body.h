#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/math/math.h"

namespace game {

/// A wobble: a trailing point (top_stabilizer) follows root_stabilizer like a damped spring every
/// physics step, and top_part tilts by the lag, 6 degrees per unit times mass (forward lag
/// pitches, sideways lag rolls the other way). The name is the one the level data uses.
class body : public engine::Component {
 public:
  /// Scene-file fields: top_part, top_stabilizer, root_stabilizer, mass.
  static void DeclareFields(engine::data::FieldBuilder<body>& f);

  /// Restarts the trailing point at the own world position.
  void OnEnable() override;
  /// One spring step of the trailing point and the tilt it gives.
  void FixedUpdate() override;

  /// The part that tilts.
  engine::Ref<engine::Transform> top_part;
  /// The trailing point; its world position is written every physics step.
  engine::Ref<engine::Transform> top_stabilizer;
  /// The root point the trailing point follows.
  engine::Ref<engine::Transform> root_stabilizer;
  /// The trailing point's world position.
  engine::Vec3 stabPOS{0.0f};
  /// The trailing point's smoothed pull toward the root.
  engine::Vec3 stabVEL{0.0f};
  /// Scales the lag, the pull and the tilt.
  float mass = 1.0f;
};

}  // namespace game
