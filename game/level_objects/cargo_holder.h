#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_codec.h"

#include <memory>
#include <vector>

namespace engine {
class SceneObject;
}

namespace game {

/// Keeps track of the cargo lying in the car's trunk. Sits on the trunk's trigger volume: an
/// object on the layer "Box" whose collider enters is appended to the shared list (once), and
/// leaves it when one of its colliders leaves. The lists are shared by every trunk and outlive
/// every level; an entry whose object was destroyed reads as none and counts as absent.
class CargoHolder : public engine::Component {
 public:
  /// A list of cargo items; entries read as none once their objects are gone.
  using CargoList = std::vector<engine::Ref<engine::SceneObject>>;

  /// The items in the trunk now, in order of entry, each at most once.
  static const CargoList& Cargo();
  /// The snapshot taken by the last ReCountCargo (the list itself, no copy); empty before.
  static std::shared_ptr<CargoList> CargoOnFinish();
  /// Replaces the snapshot with a new list holding the entries of Cargo() in order; later
  /// changes of Cargo() do not reach it.
  static void ReCountCargo();

  /// Seconds of game time within which items leaving the trunk sound as one spill.
  static constexpr double kSpillInterval = 0.3;

  /// Appends an item on the layer "Box" that is not yet listed.
  void OnTriggerEnter(engine::Collider& other) override;
  /// Removes an item on the layer "Box" when one of its colliders leaves; cargo lost before the
  /// finish tube takes its count plays the spill cue, once for items that leave together.
  void OnTriggerExit(engine::Collider& other) override;

  /// No fields: the trunk's volume is its collider.
  static void DeclareFields(engine::data::FieldBuilder<CargoHolder>&) {}

 private:
  static CargoList& MutableCargo();
  static double& LastSpill();
  static std::shared_ptr<CargoList>& Snapshot();
};

}  // namespace game
