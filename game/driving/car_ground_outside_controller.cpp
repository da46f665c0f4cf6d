/*
 * Watches for the moment the ground under the car ends and then hands the car from scripted
 * driving to physics. Awake adds the checker that Update queries each frame until the first miss.
 */
#include "game/driving/car_ground_outside_controller.h"

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/data/field_codec.h"
#include "engine/physics/rigidbody.h"
#include "game/driving/car_mover.h"
#include "game/driving/ground_hit_cheker.h"

namespace game {

void CarGroundOutsideController::Awake() {
  _groundChecker = GetSceneObject().AddComponent<GroundHitCheker>();
}

void CarGroundOutsideController::Update() {
  if (_losing) {
    return;
  }
  GroundHitCheker* checker = _groundChecker.Get();
  // A missing checker counts as still being on the ground, so it never triggers a fall.
  if (checker == nullptr || checker->IsOnGround(engine::Vec3(0.0f, -1.0f, 0.0f))) {
    return;
  }
  // Latched before the reaction, so a missing component is logged once and not on every frame.
  _losing = true;
  CarFalls();
}

void CarGroundOutsideController::CarFalls() {
  CarMover* mover = GetComponent<CarMover>();
  if (mover == nullptr) {
    engine::Log::Error("[driving] CarGroundOutsideController on '" + GetSceneObject().Path() +
                       "': missing component CarMover");
    return;
  }
  // The mover must stop first, as it would otherwise overwrite the body's velocity on its next
  // physics step and cancel the fall.
  mover->Stop();
  engine::Rigidbody* rb = GetComponent<engine::Rigidbody>();
  if (rb == nullptr) {
    engine::Log::Error("[driving] CarGroundOutsideController on '" + GetSceneObject().Path() +
                       "': missing component Rigidbody");
    return;
  }
  rb->SetConstraints(engine::RigidbodyConstraints::None);
  rb->SetUseGravity(true);
  // The car faces back along the road, so a push against its forward axis carries it on over
  // the edge.
  rb->AddForce(-3.0f * GetTransform().Forward(), engine::ForceMode::Impulse);
}

void CarGroundOutsideController::DeclareFields(
    engine::data::FieldBuilder<CarGroundOutsideController>&) {}

}  // namespace game
