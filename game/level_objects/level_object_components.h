#pragma once

namespace game {

/// Registers the cage stack, pickup, effect, sound and scenery components for scene and template
/// files. Call once at start-up.
void RegisterLevelObjectComponents();

}  // namespace game
