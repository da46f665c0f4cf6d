#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/data/field_builder_fwd.h"

#include <vector>

namespace engine::ui {
class TextLabel;
class UIRect;
}  // namespace engine::ui

namespace game {

/// The HUD shown while playing: the level number, the pause and restart buttons' handlers and
/// short praise pop-ups.
class InGameUI : public engine::Component {
 public:
  /// Binds the fields scene files may set.
  static void DeclareFields(engine::data::FieldBuilder<InGameUI>& f);
  /// Writes the level text.
  void Start() override;
  /// Rewrites the level text from the stored level.
  void Reload();
  /// Pause button: opens the pause panel through the controller.
  void Pause();
  /// Restart button: InGameButtons::Restart().
  void Restart();
  /// Shows one praise pop-up, unless one is still on screen.
  void CallPerfect();
  /// The pop-up on screen, or none.
  engine::Ref<engine::SceneObject> CurrentPerfect() const { return _currentPerfect; }

  /// Length of a pop-up's animation and its lifetime, in seconds.
  static constexpr float kPerfectsDuration = 1.35f;

 private:
  engine::Ref<engine::ui::TextLabel> _levelText;
  engine::Ref<engine::ui::UIRect> _perfectRect;
  std::vector<engine::Ref<engine::SceneObject>> _perfects;
  float _perfectsDuration = kPerfectsDuration;
  engine::Ref<engine::SceneObject> _currentPerfect;
};

}  // namespace game
