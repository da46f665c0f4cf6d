/*
 * Keeps one live instance registered and destroys the scene object of another that wakes
 * meanwhile; the interface calls have empty bodies.
 */
#include "game/ui/ui.h"

#include "engine/core/world.h"
#include "engine/data/field_codec.h"

namespace game {

void UI::Awake() {
  if (_instance && _instance.Get() != this) {
    engine::Destroy(&GetSceneObject());
    return;
  }
  _instance = this;
}

void UI::UpdateSlider(float /*value*/) {}

void UI::EnableWinUI() {}

void UI::EnableGameOverUI() {}

void UI::DeclareFields(engine::data::FieldBuilder<UI>&) {}

}  // namespace game
