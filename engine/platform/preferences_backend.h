#pragma once

#include "engine/base/result.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

/// Where the preferences store keeps its values between runs: one backend per platform (SQLite
/// on the desktop). The store keeps every value in memory and hands the backend batches of
/// changes, one after another, on its writer thread.
class PreferencesBackend {
 public:
  /// One change: a value set, or the key removed (no value).
  struct Change {
    std::string key;
    std::optional<int> value;
  };
  /// Changes that reach the storage together: all of them or none.
  struct Batch {
    /// Every key goes before the changes are applied.
    bool clearAll = false;
    std::vector<Change> changes;
  };

  virtual ~PreferencesBackend() = default;

  /// False when nothing reaches the storage (it could not be opened); the store then keeps its
  /// values in memory only.
  virtual bool IsPersistent() const = 0;
  /// Where the values are kept, for log lines (a file path).
  virtual const std::string& Location() const = 0;
  /// Why the storage is not persistent, else empty.
  virtual const std::string& Problem() const = 0;
  /// Where a damaged file was moved at opening, else empty.
  virtual std::string MovedAsidePath() const { return std::string(); }
  /// True when the stored values were read but changes cannot be written for now (a full disk,
  /// a folder that cannot be written): Apply keeps trying, and the first Apply that works
  /// stores everything that waited.
  virtual bool WritesFailing() const { return false; }
  /// True when another copy of the game holds the data folder: the values were read and no
  /// change is ever written.
  virtual bool InUseElsewhere() const { return false; }
  /// Error lines of the opening, for the game thread to log (a backend may be opened on the
  /// writer thread, which must not touch the log).
  virtual std::vector<std::string> TakeLogLines() { return {}; }
  /// The values kept so far. Called once, on the game thread, before any Apply.
  virtual std::unordered_map<std::string, int> LoadAll() = 0;
  /// Writes batch all at once or not at all; on the writer thread. A failure says what could not
  /// be saved where and why.
  virtual Result<bool> Apply(const Batch& batch) = 0;
};

/// How a backend may use its file.
enum class PreferencesAccess {
  /// Reads and writes.
  Write,
  /// Reads only: another copy of the game writes the folder.
  ReadOnly,
};

/// The platform's backend over the file at path (SQLite on the desktop, a binary dictionary file
/// on the web); errors go to the log under "[prefs]".
std::unique_ptr<PreferencesBackend> MakeFilePreferencesBackend(
    const std::string& path, PreferencesAccess access = PreferencesAccess::Write);

}  // namespace engine
