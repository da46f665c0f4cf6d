/*
 * Makes Animator known to the component registry and, at each frame's end, pumps whichever of the
 * analytics and preferences services TryShared finds already there.
 */
#include "engine/platform/platform_components.h"

#include "engine/data/component_registry.h"
#include "engine/platform/analytics.h"
#include "engine/platform/animator.h"
#include "engine/platform/preferences.h"

namespace engine {

void RegisterPlatformComponents() { data::RegisterComponent<Animator>("Animator"); }

void PlatformSystem::EndOfFrame() {
  if (Analytics* analytics = Analytics::TryShared()) analytics->Pump();
  if (Preferences* prefs = Preferences::TryShared()) prefs->Pump();
}

}  // namespace engine
