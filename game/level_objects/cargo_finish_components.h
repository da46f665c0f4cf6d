#pragma once

namespace game {

/// Registers the cargo and finish components (CargoHolder, CargoChooser, CargoSphere, Finish,
/// FinishTube) for scene files. Called once at start-up.
void RegisterCargoAndFinishComponents();

}  // namespace game
