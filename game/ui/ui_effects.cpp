/*
 * Plays the particle effects found at the moment of the call, searching the hierarchy anew each
 * time instead of keeping a list.
 */
#include "game/ui/ui_effects.h"

#include "engine/core/scene_object.h"
#include "engine/data/field_codec.h"
#include "engine/render/particle_system.h"

namespace game {

void UIeffects::FireConfeti() {
  for (engine::render::ParticleSystem* effect :
       GetSceneObject().GetComponentsInChildren<engine::render::ParticleSystem>()) {
    effect->Play();
  }
}

void UIeffects::DeclareFields(engine::data::FieldBuilder<UIeffects>&) {}

}  // namespace game
