#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"

namespace game {

/// Fits the camera on the same object to the screen: its vertical field of view follows the line
/// through two set points of the screen's height-to-width ratio, without a limit. Set at start and
/// again whenever the screen's size changes (a phone turned, a window resized), unless something
/// else has set the camera's field of view since (an end-of-level shot keeps its own).
class ResolutionFix : public engine::Component {
 public:
  /// Binds the fields scene files may set.
  static void DeclareFields(engine::data::FieldBuilder<ResolutionFix>& f);
  /// Sets the camera's field of view from the screen's ratio.
  void Start() override;
  /// Sets it again when the screen's size changed since.
  void LateUpdate() override;
  /// The field of view for a screen of width x height pixels.
  float FieldOfViewFor(int width, int height) const;

 private:
  float _defaultRatio1 = 2.1642f;
  float _defaultRatio2 = 1.334f;
  float _defaultfocalL1 = 36.8228f;
  float _defaultfocalL2 = 50.0f;
  /// False when there was nothing to fit (no camera, no screen, equal set points).
  bool _fitted = false;
  /// The screen size and the field of view of the last fit.
  int _fittedWidth = 0;
  int _fittedHeight = 0;
  float _fittedFieldOfView = 0.0f;
};

}  // namespace game
