#pragma once

#include "engine/platform/sqlite_database.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace engine {

/// Integers by key, kept in an SQLite file (prefs.sqlite3 in the data folder) in WAL mode with
/// full sync: a value whose SetInt returned survives a killed process and a power cut. A corrupt
/// file is moved aside with one "[prefs]" error line and the store starts empty; a file that
/// cannot be opened at all leaves a store in memory that works but saves nothing. Main thread.
class Preferences {
 public:
  /// The name of the file in the data folder.
  static constexpr const char* kFileName = "prefs.sqlite3";

  /// Opens (or creates) the store at path.
  explicit Preferences(const std::string& path);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  /// The store of the data folder, opened on first use.
  static Preferences& Shared();
  /// Closes the shared store; the next Shared() opens it again (after the data folder changed).
  static void ResetShared();

  /// The value under key, or defaultValue when there is none.
  int GetInt(const std::string& key, int defaultValue = 0) const;
  /// Stores value under key; true once it is on the disk. Records a "prefs" trace event.
  bool SetInt(const std::string& key, int value);
  /// True when key holds a value.
  bool HasKey(const std::string& key) const;
  /// Removes key; true when the store no longer holds it.
  bool DeleteKey(const std::string& key);
  /// Removes every key.
  bool DeleteAll();

  /// False when the file could not be used and values live only in memory.
  bool IsPersistent() const { return _persistent; }
  /// The file of the store.
  const std::string& FilePath() const { return _path; }
  /// Where a corrupt file was moved at opening, else empty.
  const std::string& MovedAsidePath() const { return _db.MovedAsidePath(); }

 private:
  void LoadAll();
  std::string _path;
  SqliteDatabase _db;
  SqliteStatement _upsert;
  SqliteStatement _delete;
  std::unordered_map<std::string, int> _values;
  bool _persistent = false;
};

}  // namespace engine
