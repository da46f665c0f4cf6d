#pragma once

namespace game {

/// The player's two switches, sound and haptics, kept in the preferences store under "Sound"
/// and "Haptics" (1 on, 0 off; on when absent). Setting one applies it at once: sound off mutes
/// the whole audio output (the theme and every cue), haptics off stops every impulse.
class GameSettings {
 public:
  /// Whether sound is on.
  static bool SoundOn();
  /// Stores the sound switch and applies it.
  static void SetSoundOn(bool on);
  /// Whether haptic impulses are on.
  static bool HapticsOn();
  /// Stores the haptics switch and applies it.
  static void SetHapticsOn(bool on);
  /// Applies both stored switches to the audio output and the haptics; call when the audio
  /// system may be new (a scene with the switches starts).
  static void Apply();

  static constexpr const char* kSoundKey = "Sound";
  static constexpr const char* kHapticsKey = "Haptics";
};

}  // namespace game
