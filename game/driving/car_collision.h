#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/data/field_builder_fwd.h"
#include "game/driving/level_data_check.h"

namespace engine {
class Transform;
}

namespace game {

class CarMover;
class RoadCreatorMover;
class IFinish;

/// The car's side of crashes and the finish: an obstacle throws the car up, stops the machine
/// and fails the level 1.5 s later; the finish slows everything to rest and then calls the tube
/// with the trunk. Once finished, obstacles no longer crash the car.
class CarCollision : public engine::Component {
 public:
  /// "_roadMover", "_carMover" and "_carTrunk".
  static void DeclareFields(engine::data::FieldBuilder<CarCollision>& f);

  /// The crash, called by an obstacle the car touched; ignored once the level has ended or the
  /// car has reached the finish.
  void Collision();
  /// The finish hand-off: the machine slows to rest, and once the car's speed has reached 0 the
  /// finish's tube is called with the trunk. finish must outlive the hand-off.
  void Finish(IFinish& finish);

  /// True once Finish has been called.
  bool Finished() const { return _finished; }

 private:
  bool HasReferences();
  engine::Routine CallFailUICourutine();
  engine::Routine FinishCourutine(IFinish& finish);

  engine::Ref<RoadCreatorMover> _roadMover;
  engine::Ref<CarMover> _carMover;
  engine::Ref<engine::Transform> _carTrunk;
  bool _finished = false;
  LevelDataCheck _check;
};

}  // namespace game
