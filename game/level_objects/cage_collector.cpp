#include "game/level_objects/cage_collector.h"

#include "engine/data/component_registry.h"
#include "engine/data/field_codec.h"
#include "game/level_objects/cage_physics.h"

#include "engine/base/log.h"

#include <algorithm>

namespace game {

void CageCollector::Awake() {
  // The list is shared by every collector and outlives its level; a new level starts a new
  // stack, so the cages of the level before must not stay in it.
  _cages.clear();
}

void CageCollector::AddCage(engine::SceneObject& cage) {
  auto* physics = cage.GetComponent<CagePhysics>();
  if (physics == nullptr) {
    engine::Log::Error("[level_objects] CageCollector.AddCage: '" + cage.Path() +
                       "' has no CagePhysics; it is not stacked");
    return;
  }
  // Entries of cages that are gone (an unloaded level, a destroyed cage) are dropped, so that the
  // last entry is always a live cage to rest on and the places count only live cages.
  _cages.erase(std::remove_if(_cages.begin(), _cages.end(),
                              [](const engine::Ref<engine::SceneObject>& c) { return !c; }),
               _cages.end());
  for (const auto& entry : _cages) {
    if (entry.Get() == &cage) {
      engine::Log::Error("[level_objects] CageCollector.AddCage: '" + cage.Path() +
                         "' is stacked already");
      return;
    }
  }

  if (!_cages.empty()) {
    physics->SetPreviousBox(&_cages.back()->GetTransform());
  } else {
    physics->SetPreviousBox(_root.Get());
  }
  _cages.emplace_back(&cage);
  if (_root) cage.GetTransform().SetPosition(_root->Position());
  physics->StartSimulation();
}

void CageCollector::DeclareFields(engine::data::FieldBuilder<CageCollector>& f) {
  f.Field("_root", &CageCollector::_root);
}

}  // namespace game
