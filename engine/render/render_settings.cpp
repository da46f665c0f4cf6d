/*
 * Ties the ambient, sky and fog members of RenderSettings to field names in one chain. The names
 * are separate strings, so renaming a member leaves its field name unchanged.
 */
#include "engine/render/render_settings.h"

#include "engine/data/field_codec.h"

namespace engine::render {

void RenderSettings::DeclareFields(data::FieldBuilder<RenderSettings>& f) {
  f.Field("ambientSky", &RenderSettings::ambientSky)
      .Field("ambientGround", &RenderSettings::ambientGround)
      .Field("skyColor", &RenderSettings::skyColor)
      .Field("horizonColor", &RenderSettings::horizonColor)
      .Field("fog", &RenderSettings::fog)
      .Field("fogStart", &RenderSettings::fogStart)
      .Field("fogEnd", &RenderSettings::fogEnd);
}

}  // namespace engine::render
