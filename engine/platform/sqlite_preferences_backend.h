#pragma once

#include "engine/platform/preferences_backend.h"
#include "engine/platform/sqlite_database.h"

#include <string>
#include <vector>

namespace engine {

/// The desktop's preferences storage: one SQLite file in WAL mode with full sync, a table of
/// text keys and integer values. Opening checks the whole file (the integrity check, the table's
/// shape); a damaged file is moved aside and a fresh one started (see SqliteDatabase). A file
/// that exists but cannot be written (a full disk, a folder that cannot be written) is read, and
/// every Apply tries to open it for writing again, so that writes resume once they can. A file
/// that can be neither read nor made leaves a backend that is not persistent. Opening logs
/// nothing: its lines wait for TakeLogLines. Only one thread at a time uses the backend.
class SqlitePreferencesBackend : public PreferencesBackend {
 public:
  /// Opens (or creates) the file at path; with ReadOnly only reads it, never writes.
  explicit SqlitePreferencesBackend(const std::string& path,
                                    PreferencesAccess access = PreferencesAccess::Write);
  ~SqlitePreferencesBackend() override;

  bool IsPersistent() const override;
  const std::string& Location() const override { return _path; }
  const std::string& Problem() const override { return _problem; }
  std::string MovedAsidePath() const override { return _movedAside; }
  bool WritesFailing() const override { return _retry && !Writable(); }
  bool InUseElsewhere() const override { return _access == PreferencesAccess::ReadOnly; }
  std::vector<std::string> TakeLogLines() override;
  std::unordered_map<std::string, int> LoadAll() override;
  Result<bool> Apply(const Batch& batch) override;

 private:
  bool Writable() const { return _db.IsOpen() && !_db.IsReadOnly(); }
  Result<bool> OpenForWriting();
  bool Run(SqliteStatement& statement);
  void ReleaseStatements();
  std::string _path;
  PreferencesAccess _access;
  std::string _problem;
  std::string _movedAside;
  // Writes failed at opening, but the folder is there: every Apply tries to open again.
  bool _retry = false;
  std::vector<std::string> _lines;
  SqliteDatabase _db;
  SqliteStatement _upsert;
  SqliteStatement _delete;
  SqliteStatement _clear;
  SqliteStatement _begin;
  SqliteStatement _commit;
  SqliteStatement _rollback;
};

}  // namespace engine
