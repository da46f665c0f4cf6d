#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_builder_fwd.h"

namespace game {

/// An older interface component, kept for the scenes that carry it: it registers one instance
/// and otherwise does nothing; the panels and the HUD do the interface's work.
class UI : public engine::Component {
 public:
  /// Binds the fields scene files may set (none).
  static void DeclareFields(engine::data::FieldBuilder<UI>&);
  /// The registered instance, or nullptr once its object is gone.
  static UI* Instance() { return _instance.Get(); }
  /// Registers this one, or removes its own object when another instance is registered.
  void Awake() override;
  /// Does nothing.
  void UpdateSlider(float value);
  /// Does nothing.
  void EnableWinUI();
  /// Does nothing.
  void EnableGameOverUI();

 private:
  static inline engine::Ref<UI> _instance;
};

}  // namespace game
