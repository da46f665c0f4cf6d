#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_builder_fwd.h"

#include <utility>
#include <vector>

namespace engine {
class SceneObject;
}

namespace game {

/// Picks one of the cargo variants of the car when the level is created: every variant is
/// switched off, then one drawn at random is switched on, so the others never reach physics.
class CargoChooser : public engine::Component {
 public:
  /// Runs the variant choice.
  void Awake() override;

  /// "_cargo": the variants, as a rule each a group object holding a set of items.
  static void DeclareFields(engine::data::FieldBuilder<CargoChooser>& f);

  /// The variants.
  const std::vector<engine::Ref<engine::SceneObject>>& Variants() const { return _cargo; }
  /// Replaces the variants; takes effect at the next choice (when the component wakes).
  void SetVariants(std::vector<engine::Ref<engine::SceneObject>> variants) {
    _cargo = std::move(variants);
  }

 private:
  void Init();

  std::vector<engine::Ref<engine::SceneObject>> _cargo;
};

}  // namespace game
