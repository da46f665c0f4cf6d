/*
 * Builds a ray afresh at each call from the stored direction and the object's current position.
 */
#include "game/driving/ray_creator.h"

#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/data/component_registry.h"
#include "engine/data/field_codec.h"

namespace game {

Ray RayCreator::CreateRay() {
  // Only a positive length may divide: (0, 0, 5) becomes (0, 0, 1).
  const float length = glm::length(_dir);
  return Ray{GetTransform().Position(), length > 0.0f ? _dir / length : engine::Vec3(0.0f)};
}

void RayCreator::Suicide() { engine::Destroy(this); }

void RayCreator::DeclareFields(engine::data::FieldBuilder<RayCreator>& f) {
  f.Field("_dir", &RayCreator::_dir);
}

}  // namespace game
