#pragma once

namespace game {

/// What happened in the level being played, for the player's feedback: the diamonds taken, the
/// cargo loaded and delivered, and how far along the level the machine has come. Written by the
/// level's objects as it happens and read by the interface; cleared when the scene flow starts a
/// level. Changes nothing of the play itself. Main thread only.
class LevelTally {
 public:
  /// Never made: the tally is static.
  LevelTally() = delete;

  /// Clears the tally for a level about to be loaded.
  static void BeginLevel();

  /// One diamond more taken in this level.
  static void AddDiamond();
  /// Diamonds taken since the level began.
  static int Diamonds() { return _diamonds; }

  /// Cargo lies in the trunk: count items now. The largest count of the level is its load.
  static void NoteCargoInTrunk(int count);
  /// The most cargo items the trunk has held in this level.
  static int CargoLoaded() { return _cargoLoaded; }
  /// The tube has taken its snapshot of the trunk: count items are delivered.
  static void SetCargoDelivered(int count);
  /// Items the tube took out of the trunk, or -1 before the tube's snapshot.
  static int CargoDelivered() { return _cargoDelivered; }

  /// The machine has come fraction (0 start, 1 finish) along the level. The progress never goes
  /// back within a level; values outside 0..1 (and NaN) are limited to it.
  static void NoteProgress(float fraction);
  /// How far along the level the machine has come, 0 to 1.
  static float Progress() { return _progress; }

  /// The machine drives at share of its cruise speed now (0 at rest; NaN and values below 0
  /// count as 0).
  static void NoteSpeed(float share);
  /// The machine's speed as a share of its cruise, 0 while no machine drives.
  static float SpeedShare() { return _speedShare; }

 private:
  static inline int _diamonds = 0;
  static inline int _cargoLoaded = 0;
  static inline int _cargoDelivered = -1;
  static inline float _progress = 0.0f;
  static inline float _speedShare = 0.0f;
};

}  // namespace game
