#pragma once

namespace game {

/// Registers the game flow's components for scene files: GameMonitor, RSceneManager, LevelSystem
/// and AmplitudeInit. Call once at start-up, before any scene loads.
void RegisterFlowComponents();

}  // namespace game
