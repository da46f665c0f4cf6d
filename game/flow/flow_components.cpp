/*
 * Makes the game flow's component classes known under their scene-file names. It must run before a
 * scene that uses them loads, and the strings have to match those in the scenes.
 */
#include "game/flow/flow_components.h"

#include "engine/data/component_registry.h"
#include "game/flow/amplitude_init.h"
#include "game/flow/game_monitor.h"
#include "game/flow/level_system.h"
#include "game/flow/r_scene_manager.h"

namespace game {

void RegisterFlowComponents() {
  engine::data::RegisterComponent<GameMonitor>("GameMonitor");
  engine::data::RegisterComponent<RSceneManager>("RSceneManager");
  engine::data::RegisterComponent<LevelSystem>("LevelSystem");
  engine::data::RegisterComponent<AmplitudeInit>("AmplitudeInit");
}

}  // namespace game
