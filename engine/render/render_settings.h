#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/math/math.h"

namespace engine::render {

/// Ambient light, sky and fog of a scene. The first enabled one found is used; without one the
/// defaults below are.
class RenderSettings : public Component {
 public:
  static void DeclareFields(data::FieldBuilder<RenderSettings>& f);

  /// Ambient light on surfaces facing up.
  Color ambientSky{0.55f, 0.62f, 0.75f, 1.0f};
  /// Ambient light on surfaces facing down.
  Color ambientGround{0.35f, 0.32f, 0.3f, 1.0f};
  /// The sky straight up.
  Color skyColor{0.36f, 0.62f, 0.93f, 1.0f};
  /// The sky at the horizon, and the colour fog fades to.
  Color horizonColor{0.85f, 0.91f, 0.97f, 1.0f};
  bool fog = true;
  /// Distance from the camera where fog begins and where it hides everything, in metres.
  float fogStart = 40.0f;
  float fogEnd = 160.0f;
};

}  // namespace engine::render
