/*
 * Ties each cargo and finish component class to the name under which scene files refer to it. The
 * string is passed separately from the type, so renaming a class leaves its registered name
 * unchanged.
 */
#include "game/level_objects/cargo_finish_components.h"

#include "engine/data/component_registry.h"
#include "game/level_objects/cargo_chooser.h"
#include "game/level_objects/cargo_holder.h"
#include "game/level_objects/cargo_sphere.h"
#include "game/level_objects/finish.h"
#include "game/level_objects/finish_tube.h"

namespace game {

void RegisterCargoAndFinishComponents() {
  engine::data::RegisterComponent<CargoHolder>("CargoHolder");
  engine::data::RegisterComponent<CargoChooser>("CargoChooser");
  engine::data::RegisterComponent<CargoSphere>("CargoSphere");
  engine::data::RegisterComponent<Finish>("Finish");
  engine::data::RegisterComponent<FinishTube>("FinishTube");
}

}  // namespace game
