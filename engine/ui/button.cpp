/*
 * Keeps a button's look in step with its state and runs its calls when it is clicked. Changes of
 * the pressed or interactable state end in ApplyLook, which picks one tint for the graphic. Awake
 * checks the calls from the data once and only logs the misses. Click checks each target again,
 * because an earlier call in the same click may have destroyed it.
 */
#include "engine/ui/button.h"

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/trace.h"
#include "engine/data/field_codec.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_actions.h"

#include <exception>

namespace engine::ui {

// Names each copied field by hand, so a new data field must be added here too. The listeners and
// the pressed state keep their defaults, and a copy made during a press starts released.
Button::Button(const Button& other)
    : Component(other),
      _interactable(other._interactable),
      _onClick(other._onClick),
      _normalColor(other._normalColor),
      _pressedColor(other._pressedColor),
      _disabledColor(other._disabledColor),
      _pressedScale(other._pressedScale) {}

void Button::DeclareFields(data::FieldBuilder<Button>& f) {
  f.Field("interactable", &Button::_interactable)
      .Field("onClick", &Button::_onClick)
      .Field("normalColor", &Button::_normalColor)
      .Field("pressedColor", &Button::_pressedColor)
      .Field("disabledColor", &Button::_disabledColor)
      .Field("pressedScale", &Button::_pressedScale);
}

void Button::SetInteractable(bool interactable) {
  _interactable = interactable;
  // Cleared directly rather than through SetPressed, so the look is applied once, by the call
  // below.
  if (!interactable) _pressed = false;
  ApplyLook();
}

Graphic* Button::TargetGraphic() const { return GetComponent<Graphic>(); }

void Button::SetPressed(bool pressed) {
  if (_pressed == pressed) return;
  _pressed = pressed;
  ApplyLook();
}

void Button::ApplyLook() {
  if (Graphic* graphic = TargetGraphic()) {
    // The disabled tint wins over the pressed one.
    graphic->SetTint(!_interactable ? _disabledColor : _pressed ? _pressedColor : _normalColor);
  }
}

void Button::Awake() {
  std::string path = GetSceneObject().Path();
  for (size_t i = 0; i < _onClick.size(); ++i) {
    const UIAction& action = _onClick[i];
    std::string where = "[ui] button '" + path + "' onClick[" + std::to_string(i) + "]";
    if (!action.target) {
      Log::Error(where + " has no target");
    } else if (UIActions::Resolve(*action.target, action.method) == nullptr) {
      Log::Error(where + ": no component of '" + action.target->GetSceneObject().Path() +
                 "' has the method \"" + action.method + "\"");
    }
  }
  ApplyLook();
}

void Button::OnDisable() { SetPressed(false); }

void Button::Click() {
  // Returning before the trace means an ignored click leaves no event.
  if (!_interactable || !IsActiveAndEnabled()) return;
  // Taken before any call runs, so later messages still name the path the button had when clicked.
  std::string path = GetSceneObject().Path();
  Trace::Record("ui_click", Trace::Fields{{"object", path}});
  // A call may destroy this button's object or load another scene; destruction waits for the end
  // of the frame, so the copies below stay valid, and each target is checked before it is used.
  std::vector<UIAction> actions = _onClick;
  std::vector<std::function<void()>> listeners = _listeners;
  for (size_t i = 0; i < actions.size(); ++i) {
    const UIAction& action = actions[i];
    std::string where = "[ui] button '" + path + "' onClick[" + std::to_string(i) + "]";
    if (!action.target) {
      Log::Error(where + " has no target");
      // Only this entry is skipped; the later calls and the listeners still run.
      continue;
    }
    if (auto error = UIActions::Invoke(*action.target, action.method)) {
      Log::Error(where + ": " + *error);
    }
  }
  for (const auto& listener : listeners) {
    // The try sits inside the loop so that one throwing listener does not stop those after it.
    try {
      listener();
    } catch (const std::exception& error) {
      Log::Error("[ui] a listener of button '" + path + "' failed: " + error.what());
    } catch (...) {
      Log::Error("[ui] a listener of button '" + path + "' failed");
    }
  }
}

void UIAction::DeclareFields(data::FieldBuilder<UIAction>& f) {
  f.Field("target", &UIAction::target).Field("method", &UIAction::method);
}

}  // namespace engine::ui
