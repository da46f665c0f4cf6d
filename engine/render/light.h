#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/math/math.h"

namespace engine::render {

/// The scene's directional light: it shines along its object's forward axis. The first enabled
/// light found is used; without one, a default light from above and behind is.
class Light : public Component {
 public:
  static void DeclareFields(data::FieldBuilder<Light>& f);

  Color color{1.0f, 0.96f, 0.9f, 1.0f};
  float intensity = 1.0f;
  /// Whether a shadow map is drawn for this light.
  bool shadows = true;
  /// How dark shadowed surfaces get, 0 (no shadow) to 1 (ambient only).
  float shadowStrength = 0.6f;
  /// Side of the square, centred ahead of the camera, that receives shadows, in metres.
  float shadowDistance = 40.0f;
};

}  // namespace engine::render
