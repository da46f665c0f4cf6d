#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"

namespace game {

/// Screen effects of the interface: fires the confetti of a won level. The particle effects sit
/// on its own scene object and below it.
class UIeffects : public engine::Component {
 public:
  /// Binds the fields scene files may set (none).
  static void DeclareFields(engine::data::FieldBuilder<UIeffects>&);
  /// Starts every particle effect on this object and on the active objects below it, in
  /// hierarchy order. Nothing happens when there is none.
  void FireConfeti();
};

}  // namespace game
