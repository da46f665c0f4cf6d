#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_codec.h"
#include "engine/math/math.h"
#include "game/driving/finish_api.h"
#include "game/level_objects/finish_tube.h"

namespace engine {
class Transform;
}

namespace game {

class RoadCreatorMover;

/// The finish line: a trigger volume on the road. The car driving in is handed over to its
/// CarCollision, which slows it to rest and then calls CallFinishTube with its trunk; the
/// confetti fires at once on arrival.
class Finish : public engine::Component, public IFinish {
 public:
  /// Finds the level's road-laying machine and takes its place as the start of the level.
  void Start() override;
  /// Tells the level's tally how far along the level the machine has come (the share of the
  /// straight distance from the start to the finish that lies behind it) and how fast it drives.
  void Update() override;
  /// Hands the car over and fires the confetti when a collider of a car enters.
  void OnTriggerEnter(engine::Collider& other) override;
  /// Starts the tube over trunk; called once the car has stopped.
  void CallFinishTube(engine::Transform& trunk) override;

  /// "_finishTube" and "_confetti" (parent of the confetti emitters).
  static void DeclareFields(engine::data::FieldBuilder<Finish>& f) {
    f.Field("_finishTube", &Finish::_finishTube).Field("_confetti", &Finish::_confetti);
  }

  /// The tube of this finish.
  engine::Ref<FinishTube>& Tube() { return _finishTube; }
  /// The parent of the confetti emitters.
  engine::Ref<engine::Transform>& Confetti() { return _confetti; }

 private:
  void FireConfetti();

  engine::Ref<FinishTube> _finishTube;
  engine::Ref<engine::Transform> _confetti;
  engine::Ref<RoadCreatorMover> _machine;
  engine::Vec3 _start{0.0f};
  float _speed = 0.0f;
};

}  // namespace game
