#pragma once

#include "engine/platform/binary_dictionary.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace game {

/// A failure of the data file: unreadable, not a dictionary of integers, or not writable. The
/// message names the file and what went wrong.
class LocalStorageError : public std::runtime_error {
 public:
  /// An error with its message.
  using std::runtime_error::runtime_error;
};

/// Named integers (the player's gold and a level number) in one file, data.dt in the data folder.
/// The file is read on first use and kept in memory, and rewritten whole on every change. The
/// write happens on the platform's writer thread (the newest content of the file wins over one
/// still waiting) and replaces the old file atomically, so a failed or killed save leaves the
/// previous file whole (the value set stays in memory). Failures reach the caller as
/// LocalStorageError: a read's at once, a save's from the next change or Flush; a failed read
/// leaves nothing loaded, so the next access reads the file again. Main thread only.
class LocalStorage {
 public:
  /// Never made: the store is static.
  LocalStorage() = delete;

  /// The file's name in the data folder.
  static constexpr const char* kFileName = "data.dt";

  /// Where Save writes: data.dt in the data folder. Throws LocalStorageError when there is no
  /// data folder.
  static std::string StoredDataPath();

  /// "gold", 0 when absent.
  static int32_t Gold();
  /// Stores "gold" and saves. Throws the failure of an earlier save not yet reported (the value
  /// is set and saved all the same).
  static void SetGold(int32_t value);
  /// "level", 1 when absent; a stored 0 reads as 1 (the 0 stays stored).
  static int32_t Level();
  /// Stores "level" and saves. Throws the failure of an earlier save not yet reported (the value
  /// is set and saved all the same).
  static void SetLevel(int32_t value);

  /// Waits until every save so far is on the disk; throws the failure of a save not yet
  /// reported. Call at shutdown.
  static void Flush();
  /// Waits for the saves, then forgets what is in memory, so that the next access reads the file
  /// again (a new run of the program, as far as this class is concerned). A failed save is left
  /// to the log.
  static void ResetForNewRun();
  /// True once the dictionary is in memory.
  static bool IsLoaded() { return _data.has_value(); }

 private:
  static engine::BinaryDictionary& Data();
  static int32_t Get(const std::string& key, const std::function<int32_t()>& init);
  static void Set(const std::string& key, int32_t value);
  static void EnsureData();
  static void Save();
  static void ThrowFailedSave();

  static inline std::optional<engine::BinaryDictionary> _data;
};

}  // namespace game
