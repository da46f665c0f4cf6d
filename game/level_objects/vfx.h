#pragma once

#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/math/math.h"
#include "engine/render/particle_system.h"

namespace game {

/// A fluent wrapper for one-shot particle effects made from a template:
/// SummonEffect(pos).SetSartColor(c).SetMaterialColor(c).PlayAndDestroy().
class VFX {
 public:
  /// Keeps the template of the effect.
  explicit VFX(const engine::SceneObject* vfxTemplate);

  /// The template given to the constructor.
  const engine::SceneObject* VfxTemplate() const { return _vfxTemplate.Get(); }
  /// The copy made by the last SummonEffect, or nullptr.
  engine::SceneObject* Instantiated() const { return _vfxInstantiated.Get(); }
  /// The particle effect of the last copy, or nullptr.
  engine::render::ParticleSystem* Particles() const { return _ps.Get(); }

  /// Makes a copy of the template at pos with no rotation and keeps it (earlier copies stay).
  /// Without a template: an error line, and nothing is kept.
  VFX& SummonEffect(const engine::Vec3& pos);
  /// Sets the start colour of the summoned effect to the single colour color.
  VFX& SetSartColor(const engine::Color& color);
  /// Sets the colour of the summoned effect's own particle material.
  VFX& SetMaterialColor(const engine::Color& color);
  /// Plays the summoned effect and destroys its object after the effect's duration.
  void PlayAndDestroy();

 private:
  bool HasEffect(const char* what) const;

  engine::Ref<engine::render::ParticleSystem> _ps;
  engine::Ref<const engine::SceneObject> _vfxTemplate;
  engine::Ref<engine::SceneObject> _vfxInstantiated;
};

}  // namespace game
