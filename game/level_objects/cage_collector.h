#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/data/field_builder_fwd.h"

#include <vector>

namespace game {

/// Owns the base point of a stack of cages and the shared list of the stacked cages. Each cage
/// (CagePhysics) hands itself to the collector before its first frame; the collector puts it on
/// top of the stack and ties it to the box below it.
class CageCollector : public engine::Component {
 public:
  /// Scene-file fields: _root.
  static void DeclareFields(engine::data::FieldBuilder<CageCollector>& f);

  /// The stacked cages in order of addition; index 0 is the bottom cage. Shared by every
  /// collector. Entries of cages that were destroyed read as none.
  static const std::vector<engine::Ref<engine::SceneObject>>& Cages() { return _cages; }

  /// Puts cage (a scene object carrying CagePhysics) on top of the stack, at the base point, and
  /// starts its simulation. A cage without CagePhysics is refused with an error line.
  void AddCage(engine::SceneObject& cage);

  /// Empties the shared list, so that a new level's stack never rests on a cage of the last one.
  void Awake() override;

  /// The base point of the stack.
  engine::Ref<engine::Transform> _root;

 private:
  static inline std::vector<engine::Ref<engine::SceneObject>> _cages;
};

}  // namespace game
