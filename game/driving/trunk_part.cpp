/*
 * Makes a body follow a transform: Init leaves an anchor object at the starting pose, and
 * FixedUpdate sends the body to wherever that anchor has been carried.
 */
#include "game/driving/trunk_part.h"

#include "engine/core/world.h"
#include "engine/data/component_registry.h"
#include "engine/data/field_codec.h"

namespace game {

void TrunkPart::Awake() {
  _rb = GetComponent<engine::Rigidbody>();
  Init();
}

void TrunkPart::Init() {
  engine::Transform& own = GetTransform();
  engine::SceneObject* target =
      engine::CreateObject(GetSceneObject().Name() + " target", GetSceneObject().GetScene());
  // The pose is set before the parent and kept in world space, so the anchor holds the part's
  // initial offset from the car.
  target->GetTransform().SetPositionAndRotation(own.Position(), own.Rotation());
  // Without a car the anchor stays at the top of the scene and holds the first pose.
  target->GetTransform().SetParent(_carTransform.Get(), true);
  _target = target;
}

void TrunkPart::FixedUpdate() {
  engine::SceneObject* target = _target.Get();
  engine::Rigidbody* rb = _rb.Get();
  // Without an anchor or a rigid body the part is not moved.
  if (target == nullptr || rb == nullptr) return;
  rb->MovePosition(target->GetTransform().Position());
  rb->MoveRotation(target->GetTransform().Rotation());
}

void TrunkPart::DeclareFields(engine::data::FieldBuilder<TrunkPart>& f) {
  f.Field("_carTransform", &TrunkPart::_carTransform);
}

}  // namespace game
