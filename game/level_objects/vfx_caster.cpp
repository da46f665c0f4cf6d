/*
 * Wraps the scene file's template in a VFX; the field must be loaded first, because the wrapper
 * takes its template only at construction.
 */
#include "game/level_objects/vfx_caster.h"

#include "engine/data/component_registry.h"
#include "engine/data/field_codec.h"

namespace game {

void VFXcaster::Start() { _vfx.emplace(_vfxTemplate.Get()); }

VFX& VFXcaster::GetVFX() {
  if (!_vfx) _vfx.emplace(_vfxTemplate.Get());
  return *_vfx;
}

void VFXcaster::DeclareFields(engine::data::FieldBuilder<VFXcaster>& f) {
  f.Field("_VFXtemplate", &VFXcaster::_vfxTemplate);
}

}  // namespace game
