#pragma once

#include "engine/platform/preferences_backend.h"
#include "engine/platform/sqlite_database.h"

#include <string>

namespace engine {

/// The desktop's preferences storage: one SQLite file in WAL mode with full sync, a table of
/// text keys and integer values. Opening checks the whole file (the integrity check, the table's
/// shape); a damaged file is moved aside and a fresh one started (see SqliteDatabase). A file that
/// cannot be used at all leaves a backend that is not persistent. After opening, only the writer
/// thread uses the connection.
class SqlitePreferencesBackend : public PreferencesBackend {
 public:
  /// Opens (or creates) the file at path; errors go to the log under "[prefs]".
  explicit SqlitePreferencesBackend(const std::string& path);
  ~SqlitePreferencesBackend() override;

  bool IsPersistent() const override { return _db.IsOpen(); }
  const std::string& Location() const override { return _path; }
  const std::string& Problem() const override { return _problem; }
  std::string MovedAsidePath() const override { return _db.MovedAsidePath(); }
  std::unordered_map<std::string, int> LoadAll() override;
  Result<bool> Apply(const Batch& batch) override;

 private:
  bool Run(SqliteStatement& statement);
  void ReleaseStatements();
  std::string _path;
  std::string _problem;
  SqliteDatabase _db;
  SqliteStatement _upsert;
  SqliteStatement _delete;
  SqliteStatement _clear;
  SqliteStatement _begin;
  SqliteStatement _commit;
  SqliteStatement _rollback;
};

}  // namespace engine
