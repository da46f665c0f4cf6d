#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"

namespace engine::ui {

/// Settings for an object and everything below it: an alpha that multiplies the graphics' own
/// (for fading whole panels), whether its buttons can be pressed and whether its graphics catch
/// the pointer. Nested groups multiply their alphas and combine their switches.
class CanvasGroup : public Component {
 public:
  /// Binds the fields scene files may set.
  static void DeclareFields(data::FieldBuilder<CanvasGroup>& f);

  /// 0 invisible up to 1 as drawn.
  float Alpha() const { return _alpha; }
  /// Sets the alpha (limited to 0..1 when used).
  void SetAlpha(float alpha) { _alpha = alpha; }
  /// False makes the buttons below ignore the pointer (they still catch it).
  bool Interactable() const { return _interactable; }
  /// Switches the buttons below on or off.
  void SetInteractable(bool interactable) { _interactable = interactable; }
  /// False lets the pointer pass through the graphics below to what lies under them.
  bool BlocksRaycasts() const { return _blocksRaycasts; }
  /// Switches catching the pointer on or off.
  void SetBlocksRaycasts(bool blocks) { _blocksRaycasts = blocks; }

 private:
  float _alpha = 1.0f;
  bool _interactable = true;
  bool _blocksRaycasts = true;
};

/// What the groups on an object and its ancestors add up to.
struct GroupState {
  /// Product of the groups' alphas.
  float alpha = 1.0f;
  /// False when any group switches buttons off.
  bool interactable = true;
  /// False when any group lets the pointer through.
  bool blocksRaycasts = true;

  /// This state with the enabled groups of object applied.
  GroupState With(const SceneObject& object) const;
  /// The state of object from its groups and its ancestors' groups.
  static GroupState Of(const SceneObject& object);
};

}  // namespace engine::ui
