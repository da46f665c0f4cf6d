#include "game/ui/button_sounds.h"

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/ui/button.h"
#include "game/flow/api/sound_cues.h"

namespace game {

void ButtonSounds::Start() {
  engine::Scene* scene = GetSceneObject().GetScene();
  if (scene == nullptr) return;
  // Inactive objects too: a button shown later (a developer's, a panel's) clicks alike.
  for (engine::SceneObject* root : scene->Roots()) {
    root->VisitDepthFirst(true, [](const engine::SceneObject& object) {
      for (engine::ui::Button* button : object.GetComponents<engine::ui::Button>()) {
        button->AddListener([] { SoundCues::Play(SoundCues::Cue::Button); });
      }
      return true;
    });
  }
}

}  // namespace game
