#include "game/ui/menu_panel.h"

#include "engine/core/trace.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui_rect.h"

namespace game {

void MenuPanel::Start() { CaptureRest(); }

void MenuPanel::CaptureRest() {
  if (_captured) return;
  _captured = true;
  _rect = GetComponent<engine::ui::UIRect>();
  if (_rect) _startPos = _rect->AnchoredPosition();
}

void MenuPanel::SlideIn(bool independentOfTimeScale) {
  SlideTo(engine::Vec2(0.0f), independentOfTimeScale);
}

void MenuPanel::SlideOut(bool independentOfTimeScale) {
  CaptureRest();
  SlideTo(_startPos, independentOfTimeScale);
}

void MenuPanel::SlideTo(const engine::Vec2& target, bool independentOfTimeScale) {
  CaptureRest();
  engine::Ref<engine::ui::UIRect> rect = _rect;
  if (!rect) return;
  // A slide that is still running stops where it is, so the new one starts from there and the
  // panel ends at the target of the slide started last.
  _slide.Kill();
  _slide = engine::Tween::AnchoredMove(
      engine::Ref<engine::Component>(rect.Get()),
      [rect]() { return rect ? rect->AnchoredPosition() : engine::Vec2(0.0f); },
      [rect](engine::Vec2 position) {
        if (rect) rect->SetAnchoredPosition(position);
      },
      target, kSlideDuration);
  _slide.SetUpdate(independentOfTimeScale);
}

void MenuPanel::TracePanel(const char* panel, bool open) const {
  engine::Trace::Record("panel", {{"panel", panel}, {"action", open ? "open" : "close"}});
}

}  // namespace game
