#pragma once

#include "game/level_objects/vfx.h"

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"

#include <optional>

namespace game {

/// Owns a VFX made from a template before its first frame.
class VFXcaster : public engine::Component {
 public:
  /// Scene-file fields: _VFXtemplate.
  static void DeclareFields(engine::data::FieldBuilder<VFXcaster>& f);

  /// The wrapper; made on first use if the first frame has not come yet.
  VFX& GetVFX();

  /// Makes the wrapper from the template.
  void Start() override;

  /// The effect template.
  engine::Ref<engine::SceneObject> _vfxTemplate;

 private:
  std::optional<VFX> _vfx;
};

}  // namespace game
