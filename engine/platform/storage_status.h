#pragma once

#include <cstdint>
#include <string>

namespace engine {

/// Whether what the player does is being saved, for the interface to say so. Each store of the
/// platform (the preferences, the data file, the web's file store) sets its own state under its
/// own name; the worst of them is what the player is told. Safe from any thread.
class StorageStatus {
 public:
  /// What one store can do.
  enum class State {
    /// Every change reaches the disk.
    Saving,
    /// The stored progress was read, but changes cannot be written (a full disk, a folder that
    /// cannot be written); they are kept in memory and tried again.
    CannotSave,
    /// Another copy of the game holds the data folder: this copy's progress is never stored.
    InUseElsewhere,
  };

  /// The name the preferences store sets its state under.
  static constexpr const char* kPreferences = "prefs";
  /// The name the data file sets its state under.
  static constexpr const char* kDataFile = "data";

  /// Sets the state of store (a short name, as kPreferences).
  static void Set(const std::string& store, State state);
  /// The worst state over every store: InUseElsewhere, then CannotSave, then Saving.
  static State Current();
  /// True while every store saves.
  static bool Saving() { return Current() == State::Saving; }
  /// The line the interface shows for state; empty for Saving.
  static std::string Message(State state);
  /// Goes up by one with every change of Current(), so that a reader can tell it changed.
  static uint64_t Revision();
  /// Forgets every store's state (a new run in the same process).
  static void Reset();
};

}  // namespace engine
