#pragma once

#include <functional>

namespace game {

/// Short sound cues of the game's moments, played through the sound player's named sounds. Code
/// anywhere in the game asks for a cue here; the sound player, once it exists, plays it. Before
/// that, and after it is gone, a cue is silently skipped.
class SoundCues {
 public:
  /// The moments that have a cue: the car's crash, a lost and a won level, a diamond taken, cargo
  /// falling out of the trunk, the finish tube coming down, a button pressed, the machine falling
  /// off the ground.
  enum class Cue { Crash, Loss, Win, Pickup, Spill, Tube, Button, Fall };

  /// Plays the cue's sound when a player is set.
  static void Play(Cue cue);
  /// True for the cues that end the machine's run (crash, fall, loss, win): its hum stops there.
  static bool EndsTheRun(const char* soundName);
  /// The name of the sound that the cue plays ("Jump", "Fail", "Win", "Success", "Spill", "Tube",
  /// "Click", "Fall").
  static const char* SoundName(Cue cue);
  /// Sets who plays the named sounds (the sound player, on its creation); an empty function
  /// turns the cues off.
  static void SetPlayer(std::function<void(const char* soundName)> player);

 private:
  static std::function<void(const char*)>& Player();
};

}  // namespace game
