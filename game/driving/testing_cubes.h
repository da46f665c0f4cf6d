#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/physics/rigidbody.h"

namespace game {

/// A test body: while the Up Arrow key is held it moves its rigid body along the world's forward
/// axis at 5 units per second, by physics moves.
class TestingCubes : public engine::Component {
 public:
  /// No scene-file fields.
  static void DeclareFields(engine::data::FieldBuilder<TestingCubes>& /*f*/);

  /// Finds the own rigid body.
  void Awake() override;
  /// Reads whether the Up Arrow key is held.
  void Update() override;
  /// Moves the body forward while the key is held.
  void FixedUpdate() override;

  /// Whether the Up Arrow key was held in the latest frame.
  bool IsGoing() const { return _go; }

 private:
  engine::Ref<engine::Rigidbody> _rb;
  bool _go = false;
};

}  // namespace game
