/*
 * Sets a camera's field of view from the screen's height-to-width ratio and keeps it fitted as the
 * screen size changes. Start makes the first fit and records the size and angle used; LateUpdate
 * compares against that record and refits only while the camera still holds the recorded angle.
 */
#include "game/ui/resolution_fix.h"

#include "engine/base/log.h"
#include "engine/core/input.h"
#include "engine/core/scene_object.h"
#include "engine/data/field_codec.h"
#include "engine/render/camera.h"

namespace game {

void ResolutionFix::DeclareFields(engine::data::FieldBuilder<ResolutionFix>& f) {
  f.Field("_defaultRatio1", &ResolutionFix::_defaultRatio1)
      .Field("_defaultRatio2", &ResolutionFix::_defaultRatio2)
      .Field("_defaultfocalL1", &ResolutionFix::_defaultfocalL1)
      .Field("_defaultfocalL2", &ResolutionFix::_defaultfocalL2);
}

// Ratio 1 maps to focal value 1 and ratio 2 to value 2, with a straight line through both. With
// the defaults, 1080 x 1920 has ratio 1.778, so t is about 0.535 and the result about 42.96. The
// width must not be 0 and the two ratios must differ.
float ResolutionFix::FieldOfViewFor(int width, int height) const {
  const float ratio = static_cast<float>(height) / static_cast<float>(width);
  const float t = (ratio - _defaultRatio2) / (_defaultRatio1 - _defaultRatio2);
  return _defaultfocalL2 + (_defaultfocalL1 - _defaultfocalL2) * t;
}

void ResolutionFix::Start() {
  auto* camera = GetComponent<engine::render::Camera>();
  if (camera == nullptr) {
    engine::Log::Error("[ui] ResolutionFix on " + GetSceneObject().Path() + ": no Camera");
    return;
  }
  if (engine::Screen::Width() <= 0 || _defaultRatio1 == _defaultRatio2) {
    engine::Log::Error("[ui] ResolutionFix on " + GetSceneObject().Path() +
                       ": no screen width or equal ratio set points; field of view kept");
    return;
  }
  _fittedWidth = engine::Screen::Width();
  _fittedHeight = engine::Screen::Height();
  camera->fieldOfView = FieldOfViewFor(_fittedWidth, _fittedHeight);
  _fittedFieldOfView = camera->fieldOfView;
  _fitted = true;
}

void ResolutionFix::LateUpdate() {
  if (!_fitted) return;
  const int width = engine::Screen::Width();
  const int height = engine::Screen::Height();
  if (width == _fittedWidth && height == _fittedHeight) return;
  // Returns before the size is recorded, so an empty screen leaves the last fit in force.
  if (width <= 0 || height <= 0) return;
  auto* camera = GetComponent<engine::render::Camera>();
  _fittedWidth = width;
  _fittedHeight = height;
  // A field of view set by someone else since the last fit is theirs to keep.
  if (camera == nullptr || camera->fieldOfView != _fittedFieldOfView) {
    // Ends the fitting for good, since only Start sets this flag.
    _fitted = false;
    return;
  }
  camera->fieldOfView = FieldOfViewFor(width, height);
  _fittedFieldOfView = camera->fieldOfView;
}

}  // namespace game
