/*
 * Ties the flow components to their scene-file names and connects the total shown by the interface
 * to the data file. The reader runs at each request, not at registration, so it sees the file's
 * current total.
 */
#include "game/flow/flow_components.h"

#include "engine/base/log.h"
#include "engine/data/component_registry.h"
#include "game/flow/amplitude_init.h"
#include "game/flow/api/gold_total.h"
#include "game/flow/game_monitor.h"
#include "game/flow/level_system.h"
#include "game/flow/local_storage.h"
#include "game/flow/r_scene_manager.h"

#include <string>

namespace game {

void RegisterFlowComponents() {
  engine::data::RegisterComponent<GameMonitor>("GameMonitor");
  engine::data::RegisterComponent<RSceneManager>("RSceneManager");
  engine::data::RegisterComponent<LevelSystem>("LevelSystem");
  engine::data::RegisterComponent<AmplitudeInit>("AmplitudeInit");
  // The interface shows the diamonds' total of the data file through this reader.
  GoldTotal::SetReader([]() -> std::optional<int> {
    try {
      return LocalStorage::Gold();
    } catch (const LocalStorageError& error) {
      // Only LocalStorageError becomes an empty result; another exception type would pass through
      // to the caller of GoldTotal::Read.
      engine::Log::Error(std::string("[flow] the diamonds' total cannot be read: ") + error.what());
      return std::nullopt;
    }
  });
}

}  // namespace game
