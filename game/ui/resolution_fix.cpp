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
  camera->fieldOfView = FieldOfViewFor(engine::Screen::Width(), engine::Screen::Height());
}

}  // namespace game
