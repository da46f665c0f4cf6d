/*
 * Switches its object off in Awake outside the developer profile; it binds no fields for scene
 * files.
 */
#include "game/ui/developer_only.h"

#include "engine/base/profile.h"
#include "engine/core/scene_object.h"
#include "engine/data/field_codec.h"

namespace game {

void DeveloperOnly::Awake() {
  if (!engine::IsDeveloperProfile()) GetSceneObject().SetActive(false);
}

void DeveloperOnly::DeclareFields(engine::data::FieldBuilder<DeveloperOnly>&) {}

}  // namespace game
