/*
 * Makes the VFX wrapper in Start, and on demand in GetVFX.
 */
#include "game/level_objects/vfx_caster.h"

namespace game {

void VFXcaster::Start() { _vfx.emplace(_vfxTemplate.Get()); }

VFX& VFXcaster::GetVFX() {
  if (!_vfx) _vfx.emplace(_vfxTemplate.Get());
  return *_vfx;
}

}  // namespace game
