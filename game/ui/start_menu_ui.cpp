/*
 * Copies the stored level number into one label at start; nothing here watches the store, so
 * UpdateLevelText has to be called again after the level changes.
 */
#include "game/ui/start_menu_ui.h"

#include "engine/base/log.h"
#include "engine/data/field_codec.h"
#include "engine/ui/text_label.h"
#include "game/flow/api/prefs_wrapper.h"

#include <string>

namespace game {

void StartMenuUI::DeclareFields(engine::data::FieldBuilder<StartMenuUI>& f) {
  f.Field("_levelText", &StartMenuUI::_levelText);
}

void StartMenuUI::Start() { UpdateLevelText(); }

void StartMenuUI::UpdateLevelText() {
  if (_levelText) {
    _levelText->SetText(std::to_string(PrefsWrapper::Level()));
  } else {
    engine::Log::Error("[ui] StartMenuUI: _levelText is not set");
  }
}

}  // namespace game
