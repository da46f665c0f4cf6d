#include "game/level_objects/finish.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/data/field_codec.h"
#include "engine/physics/collider.h"
#include "engine/render/particle_system.h"
#include "game/driving/car_collision.h"

namespace game {

void Finish::OnTriggerEnter(engine::Collider& other) {
  auto* car = other.GetSceneObject().GetComponent<CarCollision>();
  if (car == nullptr) return;
  car->Finish(*this);
  FireConfetti();
}

void Finish::CallFinishTube(engine::Transform& trunk) {
  if (!_finishTube) {
    engine::Log::Error("[level_objects] Finish on " + GetSceneObject().Path() +
                       ": _finishTube is not set, the cargo stays in the trunk");
    return;
  }
  _finishTube->StartFinishTubeWork(trunk);
}

void Finish::FireConfetti() {
  if (!_confetti) return;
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
