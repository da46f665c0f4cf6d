#pragma once

#include "game/flow/api/registered.h"

#include <string>

namespace game {

/// The scene flow as the interface sees it. RSceneManager implements it and registers itself when
/// created.
class ISceneFlow {
 public:
  virtual ~ISceneFlow() = default;
  /// The registered scene flow, or nullptr.
  static ISceneFlow* Instance() { return Registered<ISceneFlow>::Get(); }

  /// The restart after a loss: unloads the level scene and loads it again.
  virtual void ReloadGame() = 0;
  /// Starts the level-loading routine on the scene flow's own component.
  virtual void StartLoadAppropriateScene() = 0;
  /// Name of the level scene loaded last.
  virtual const std::string& LoadedLevel() const = 0;
};

}  // namespace game
