/*
 * Turns a crash or an arrival at the finish into a timed sequence. Both paths act on the machine
 * and the car at once, then leave the delayed part to a routine: the fail call after a pause, or
 * the tube call once the car's speed is gone.
 */
#include "game/driving/car_collision.h"

#include "engine/data/field_codec.h"
#include "game/driving/car_mover.h"
#include "game/driving/finish_api.h"
#include "game/driving/road_creator_mover.h"
#include "game/flow/api/game_monitor_api.h"
#include "game/flow/api/sound_cues.h"

#include "engine/core/transform.h"

namespace game {

void CarCollision::Collision() {
  IGameMonitor* monitor = IGameMonitor::Instance();
  if ((monitor != nullptr && monitor->IsGameEnded()) || _finished || !HasReferences()) {
    return;
  }
  _carMover->DTP();
  _roadMover->Stop();
  SoundCues::Play(SoundCues::Cue::Crash);
  StartRoutine(CallFailUICourutine());
}

engine::Routine CarCollision::CallFailUICourutine() {
  co_await engine::WaitForSeconds(1.5);
  // Looked up again because the monitor may have changed or gone during the wait.
  if (IGameMonitor* monitor = IGameMonitor::Instance()) {
    monitor->Fail();
  }
}

bool CarCollision::HasReferences() {
  // The checks short-circuit, so the first missing reference ends the test.
  return _check.Present(_roadMover, *this, "CarCollision", "_roadMover") &&
         _check.Present(_carMover, *this, "CarCollision", "_carMover") &&
         _check.Present(_carTrunk, *this, "CarCollision", "_carTrunk");
}

void CarCollision::Finish(IFinish& finish) {
  // Set before the reference check, so later obstacles are ignored even when the hand-off cannot
  // start.
  _finished = true;
  if (!HasReferences()) {
    return;
  }
  StartRoutine(FinishCourutine(finish));
}

engine::Routine CarCollision::FinishCourutine(IFinish& finish) {
  _roadMover->Finish();
  // The reference is tested on every pass, since the car can disappear between frames.
  while (_carMover && _carMover->Speed() > 0.0f) {
    co_await engine::WaitForFrame();
  }
  // The car or its trunk may have been destroyed while it rolled to rest.
  if (engine::Transform* trunk = _carTrunk.Get()) {
    finish.CallFinishTube(*trunk);
  }
}

void CarCollision::DeclareFields(engine::data::FieldBuilder<CarCollision>& f) {
  f.Field("_roadMover", &CarCollision::_roadMover)
      .Field("_carMover", &CarCollision::_carMover)
      .Field("_carTrunk", &CarCollision::_carTrunk);
}

}  // namespace game
