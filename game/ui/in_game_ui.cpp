#include "game/ui/in_game_ui.h"

#include "engine/base/log.h"
#include "engine/base/random.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/data/field_codec.h"
#include "engine/tween/tween.h"
#include "engine/ui/text_label.h"
#include "engine/ui/ui_rect.h"
#include "game/flow/api/prefs_wrapper.h"
#include "game/ui/in_game_buttons.h"
#include "game/ui/pause_menu.h"
#include "game/ui/ui_access.h"

#include <string>

namespace game {

void InGameUI::DeclareFields(engine::data::FieldBuilder<InGameUI>& f) {
  f.Field("_levelText", &InGameUI::_levelText)
      .Field("_perfectRect", &InGameUI::_perfectRect)
      .Field("_perfects", &InGameUI::_perfects);
}

void InGameUI::Start() { Reload(); }

void InGameUI::Reload() {
  if (_levelText) {
    _levelText->SetText(std::to_string(PrefsWrapper::Level()));
  } else {
    engine::Log::Error("[ui] InGameUI: _levelText is not set");
  }
}

void InGameUI::Pause() {
  if (UIcontroller* controller = ui_access::Controller("InGameUI.Pause")) {
    controller->ShowMenu<PauseMenu>();
  }
}

void InGameUI::Restart() { InGameButtons::Restart(); }

void InGameUI::CallPerfect() {
  if (_currentPerfect) return;
  if (_perfects.empty() || !_perfectRect) {
    engine::Log::Error("[ui] InGameUI.CallPerfect: _perfects is empty or _perfectRect is not set");
    return;
  }
  const int index = engine::Random::Range(0, static_cast<int>(_perfects.size()));
  engine::SceneObject* original = _perfects[static_cast<size_t>(index)].Get();
  if (original == nullptr) {
    engine::Log::Error("[ui] InGameUI.CallPerfect: template " + std::to_string(index) +
                       " of _perfects is missing");
    return;
  }
  engine::ui::SyncLayout(_perfectRect->GetSceneObject());
  const engine::Vec3 at = _perfectRect->GetTransform().Position();
  engine::SceneObject* copy = engine::Instantiate(*original, at, engine::Quat(1, 0, 0, 0));

  // The copy goes under the praise rectangle first and the animations start after: a tween
  // takes its start value when it is made, so a shake begun before the move would keep shaking
  // around the position the copy had outside the canvas.
  copy->GetTransform().SetParent(&_perfectRect->GetTransform(), true);
  // The move keeps the world position only: the pop-up keeps its template's own scale under the
  // rectangle, so it has the same size on every screen whatever the canvas scale is.
  copy->GetTransform().SetLocalScale(original->GetTransform().LocalScale());
  if (auto* rect = copy->GetComponent<engine::ui::UIRect>()) {
    engine::Ref<engine::ui::UIRect> ref(rect);
    engine::Tween::AnchoredShake(
        engine::Ref<engine::Component>(rect),
        [ref]() { return ref ? ref->AnchoredPosition() : engine::Vec2(0.0f); },
        [ref](engine::Vec2 position) {
          if (ref) ref->SetAnchoredPosition(position);
        },
        _perfectsDuration, 30.0f, 10, 90.0f, false, true);
  }
  engine::Tween::PunchScale(copy->GetTransform(), engine::Vec3(0.5f), _perfectsDuration, 10, 1.0f);
  _currentPerfect = copy;
  engine::Destroy(copy, _perfectsDuration);
}

}  // namespace game
