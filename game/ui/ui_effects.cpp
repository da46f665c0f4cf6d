/*
 * Looks the particle systems up at each call, so effects added to the hierarchy later need no
 * registration.
 */
#include "game/ui/ui_effects.h"

#include "engine/core/scene_object.h"
#include "engine/render/particle_system.h"

namespace game {

void UIeffects::FireConfeti() {
  for (engine::render::ParticleSystem* effect :
       GetSceneObject().GetComponentsInChildren<engine::render::ParticleSystem>()) {
    effect->Play();
  }
}

}  // namespace game
