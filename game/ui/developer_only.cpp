#include "game/ui/developer_only.h"

#include "engine/core/profile.h"
#include "engine/core/scene_object.h"

namespace game {

void DeveloperOnly::Awake() {
  if (!engine::IsDeveloperProfile()) GetSceneObject().SetActive(false);
}

}  // namespace game
