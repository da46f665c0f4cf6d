/*
 * Gives a decoration its own heading and size in Awake, drawing the heading first and the scale
 * second.
 */
#include "game/level_objects/tree_random_rotation_and_scale.h"

#include "engine/base/random.h"
#include "engine/core/transform.h"
#include "engine/data/component_registry.h"
#include "engine/data/field_codec.h"

namespace game {

void TreeRandomRotationAndScale::Awake() {
  engine::Transform& transform = GetTransform();
  const engine::Vec3 euler = transform.EulerAngles();
  // The upper bound is excluded, as 360 would repeat heading 0.
  const int heading = engine::Random::Range(0, 360);
  transform.SetEulerAngles(engine::Vec3(euler.x, static_cast<float>(heading), euler.z));
  const float factor = engine::Random::Range(0.7f, 1.2f);
  // Multiplies the existing scale, keeping its proportions: (1, 2, 1) at 0.7 becomes (0.7, 1.4,
  // 0.7).
  transform.SetLocalScale(transform.LocalScale() * factor);
}

void TreeRandomRotationAndScale::DeclareFields(
    engine::data::FieldBuilder<TreeRandomRotationAndScale>&) {}

}  // namespace game
