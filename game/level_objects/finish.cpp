#include "game/level_objects/finish.h"

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/data/field_codec.h"
#include "engine/physics/collider.h"
#include "engine/render/particle_system.h"
#include "game/driving/car_collision.h"
#include "game/driving/road_creator_mover.h"
#include "game/flow/api/level_tally.h"

#include "engine/core/engine.h"
#include "engine/physics/rigidbody.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

float FlatDistance(const engine::Vec3& a, const engine::Vec3& b) {
  const float dx = a.x - b.x;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

void Finish::Start() {
  // The machine of this finish's own level; another scene's (a show machine) is not it.
  for (RoadCreatorMover* mover : engine::Engine::Current().FindObjectsOfType<RoadCreatorMover>()) {
    if (mover->GetSceneObject().GetScene() != GetSceneObject().GetScene()) continue;
    _machine = mover;
    _start = mover->GetTransform().Position();
    break;
  }
}

void Finish::Update() {
  const RoadCreatorMover* machine = _machine.Get();
  if (machine == nullptr) {
    LevelTally::NoteSpeed(0.0f);
    return;
  }
  // The speed the machine really moves at: its drive, unless its body was stopped (a crash) or
  // it no longer drives on the ground (a fall keeps the drive's value but not its motion).
  float speed = machine->ForwardSpeed();
  if (const auto* body = machine->GetComponent<engine::Rigidbody>()) {
    const engine::Vec3 velocity = body->Velocity();
    speed = std::min(speed, std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z));
  }
  // Once the drive has stopped (the finish, a crash, a fall) the machine only slows down.
  if (!RoadCreatorMover::NeedToMove()) speed = std::min(speed, _speed);
  _speed = speed;
  const float cruise = machine->CruiseSpeed();
  LevelTally::NoteSpeed(cruise > 0.0f ? speed / cruise : 0.0f);
  const float length = FlatDistance(_start, GetTransform().Position());
  if (length <= 0.0f) return;
  const float left = FlatDistance(machine->GetTransform().Position(), GetTransform().Position());
  LevelTally::NoteProgress(1.0f - left / length);
}

void Finish::OnTriggerEnter(engine::Collider& other) {
  auto* car = other.GetSceneObject().GetComponent<CarCollision>();
  if (car == nullptr) return;
  // The car at the finish: the whole level lies behind.
  LevelTally::NoteProgress(1.0f);
  car->Finish(*this);
  FireConfetti();
}

void Finish::CallFinishTube(engine::Transform& trunk) {
  // The win is reported at the end of the tube's routine, so without a tube this path never
  // reaches it.
  if (!_finishTube) {
    engine::Log::Error("[level_objects] Finish on " + GetSceneObject().Path() +
                       ": _finishTube is not set, the cargo stays in the trunk");
    return;
  }
  _finishTube->StartFinishTubeWork(trunk);
}

void Finish::FireConfetti() {
  if (!_confetti) return;
  // Only direct children are played; an emitter on the parent itself stays silent.
  for (engine::Transform* child : _confetti->Children()) {
    if (auto* effect = child->GetSceneObject().GetComponent<engine::render::ParticleSystem>()) {
      effect->Play();
    }
  }
}

void Finish::DeclareFields(engine::data::FieldBuilder<Finish>& f) {
  f.Field("_finishTube", &Finish::_finishTube).Field("_confetti", &Finish::_confetti);
}

}  // namespace game
