/*
 * Copies a particle effect template into the scene, recolours the copy and plays it. SummonEffect
 * has to come first, because the later calls act on the particle system it stored; without one
 * they log an error and do nothing else.
 */
#include "game/level_objects/vfx.h"

#include "engine/base/log.h"
#include "engine/core/world.h"

#include <string>

namespace game {

VFX::VFX(const engine::SceneObject* vfxTemplate) : _vfxTemplate(vfxTemplate) {}

bool VFX::HasEffect(const char* what) const {
  // Also false once the particle system is destroyed, so a late call logs instead of reaching it.
  if (_ps) return true;
  engine::Log::Error(std::string("[level_objects] VFX.") + what +
                     ": no summoned effect with a particle system");
  return false;
}

VFX& VFX::SummonEffect(const engine::Vec3& pos) {
  const engine::SceneObject* original = _vfxTemplate.Get();
  if (original == nullptr) {
    engine::Log::Error("[level_objects] VFX.SummonEffect: no effect template");
    return *this;
  }
  engine::SceneObject* copy = engine::Instantiate(*original, pos, engine::Quat(1, 0, 0, 0));
  _vfxInstantiated = copy;
  _ps = copy != nullptr ? copy->GetComponentInChildren<engine::render::ParticleSystem>() : nullptr;
  return *this;
}

VFX& VFX::SetSartColor(const engine::Color& color) {
  if (HasEffect("SetSartColor")) _ps->startColors = {color};
  return *this;
}

VFX& VFX::SetMaterialColor(const engine::Color& color) {
  if (HasEffect("SetMaterialColor")) _ps->materialColor = color;
  return *this;
}

void VFX::PlayAndDestroy() {
  if (!HasEffect("PlayAndDestroy")) return;
  _ps->Play();
  // The delay lets the effect play out: a duration of 2 removes the object two seconds later.
  engine::Destroy(&_ps->GetSceneObject(), _ps->duration);
}

}  // namespace game
