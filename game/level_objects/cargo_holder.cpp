#include "game/level_objects/cargo_holder.h"

#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/data/project.h"
#include "engine/physics/collider.h"
#include "game/flow/api/level_tally.h"
#include "game/flow/api/sound_cues.h"

#include <algorithm>

namespace game {

namespace {

constexpr const char* kCargoLayer = "Box";

bool IsCargo(const engine::SceneObject& object) {
  const int layer = engine::data::Project::Current().NameToLayer(kCargoLayer);
  return layer >= 0 && object.Layer() == layer;
}

}  // namespace

CargoHolder::CargoList& CargoHolder::MutableCargo() {
  static CargoList cargo;
  return cargo;
}

std::shared_ptr<CargoHolder::CargoList>& CargoHolder::Snapshot() {
  static std::shared_ptr<CargoList> snapshot = std::make_shared<CargoList>();
  return snapshot;
}

double& CargoHolder::LastSpill() {
  static double last = -1.0;
  return last;
}

const CargoHolder::CargoList& CargoHolder::Cargo() { return MutableCargo(); }

std::shared_ptr<CargoHolder::CargoList> CargoHolder::CargoOnFinish() { return Snapshot(); }

void CargoHolder::ReCountCargo() { Snapshot() = std::make_shared<CargoList>(MutableCargo()); }

void CargoHolder::OnTriggerEnter(engine::Collider& other) {
  engine::SceneObject& object = other.GetSceneObject();
  if (!IsCargo(object)) return;
  CargoList& cargo = MutableCargo();
  // Items of an unloaded level never leave the trunk by an event; they read as none and count
  // as absent everywhere, so they are dropped here to keep the list from growing over a session.
  cargo.erase(std::remove_if(cargo.begin(), cargo.end(),
                             [](const engine::Ref<engine::SceneObject>& entry) { return !entry; }),
              cargo.end());
  const bool listed = std::any_of(cargo.begin(), cargo.end(),
                                  [&](const auto& entry) { return entry.Get() == &object; });
  if (!listed) cargo.emplace_back(&object);
  LevelTally::NoteCargoInTrunk(static_cast<int>(cargo.size()));
}

void CargoHolder::OnTriggerExit(engine::Collider& other) {
  engine::SceneObject& object = other.GetSceneObject();
  if (!IsCargo(object)) return;
  CargoList& cargo = MutableCargo();
  const size_t before = cargo.size();
  cargo.erase(std::remove_if(cargo.begin(), cargo.end(),
                             [&](const auto& entry) { return entry.Get() == &object; }),
              cargo.end());
  // Cargo lost on the way is heard; the tube's own taking (after its snapshot) is not a spill.
  // Items that tumble out together (a crash empties the trunk at once) are one spill, not a
  // clip restarted for each of them.
  if (cargo.size() < before && LevelTally::CargoDelivered() < 0) {
    const double now = engine::Time::TimeSinceStart();
    double& last = LastSpill();
    if (last < 0.0 || now < last || now - last >= kSpillInterval) {
      last = now;
      SoundCues::Play(SoundCues::Cue::Spill);
    }
  }
}

}  // namespace game
