#include "game/level_objects/finish_tube.h"

#include "engine/base/log.h"
#include "engine/core/routine.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/data/field_codec.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/tween/tween.h"
#include "game/flow/api/game_monitor_api.h"
#include "game/flow/api/level_tally.h"
#include "game/flow/api/sound_cues.h"
#include "game/level_objects/cargo_holder.h"

#include <algorithm>

namespace game {

void FinishTube::StartFinishTubeWork(engine::Transform& trunk) {
  const engine::Vec3 landing = trunk.Position();
  GetTransform().SetPosition(landing + engine::Vec3(0.0f, kDropHeight, 0.0f));
  engine::Ref<FinishTube> self(this);
  engine::Ref<engine::Transform> carTrunk(&trunk);
  SoundCues::Play(SoundCues::Cue::Tube);
  // The tube lands where the trunk was when it was called, not on a live target.
  engine::Tween::MovePosition(GetTransform(), landing, kDropDuration)
      .SetSnapping(false)
      .OnComplete([self, carTrunk]() {
        if (self) self->StartRoutine(self->StartSuck(carTrunk));
      });
}

engine::Routine FinishTube::StartSuck(engine::Ref<engine::Transform> carTrunk) {
  CargoHolder::ReCountCargo();
  // The target stays put for the whole suck. The trunk normally outlives the tube's work; should
  // it be gone, the tube itself sits where the trunk was.
  const engine::Vec3 trunkPosition = carTrunk ? carTrunk->Position() : GetTransform().Position();
  const engine::Vec3 target = trunkPosition + engine::Vec3(0.0f, kDropHeight, 0.0f);
  const CargoHolder::CargoList cargo = *CargoHolder::CargoOnFinish();
  // What the player gets: the items of this level still in the trunk.
  LevelTally::SetCargoDelivered(static_cast<int>(
      std::count_if(cargo.begin(), cargo.end(), [](const auto& entry) { return bool(entry); })));
  for (size_t index = 0; index < cargo.size(); ++index) {
    engine::SceneObject* item = cargo[index].Get();
    // An item of a level that is gone costs no wait.
    if (item == nullptr) continue;
    if (auto* collider = item->GetComponent<engine::Collider>()) engine::Destroy(collider);
    if (auto* body = item->GetComponent<engine::Rigidbody>()) engine::Destroy(body);
    engine::Tween::MovePosition(item->GetTransform(), target, kSuckDuration).SetSnapping(false);
    engine::Log::Info("moved");
    co_await engine::WaitForSeconds(kItemInterval);
  }
  LevelComplete();
}

void FinishTube::LevelComplete() {
  if (IGameMonitor* monitor = IGameMonitor::Instance()) {
    monitor->Win();
  } else {
    engine::Log::Error("[level_objects] FinishTube on " + GetSceneObject().Path() +
                       ": no game monitor to report the win to");
  }
}

void FinishTube::DeclareFields(engine::data::FieldBuilder<FinishTube>&) {}

}  // namespace game
