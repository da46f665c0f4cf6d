/*
 * Registers the material's four fields by name; a member missing from this chain is unknown to the
 * builder.
 */
#include "engine/render/material.h"

#include "engine/data/field_codec.h"

namespace engine::render {

void Material::DeclareFields(data::FieldBuilder<Material>& f) {
  f.Field("color", &Material::color)
      .Field("lit", &Material::lit)
      .Field("emissive", &Material::emissive)
      .Field("fog", &Material::fog);
}

}  // namespace engine::render
