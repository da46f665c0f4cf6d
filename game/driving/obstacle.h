#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"

namespace game {

/// An obstacle of the level: moves itself to the layer "Obstacles" (with a mesh collider when it
/// has no collider) and crashes the car that touches it.
class Obstacle : public engine::Component {
 public:
  /// No fields.
  static void DeclareFields(engine::data::FieldBuilder<Obstacle>&);

  /// Adds a mesh collider when there is no collider, and moves the object to "Obstacles".
  void Start() override;
  /// Calls Collision() on the CarCollision of the other party, if it has one.
  void OnCollisionEnter(const engine::Collision& collision) override;
};

}  // namespace game
