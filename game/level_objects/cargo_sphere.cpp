/*
 * Varies a cargo item once at start, drawing a material and a uniform scale factor independently
 * of each other.
 */
#include "game/level_objects/cargo_sphere.h"

#include "engine/base/random.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/data/field_codec.h"
#include "engine/render/mesh_renderer.h"

namespace game {

void CargoSphere::Start() {
  SetRandomMaterial();
  RandomizeScale();
}

void CargoSphere::SetRandomMaterial() {
  // Without looks to choose from the item keeps the one it was made with.
  if (_materials.empty()) return;
  const int index = engine::Random::Range(0, static_cast<int>(_materials.size()));
  // An item without a renderer on its own object skips the material but is still resized.
  if (auto* renderer = GetComponent<engine::render::MeshRenderer>()) {
    renderer->material = _materials[static_cast<size_t>(index)];
  }
}

void CargoSphere::RandomizeScale() {
  const float factor = engine::Random::Range(kMinScale, kMaxScale);
  engine::Transform& transform = GetTransform();
  // Multiplies the present scale, so proportions are kept but a repeated call would compound: 0.5
  // twice gives 0.25.
  transform.SetLocalScale(transform.LocalScale() * factor);
}

void CargoSphere::DeclareFields(engine::data::FieldBuilder<CargoSphere>& f) {
  f.Field("_materials", &CargoSphere::_materials);
}

}  // namespace game
