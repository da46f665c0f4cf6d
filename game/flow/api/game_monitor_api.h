#pragma once

#include "game/flow/api/registered.h"

namespace game {

/// The play state of the level, as the layers below the game flow see it. GameMonitor implements
/// it and registers itself when created; driving, level objects and the interface call it through
/// IGameMonitor::Instance() where the game flow would be out of their reach.
class IGameMonitor {
 public:
  virtual ~IGameMonitor() = default;
  /// The registered game monitor, or nullptr.
  static IGameMonitor* Instance() { return Registered<IGameMonitor>::Get(); }

  virtual bool IsGameEnded() const = 0;
  virtual void SetIsGameEnded(bool ended) = 0;
  virtual bool IsOnPause() const = 0;
  virtual void SetIsOnPause(bool paused) = 0;
  virtual bool IsGameWinned() const = 0;
  /// Ends the level as won.
  virtual void Win() = 0;
  /// Ends the level as lost, once.
  virtual void Fail() = 0;
  /// Stops game time.
  virtual void Pause() = 0;
  /// Starts game time again.
  virtual void UnPause() = 0;
  /// Returns the state to playing.
  virtual void Reload() = 0;
};

}  // namespace game
