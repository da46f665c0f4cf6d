#pragma once

#include "engine/base/log.h"
#include "game/flow/api/game_monitor_api.h"
#include "game/flow/api/scene_flow_api.h"
#include "game/ui/ui_controller.h"

namespace game::ui_access {

// The interface reaches up to the game monitor, the scene flow and the controller through their
// registered instances. A scene without one of them is a fault of its data: the call logs what is
// missing and does nothing instead of crashing the frame.

/// The registered controller, or nullptr after an error line naming the caller.
inline UIcontroller* Controller(const char* caller) {
  UIcontroller* controller = UIcontroller::Instance();
  if (controller == nullptr)
    engine::Log::Error(std::string("[ui] ") + caller + ": no UIcontroller");
  return controller;
}

/// The registered game monitor, or nullptr after an error line naming the caller.
inline IGameMonitor* Monitor(const char* caller) {
  IGameMonitor* monitor = IGameMonitor::Instance();
  if (monitor == nullptr) engine::Log::Error(std::string("[ui] ") + caller + ": no GameMonitor");
  return monitor;
}

/// The registered scene flow, or nullptr after an error line naming the caller.
inline ISceneFlow* SceneFlow(const char* caller) {
  ISceneFlow* flow = ISceneFlow::Instance();
  if (flow == nullptr) engine::Log::Error(std::string("[ui] ") + caller + ": no RSceneManager");
  return flow;
}

}  // namespace game::ui_access
