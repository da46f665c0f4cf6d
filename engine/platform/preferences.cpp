/*
 * Serves reads from a map in memory and sends writes to SQLite first, changing the map only after
 * the statement succeeded, so a failed write leaves the old value readable. The constructor opens
 * the file, or a database in memory when that fails, prepares the two statements that later writes
 * reuse, then fills the map through LoadAll. Shared builds the common instance on demand.
 */
#include "engine/platform/preferences.h"

#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/platform/data_folder.h"

namespace engine {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";

std::unique_ptr<Preferences>& SharedSlot() {
  static std::unique_ptr<Preferences> shared;
  return shared;
}

}  // namespace

Preferences::Preferences(const std::string& path) : _path(path) {
  Result<bool> opened = _db.Open(path, SqliteDatabase::Sync::Full, kSchema, "[prefs]");
  if (!opened) {
    // Open already put "[prefs]" in front of its message; the error of OpenInMemory has no prefix,
    // so it is added below.
    Log::Error(opened.Error() + "; preferences are kept in memory only");
    Result<bool> memory = _db.OpenInMemory(kSchema);
    if (!memory) Log::Error("[prefs] cannot open a store in memory: " + memory.Error());
  } else {
    _persistent = true;
  }
  // With neither store open both statements stay empty: reads give the default, SetInt and
  // DeleteKey return false.
  if (!_db.IsOpen()) return;
  _upsert = _db.Prepare(
      "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  _delete = _db.Prepare("DELETE FROM prefs WHERE key = ?1");
  LoadAll();
}

// Close() runs here before the members are destroyed, so the statements are emptied by hand first;
// otherwise the connection would stay open until they are finalized.
Preferences::~Preferences() {
  // Statements go before the connection they belong to.
  _upsert = SqliteStatement();
  _delete = SqliteStatement();
  _db.Close();
}

Preferences& Preferences::Shared() {
  auto& shared = SharedSlot();
  if (!shared) {
    Result<std::string> file = DataFolder::File(kFileName);
    if (!file) {
      Log::Error("[prefs] " + file.Error() + "; preferences are kept in memory only");
      shared = std::make_unique<Preferences>(":memory:");
      // The constructor counts ":memory:" as a file that opened and sets _persistent, so it is
      // corrected here.
      shared->_persistent = false;
    } else {
      shared = std::make_unique<Preferences>(file.Value());
    }
  }
  return *shared;
}

void Preferences::ResetShared() { SharedSlot().reset(); }

void Preferences::LoadAll() {
  SqliteStatement all = _db.Prepare("SELECT key, value FROM prefs");
  if (!all) {
    Log::Error("[prefs] cannot read '" + _path + "': " + _db.LastError());
    return;
  }
  while (all.Step()) _values[all.ColumnText(0)] = static_cast<int>(all.ColumnInt(1));
  // Step returns false both at the end and on an error; Failed tells them apart. Rows read before
  // the error stay in the map.
  if (all.Failed()) Log::Error("[prefs] cannot read '" + _path + "': " + _db.LastError());
}

int Preferences::GetInt(const std::string& key, int defaultValue) const {
  auto it = _values.find(key);
  return it == _values.end() ? defaultValue : it->second;
}

bool Preferences::HasKey(const std::string& key) const { return _values.count(key) > 0; }

bool Preferences::SetInt(const std::string& key, int value) {
  if (Trace::Enabled()) Trace::Record("prefs", {{"key", key}, {"value", value}});
  if (!_upsert) {
    Log::Error("[prefs] cannot save '" + key + "': the store is not open");
    return false;
  }
  _upsert.Bind(1, key);
  _upsert.Bind(2, static_cast<int64_t>(value));
  _upsert.Step();
  bool failed = _upsert.Failed();
  // A statement that has been stepped must be reset before it can be bound again, after a failure
  // too, or the next SetInt could not bind its values.
  _upsert.Reset();
  if (failed) {
    Log::Error("[prefs] cannot save '" + key + "' in '" + _path + "': " + _db.LastError());
    return false;
  }
  _values[key] = value;
  return true;
}

bool Preferences::DeleteKey(const std::string& key) {
  if (!_delete) return false;
  _delete.Bind(1, key);
  _delete.Step();
  bool failed = _delete.Failed();
  _delete.Reset();
  if (failed) {
    Log::Error("[prefs] cannot delete '" + key + "' in '" + _path + "': " + _db.LastError());
    return false;
  }
  _values.erase(key);
  return true;
}

bool Preferences::DeleteAll() {
  if (!_db.IsOpen() || !_db.Exec("DELETE FROM prefs")) {
    Log::Error("[prefs] cannot clear '" + _path + "': " + _db.LastError());
    return false;
  }
  _values.clear();
  return true;
}

}  // namespace engine
