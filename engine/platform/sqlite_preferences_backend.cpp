#include "engine/platform/sqlite_preferences_backend.h"

#include <filesystem>
#include <system_error>

namespace engine {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";
constexpr const char* kUpsert =
    "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kDelete = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kSelect = "SELECT key, value FROM prefs";

}  // namespace

SqlitePreferencesBackend::SqlitePreferencesBackend(const std::string& path,
                                                   PreferencesAccess access)
    : _path(path), _access(access) {
  _db.DeferLog(true);
  if (access == PreferencesAccess::ReadOnly) {
    // Another copy writes the file: this one reads what is stored and never writes.
    Result<bool> read = _db.OpenReadOnly(path);
    _problem = "[prefs] the data folder is in use by another copy of the game";
    if (!read && std::filesystem::exists(path)) {
      _lines.push_back("[prefs] " + read.Error() + "; this copy starts without the stored values");
    }
    return;
  }
  Result<bool> opened = OpenForWriting();
  if (opened) return;
  _problem = opened.Error();
  // A file that exists is read even when it cannot be written, so that the game starts where
  // the player left it; writes are tried again with every change.
  std::error_code error;
  const std::filesystem::path file(path);
  const bool folderThere =
      !file.has_parent_path() || std::filesystem::is_directory(file.parent_path(), error);
  Result<bool> read = _db.OpenReadOnly(path);
  if (read) {
    _retry = true;
    _lines.push_back(opened.Error() +
                     "; the stored values are read, and changes are kept in memory until the "
                     "file can be written");
  } else if (folderThere) {
    _retry = true;
    _lines.push_back(opened.Error() + "; changes are kept in memory until the file can be written");
  } else {
    _lines.push_back(opened.Error() + "; preferences are kept in memory only");
  }
}

Result<bool> SqlitePreferencesBackend::OpenForWriting() {
  ReleaseStatements();
  SqliteDatabase::Checks checks;
  // The file is small: the full check costs little and finds an index that no longer matches
  // its table, which quick_check lets through.
  checks.full = true;
  checks.statements = {kUpsert, kDelete, kSelect};
  Result<bool> opened = _db.Open(_path, SqliteDatabase::Sync::Full, kSchema, "[prefs]", checks);
  for (std::string& line : _db.TakeLines()) _lines.push_back(std::move(line));
  if (!_db.MovedAsidePath().empty()) _movedAside = _db.MovedAsidePath();
  if (!opened) return opened;
  _upsert = _db.Prepare(kUpsert);
  _delete = _db.Prepare(kDelete);
  _clear = _db.Prepare("DELETE FROM prefs");
  // IMMEDIATE takes the write lock at the start, so a transaction never fails half-way for a
  // lock that another connection holds.
  _begin = _db.Prepare("BEGIN IMMEDIATE");
  _commit = _db.Prepare("COMMIT");
  _rollback = _db.Prepare("ROLLBACK");
  if (!_upsert || !_delete || !_clear || !_begin || !_commit || !_rollback) {
    std::string problem = "[prefs] cannot prepare the store in '" + _path + "': " + _db.LastError();
    ReleaseStatements();
    _db.Close();
    return Result<bool>::Failure(problem);
  }
  return true;
}

bool SqlitePreferencesBackend::IsPersistent() const {
  return _access == PreferencesAccess::Write && (Writable() || _retry);
}

std::vector<std::string> SqlitePreferencesBackend::TakeLogLines() {
  std::vector<std::string> lines;
  lines.swap(_lines);
  return lines;
}

SqlitePreferencesBackend::~SqlitePreferencesBackend() {
  ReleaseStatements();
  _db.Close();
}

std::unordered_map<std::string, int> SqlitePreferencesBackend::LoadAll() {
  std::unordered_map<std::string, int> values;
  if (!_db.IsOpen()) return values;
  SqliteStatement all = _db.Prepare(kSelect);
  if (!all) {
    // A file of another shape read without the checks of a writable open: nothing to use.
    _lines.push_back("[prefs] cannot read '" + _path + "': " + _db.LastError());
  } else {
    while (all.Step()) values[all.ColumnText(0)] = static_cast<int>(all.ColumnInt(1));
    if (all.Failed()) _lines.push_back("[prefs] cannot read '" + _path + "': " + _db.LastError());
  }
  // A copy that only reads lets go of the file at once: it keeps no connection, and so no
  // reader, in the way of the writing copy's checkpoints.
  all = SqliteStatement();
  if (_db.IsReadOnly()) _db.Close();
  return values;
}

void SqlitePreferencesBackend::ReleaseStatements() {
  // Statements go before the connection they belong to.
  for (SqliteStatement* statement : {&_upsert, &_delete, &_clear, &_begin, &_commit, &_rollback}) {
    *statement = SqliteStatement();
  }
}

bool SqlitePreferencesBackend::Run(SqliteStatement& statement) {
  statement.Step();
  bool ok = !statement.Failed();
  statement.Reset();
  return ok;
}

Result<bool> SqlitePreferencesBackend::Apply(const Batch& batch) {
  auto failure = [&](const std::string& what) {
    std::string keys;
    for (const Change& change : batch.changes) {
      if (keys.size() > 200) {
        keys += ", ...";
        break;
      }
      keys += (keys.empty() ? "'" : ", '") + change.key + "'";
    }
    if (keys.empty()) keys = "the cleared store";
    return Result<bool>::Failure("[prefs] cannot save " + keys + " in '" + _path + "': " + what);
  };
  if (_access == PreferencesAccess::ReadOnly) return failure(_problem.substr(8));
  if (!Writable()) {
    if (!_retry) return failure("the file is not open");
    // The disk may take writes again: open the file for writing, with all of its checks.
    _db.Close();
    Result<bool> opened = OpenForWriting();
    if (!opened) return failure(opened.Error());
  }
  if (!Run(_begin)) return failure(_db.LastError());
  bool ok = !batch.clearAll || Run(_clear);
  for (size_t i = 0; ok && i < batch.changes.size(); ++i) {
    const Change& change = batch.changes[i];
    if (change.value) {
      _upsert.Bind(1, change.key);
      _upsert.Bind(2, static_cast<int64_t>(*change.value));
      ok = Run(_upsert);
    } else {
      _delete.Bind(1, change.key);
      ok = Run(_delete);
    }
  }
  if (ok) ok = Run(_commit);
  if (!ok) {
    std::string error = _db.LastError();
    Run(_rollback);
    return failure(error);
  }
  return true;
}

std::unique_ptr<PreferencesBackend> MakeFilePreferencesBackend(const std::string& path,
                                                               PreferencesAccess access) {
  return std::make_unique<SqlitePreferencesBackend>(path, access);
}

}  // namespace engine
