/*
 * Registers the light's five fields with the field builder, pairing each name with the member that
 * holds its value.
 */
#include "engine/render/light.h"

#include "engine/data/field_codec.h"

namespace engine::render {

void Light::DeclareFields(data::FieldBuilder<Light>& f) {
  f.Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Field("shadows", &Light::shadows)
      .Field("shadowStrength", &Light::shadowStrength)
      .Field("shadowDistance", &Light::shadowDistance);
}

}  // namespace engine::render
