#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_builder_fwd.h"
#include "game/driving/finish_api.h"
#include "game/level_objects/finish_tube.h"

namespace engine {
class Transform;
}

namespace game {

/// The finish line: a trigger volume on the road. The car driving in is handed over to its
/// CarCollision, which slows it to rest and then calls CallFinishTube with its trunk; the
/// confetti fires at once on arrival.
class Finish : public engine::Component, public IFinish {
 public:
  /// Hands the car over and fires the confetti when a collider of a car enters.
  void OnTriggerEnter(engine::Collider& other) override;
  /// Starts the tube over trunk; called once the car has stopped.
  void CallFinishTube(engine::Transform& trunk) override;

  /// "_finishTube" and "_confetti" (parent of the confetti emitters).
  static void DeclareFields(engine::data::FieldBuilder<Finish>& f);

  /// The tube of this finish.
  engine::Ref<FinishTube>& Tube() { return _finishTube; }
  /// The parent of the confetti emitters.
  engine::Ref<engine::Transform>& Confetti() { return _confetti; }

 private:
  void FireConfetti();

  engine::Ref<FinishTube> _finishTube;
  engine::Ref<engine::Transform> _confetti;
};

}  // namespace game
