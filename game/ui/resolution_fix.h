#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"

namespace game {

/// Fits the camera on the same object to the screen once: its vertical field of view follows the
/// line through two set points of the screen's height-to-width ratio, without a limit.
class ResolutionFix : public engine::Component {
 public:
  /// Binds the fields scene files may set.
  static void DeclareFields(engine::data::FieldBuilder<ResolutionFix>& f);
  /// Sets the camera's field of view from the screen's ratio.
  void Start() override;
  /// The field of view for a screen of width x height pixels.
  float FieldOfViewFor(int width, int height) const;

 private:
  float _defaultRatio1 = 2.1642f;
  float _defaultRatio2 = 1.334f;
  float _defaultfocalL1 = 36.8228f;
  float _defaultfocalL2 = 50.0f;
};

}  // namespace game
