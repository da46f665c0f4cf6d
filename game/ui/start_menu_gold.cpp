/*
 * Fills one label with the stored diamond total, at start and again on each call to
 * UpdateGoldText.
 */
#include "game/ui/start_menu_gold.h"

#include "engine/base/log.h"
#include "engine/data/field_codec.h"
#include "engine/ui/text_label.h"
#include "game/flow/api/gold_total.h"

#include <optional>

namespace game {

void StartMenuGold::DeclareFields(engine::data::FieldBuilder<StartMenuGold>& f) {
  f.Field("_goldText", &StartMenuGold::_goldText);
}

void StartMenuGold::Start() { UpdateGoldText(); }

void StartMenuGold::UpdateGoldText() {
  engine::ui::TextLabel* label = _goldText.Get();
  if (label == nullptr) {
    engine::Log::Error("[ui] StartMenuGold: _goldText is not set");
    return;
  }
  const std::optional<int> total = GoldTotal::Read();
  // A missing total gives an empty text, so it cannot be mistaken for a real zero, which reads
  // "DIAMONDS 0".
  label->SetText(total ? Text(*total) : std::string());
}

std::string StartMenuGold::Text(int total) { return "DIAMONDS " + std::to_string(total); }

}  // namespace game
