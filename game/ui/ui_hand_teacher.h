#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/tween/tween_handle.h"

namespace game {

/// The tutorial hand: swings between its resting local x and the mirrored -x as a hint for the
/// steering drag, and goes away at the first press anywhere on the screen.
class UiHandTeacher : public engine::Component {
 public:
  /// Binds the fields scene files may set (none).
  static void DeclareFields(engine::data::FieldBuilder<UiHandTeacher>&);
  /// Starts the endless back-and-forth swing on scaled game time.
  void Start() override;
  /// Removes the hand's object when the pointer went down in this frame.
  void Update() override;

  /// Seconds for one way of the swing.
  static constexpr float kSwingDuration = 0.65f;

 private:
  engine::TweenHandle _swing;
};

}  // namespace game
