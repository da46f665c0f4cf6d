#pragma once

#include "engine/core/engine_system.h"

namespace engine {

/// Registers the platform's components (Animator) for scene and template files.
void RegisterPlatformComponents();

/// Per-frame upkeep of the platform services: writes the log lines of the analytics sender and
/// of the preferences writer on the main thread at the end of each frame. Add one to the engine
/// at start-up.
class PlatformSystem : public EngineSystem {
 public:
  /// Hands pending analytics and preferences log lines to the log.
  void EndOfFrame() override;
};

}  // namespace engine
