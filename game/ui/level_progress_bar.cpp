#include "game/ui/level_progress_bar.h"

#include "engine/base/log.h"
#include "engine/core/trace.h"
#include "engine/data/field_codec.h"
#include "engine/ui/ui_rect.h"
#include "game/flow/api/level_tally.h"

#include <cmath>

namespace game {

void LevelProgressBar::DeclareFields(engine::data::FieldBuilder<LevelProgressBar>& f) {
  f.Field("_fill", &LevelProgressBar::_fill);
}

void LevelProgressBar::Start() {
  if (!_fill) engine::Log::Error("[ui] LevelProgressBar: _fill is not set");
  Show(LevelTally::Progress());
}

void LevelProgressBar::Update() { Show(LevelTally::Progress()); }

void LevelProgressBar::Show(float share) {
  if (share == _shown) return;
  // A new level starts the bar again from the left.
  if (share < _shown) _tracedSteps = 0;
  _shown = share;
  if (engine::ui::UIRect* fill = _fill.Get()) {
    // The fill is exactly the left share of the track, whatever size the scene gave it.
    fill->SetAnchorMin(engine::Vec2(0.0f, 0.0f));
    fill->SetAnchorMax(engine::Vec2(share, 1.0f));
    fill->SetSizeDelta(engine::Vec2(0.0f, 0.0f));
    fill->SetAnchoredPosition(engine::Vec2(0.0f, 0.0f));
  }
  // Whole steps passed, counted so that a share just short of a step (0.2999...) is not it.
  const int steps = static_cast<int>(std::floor(share * kTracedSteps + 1e-4f));
  if (steps > _tracedSteps) {
    _tracedSteps = steps;
    engine::Trace::Record(
        "progress", {{"fill", static_cast<double>(steps) / static_cast<double>(kTracedSteps)}});
  }
}

}  // namespace game
