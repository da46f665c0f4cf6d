#include "game/ui/level_progress_bar.h"

#include "engine/core/log.h"
#include "engine/core/trace.h"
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
  if (share < _shown) _traced = 0.0f;
  _shown = share;
  if (engine::ui::UIRect* fill = _fill.Get()) {
    fill->SetAnchorMin(engine::Vec2(0.0f, 0.0f));
    fill->SetAnchorMax(engine::Vec2(share, 1.0f));
  }
  if (share >= 1.0f || share - _traced >= kTracedStep) {
    if (_traced >= 1.0f) return;
    _traced = share >= 1.0f ? 1.0f : std::floor(share / kTracedStep) * kTracedStep;
    engine::Trace::Record("progress", {{"fill", std::round(static_cast<double>(share) * 1000.0) / 1000.0}});
  }
}

}  // namespace game
