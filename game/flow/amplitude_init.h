#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"

namespace game {

/// Marks where the analytics service was set up; it has no fields and no behaviour.
class AmplitudeInit : public engine::Component {
 public:
  /// No scene fields.
  static void DeclareFields(engine::data::FieldBuilder<AmplitudeInit>&);
};

}  // namespace game
