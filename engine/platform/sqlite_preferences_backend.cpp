#include "engine/platform/sqlite_preferences_backend.h"

#include "engine/core/log.h"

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

SqlitePreferencesBackend::SqlitePreferencesBackend(const std::string& path) : _path(path) {
  SqliteDatabase::Checks checks;
  // The file is small: the full check costs little and finds an index that no longer matches
  // its table, which quick_check lets through.
  checks.full = true;
  checks.statements = {kUpsert, kDelete, kSelect};
  Result<bool> opened = _db.Open(path, SqliteDatabase::Sync::Full, kSchema, "[prefs]", checks);
  if (!opened) {
    _problem = opened.Error();
    Log::Error(opened.Error() + "; preferences are kept in memory only");
    return;
  }
  _upsert = _db.Prepare(kUpsert);
  _delete = _db.Prepare(kDelete);
  _clear = _db.Prepare("DELETE FROM prefs");
  // IMMEDIATE takes the write lock at the start, so a transaction never fails half-way for a
  // lock that another connection holds.
  _begin = _db.Prepare("BEGIN IMMEDIATE");
  _commit = _db.Prepare("COMMIT");
  _rollback = _db.Prepare("ROLLBACK");
  if (!_upsert || !_delete || !_clear || !_begin || !_commit || !_rollback) {
    _problem = "[prefs] cannot prepare the store in '" + path + "': " + _db.LastError();
    Log::Error(_problem + "; preferences are kept in memory only");
    ReleaseStatements();
    _db.Close();
  }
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
    Log::Error("[prefs] cannot read '" + _path + "': " + _db.LastError());
    return values;
  }
  while (all.Step()) values[all.ColumnText(0)] = static_cast<int>(all.ColumnInt(1));
  if (all.Failed()) Log::Error("[prefs] cannot read '" + _path + "': " + _db.LastError());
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
  if (!_db.IsOpen()) return failure("the file is not open");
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

std::unique_ptr<PreferencesBackend> MakeFilePreferencesBackend(const std::string& path) {
  return std::make_unique<SqlitePreferencesBackend>(path);
}

}  // namespace engine
