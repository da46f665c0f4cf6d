#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/math/math.h"

#include <functional>
#include <string>
#include <vector>

namespace engine::ui {

class Graphic;

/// One call a button makes when clicked: a method registered with UIActions, on a component
/// (or on the first component of an object that has it). In files:
/// {"target": {"ref": "menu"}, "method": "Restart"}, optionally with "component" in the target.
struct UIAction {
  /// The component to call, or the object (its transform) whose components are searched.
  Ref<Component> target;
  /// The registered name of the method.
  std::string method;

  /// Binds the fields files may set.
  static void DeclareFields(data::FieldBuilder<UIAction>& f);
};

/// A pressable rectangle. It reacts to the primary pointer through the graphics of its object and
/// of the objects below it: a press that starts on it shows the pressed look (a tint of the
/// object's graphic, and a slight shrink of its drawing) while the pointer stays on it, and a
/// release on it clicks. A click writes a "ui_click" trace event with the object's path, then makes
/// the onClick calls in order, then calls the listeners added in code. A disabled or
/// non-interactable button does nothing.
class Button : public Component {
 public:
  /// A button with the default colours and no calls.
  Button() = default;
  /// A copy keeps the data (the onClick calls), not the listeners added in code.
  Button(const Button& other);

  /// Binds the fields scene files may set.
  static void DeclareFields(data::FieldBuilder<Button>& f);

  /// Whether the button can be pressed.
  bool Interactable() const { return _interactable; }
  /// Switches pressing on or off; off drops a held press and shows the disabled look.
  void SetInteractable(bool interactable);
  /// The calls made on a click, in order.
  const std::vector<UIAction>& OnClick() const { return _onClick; }
  /// Adds a call made on a click.
  void AddAction(const UIAction& action) { _onClick.push_back(action); }
  /// Adds a function called on a click, after the data's calls. Not copied with the button.
  void AddListener(std::function<void()> listener) { _listeners.push_back(std::move(listener)); }
  /// Clicks: the trace event, the data's calls, the listeners. Failing calls are logged.
  void Click();

  /// True while a press that began on the button is held on it.
  bool IsPressed() const { return _pressed; }
  /// Sets the pressed look; called by the interface system as the pointer moves.
  void SetPressed(bool pressed);
  /// The graphic that shows the button's state: the object's own, or nullptr.
  Graphic* TargetGraphic() const;

  /// Colours the graphic is tinted with in each state.
  const engine::Color& NormalColor() const { return _normalColor; }
  /// The tint while pressed.
  const engine::Color& PressedColor() const { return _pressedColor; }
  /// The tint while not interactable.
  const engine::Color& DisabledColor() const { return _disabledColor; }
  /// How much smaller the button and everything on it is drawn while pressed (1 for no change).
  /// Only the drawing shrinks: the pointer still hits the full rectangle.
  float PressedScale() const { return _pressedScale; }
  /// Sets the pressed scale.
  void SetPressedScale(float scale) { _pressedScale = scale; }

  /// Checks the onClick calls against the registered methods (an error line for each miss)
  /// and shows the state's look.
  void Awake() override;
  /// Drops the pressed look.
  void OnDisable() override;

 private:
  void ApplyLook();

  bool _interactable = true;
  std::vector<UIAction> _onClick;
  engine::Color _normalColor{1.0f, 1.0f, 1.0f, 1.0f};
  engine::Color _pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  engine::Color _disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float _pressedScale = 0.96f;
  std::vector<std::function<void()>> _listeners;
  bool _pressed = false;
};

}  // namespace engine::ui
