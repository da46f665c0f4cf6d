/*
 * Registers Animator under its name and, when there is a shared Analytics object, pumps it at the
 * end of each frame.
 */
#include "engine/platform/platform_components.h"

#include "engine/data/component_registry.h"
#include "engine/platform/analytics.h"
#include "engine/platform/animator.h"

namespace engine {

void RegisterPlatformComponents() { data::RegisterComponent<Animator>("Animator"); }

void PlatformSystem::EndOfFrame() {
  if (Analytics* analytics = Analytics::TryShared()) analytics->Pump();
}

}  // namespace engine
