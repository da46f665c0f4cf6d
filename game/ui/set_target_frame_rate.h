#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"

namespace game {

/// Asks the engine for 60 frames per second when created; it stays so for the rest of the run.
class SetTargetFrameRate : public engine::Component {
 public:
  /// Binds the fields scene files may set (none).
  static void DeclareFields(engine::data::FieldBuilder<SetTargetFrameRate>&);
  /// Sets the target frame rate.
  void Awake() override;

  /// The frame rate asked for.
  static constexpr int kTargetFrameRate = 60;
};

}  // namespace game
