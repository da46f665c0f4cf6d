#pragma once

namespace game {

/// Registers the interface's components for scene files and their button handlers for the
/// buttons' onClick entries. Called once at start-up.
void RegisterGameUIComponents();

}  // namespace game
