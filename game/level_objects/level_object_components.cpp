/*
 * Binds the component classes of this folder that are not cargo or finish parts to their
 * scene-file names, one independent call per class.
 */
#include "game/level_objects/level_object_components.h"

#include "game/level_objects/animator_controller.h"
#include "game/level_objects/audio_manager.h"
#include "game/level_objects/cage_collector.h"
#include "game/level_objects/cage_physics.h"
#include "game/level_objects/diamond.h"
#include "game/level_objects/tree_random_rotation_and_scale.h"
#include "game/level_objects/vfx_caster.h"

#include "engine/data/component_registry.h"

namespace game {

void RegisterLevelObjectComponents() {
  engine::data::RegisterComponent<CageCollector>("CageCollector");
  engine::data::RegisterComponent<CagePhysics>("CagePhysics");
  // PickUpable has a protected constructor and serves as a base, so the concrete Diamond is
  // registered; the fields it declares cover its own _vfx, while the effect parent is found in
  // Start.
  engine::data::RegisterComponent<Diamond>("Diamond");
  engine::data::RegisterComponent<VFXcaster>("VFXcaster");
  engine::data::RegisterComponent<AudioManager>("AudioManager");
  engine::data::RegisterComponent<TreeRandomRotationAndScale>("TreeRandomRotationAndScale");
  engine::data::RegisterComponent<AnimatorController>("AnimatorController");
}

}  // namespace game
