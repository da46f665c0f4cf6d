#pragma once

namespace engine {

/// Who a run is for. The developer profile shows every debug aid of the game (the overlay, the
/// debug keys, the log lines on the console); the player profile hides them. A profile gates a
/// feature, it never changes what the feature does.
enum class Profile { Developer, Player };

/// The profile of this run. Developer until the runner says otherwise, so tests and headless runs
/// keep every debug aid.
Profile CurrentProfile();

/// Sets the profile of this run; the runner calls it once at start-up, tests may switch it.
void SetProfile(Profile profile);

/// True in the developer profile.
inline bool IsDeveloperProfile() { return CurrentProfile() == Profile::Developer; }

}  // namespace engine
