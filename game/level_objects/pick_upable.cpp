/*
 * Puts pick-up effects under one shared parent and removes the collected item. Start looks the
 * parent up once and PickUp reuses it, so a pick-up before Start leaves its effect at the scene
 * root.
 */
#include "game/level_objects/pick_upable.h"

#include "game/toolkit/enum_helpers.h"

#include "engine/base/log.h"
#include "engine/core/world.h"

namespace game {

void PickUpable::Start() {
  const std::string tag = EnumName(Utils::Tags::VFXcollector);
  engine::SceneObject* collector = engine::FindWithTag(tag);
  if (collector == nullptr) {
    engine::Log::Error("[level_objects] " + GetSceneObject().Path() + ": no object tagged '" + tag +
                       "'; pick-up effects stay scene roots");
    return;
  }
  _parentForVfx = &collector->GetTransform();
}

void PickUpable::PickUp(engine::SceneObject& item, const engine::SceneObject* vfxPickUp,
                        const engine::Vec3& VfxPosition, bool needToDestroyPickUpItem) {
  if (vfxPickUp != nullptr) {
    engine::SceneObject* effect =
        engine::Instantiate(*vfxPickUp, VfxPosition, engine::Quat(1, 0, 0, 0));
    // The reference tests false once the collector is destroyed, so the effect then stays a root.
    if (effect != nullptr && _parentForVfx) {
      effect->GetTransform().SetParent(_parentForVfx.Get(), true);
    }
  } else {
    engine::Log::Error("[level_objects] " + item.Path() + ": no pick-up effect template");
  }
  // Runs even when the template is missing, so the item still goes.
  if (needToDestroyPickUpItem) engine::Destroy(&item);
}

}  // namespace game
