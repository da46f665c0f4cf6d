#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/physics/rigidbody.h"

namespace game {

/// A rigid body that rides with the car: when created it leaves an empty anchor at its own pose
/// under _carTransform, and every physics step it moves (by physics moves, so it still collides)
/// to the anchor's world pose. Without a _carTransform the anchor stays at the top of the scene and
/// the part holds its first pose.
class TrunkPart : public engine::Component {
 public:
  /// Scene-file fields: _carTransform.
  static void DeclareFields(engine::data::FieldBuilder<TrunkPart>& f);

  /// Finds the own rigid body and places the anchor.
  void Awake() override;
  /// Moves the body to the anchor's world position and rotation.
  void FixedUpdate() override;

  /// The anchor object ("<own name> target"), or none before Awake.
  engine::SceneObject* Target() const { return _target.Get(); }

  /// The car (or the part of it) to ride with.
  engine::Ref<engine::Transform> _carTransform;

 private:
  void Init();

  engine::Ref<engine::SceneObject> _target;
  engine::Ref<engine::Rigidbody> _rb;
};

}  // namespace game
