#pragma once

#include "engine/data/value_fields_fwd.h"
#include "engine/math/math.h"

namespace engine::render {

/// How a surface looks: a base colour, lit by the scene's light or flat, and an optional glow.
struct Material {
  /// The surface colour (alpha is ignored: surfaces are opaque).
  Color color{0.8f, 0.8f, 0.8f, 1.0f};
  /// True shades with the light, ambient and shadows; false shows the colour as it is.
  bool lit = true;
  /// Light the surface gives off itself, added after shading (black is none).
  Color emissive{0.0f, 0.0f, 0.0f, 1.0f};
  /// Whether fog toward the horizon colour applies.
  bool fog = true;

  static void DeclareFields(data::FieldBuilder<Material>& f);
};

}  // namespace engine::render
