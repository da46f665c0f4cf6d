/*
 * Keeps events in a SQLite table ordered by a rising sequence number, with settings in a second
 * table. The constructor opens the database and prepares three statements, which Append,
 * ReadOldest and RemoveRange bind, step and reset on each call; DropOldest and the settings
 * prepare theirs per call. The reused statements need a successful open, so IsOpen must be true
 * before those three are called.
 */
#include "engine/platform/analytics_sqlite_queue.h"

#include "engine/base/log.h"

namespace engine {
namespace {

// AUTOINCREMENT keeps a sequence number from coming back: after event 7, the newest, is deleted,
// the next is 8, where a plain integer key would give 7 again.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS events (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
    "payload TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);";

}  // namespace

AnalyticsSqliteQueue::AnalyticsSqliteQueue(const std::string& dataDir) {
  if (dataDir.empty()) return;
  std::string path = dataDir + "/analytics.sqlite3";
  // The queue may lose the last moments of events to a power cut, never to a killed process;
  // a full flush per event would cost more than the frame budget allows.
  Result<bool> opened = _db.Open(path, SqliteDatabase::Sync::Normal, kSchema, "[analytics]");
  if (!opened) {
    Log::Error(opened.Error() + "; events are not kept");
    return;
  }
  _insert = _db.Prepare("INSERT INTO events (payload) VALUES (?1)");
  _select = _db.Prepare("SELECT seq, payload FROM events ORDER BY seq LIMIT ?1");
  _deleteRange = _db.Prepare("DELETE FROM events WHERE seq >= ?1 AND seq <= ?2");
  if (!_insert || !_select || !_deleteRange) {
    Log::Error("[analytics] cannot prepare the queue in '" + path + "': " + _db.LastError());
    return;
  }
  SqliteStatement count = _db.Prepare("SELECT COUNT(*) FROM events");
  if (count && count.Step()) _count = static_cast<size_t>(count.ColumnInt(0));
  _open = true;
}

AnalyticsSqliteQueue::~AnalyticsSqliteQueue() {
  // SQLite wants prepared statements finalized before their connection closes, so the members are
  // emptied ahead of Close.
  _insert = SqliteStatement();
  _select = SqliteStatement();
  _deleteRange = SqliteStatement();
  _db.Close();
}

bool AnalyticsSqliteQueue::Append(const std::string& payload, std::string& error) {
  _insert.Bind(1, payload);
  _insert.Step();
  bool failed = _insert.Failed();
  // Reset runs on success and failure alike, because SQLite refuses new bindings on a statement
  // that was stepped and not reset.
  _insert.Reset();
  if (failed) {
    error = _db.LastError();
    return false;
  }
  return true;
}

bool AnalyticsSqliteQueue::ReadOldest(size_t limit, std::vector<Entry>& entries,
                                      std::string& error) {
  // Rows are added behind whatever entries already holds, and those read before a failure stay in
  // it.
  _select.Bind(1, static_cast<int64_t>(limit));
  while (_select.Step()) entries.push_back({_select.ColumnInt(0), _select.ColumnText(1)});
  bool failed = _select.Failed();
  _select.Reset();
  if (failed) error = _db.LastError();
  return !failed;
}

bool AnalyticsSqliteQueue::RemoveRange(int64_t first, int64_t last, size_t& removed,
                                       std::string& error) {
  _deleteRange.Bind(1, first);
  _deleteRange.Bind(2, last);
  _deleteRange.Step();
  bool failed = _deleteRange.Failed();
  _deleteRange.Reset();
  if (failed) {
    error = _db.LastError();
    return false;
  }
  // Counts rows deleted, not the width of the range: 4 to 9 over events 4, 5 and 9 gives 3. On
  // failure removed is left untouched.
  removed = static_cast<size_t>(_db.Changes());
  return true;
}

size_t AnalyticsSqliteQueue::DropOldest(size_t count) {
  // The inner select picks by order, so gaps do not matter: a count of 2 over events 4, 5 and 9
  // removes 4 and 5.
  SqliteStatement evict =
      _db.Prepare("DELETE FROM events WHERE seq IN (SELECT seq FROM events ORDER BY seq LIMIT ?1)");
  if (!evict) return 0;
  evict.Bind(1, static_cast<int64_t>(count));
  evict.Step();
  return static_cast<size_t>(_db.Changes());
}

bool AnalyticsSqliteQueue::Clear(std::string& error) {
  if (_db.Exec("DELETE FROM events")) return true;
  error = _db.LastError();
  return false;
}

std::string AnalyticsSqliteQueue::Meta(const std::string& key) {
  SqliteStatement get = _db.Prepare("SELECT value FROM meta WHERE key = ?1");
  if (!get) return std::string();
  get.Bind(1, key);
  return get.Step() ? get.ColumnText(0) : std::string();
}

bool AnalyticsSqliteQueue::SetMeta(const std::string& key, const std::string& value,
                                   std::string& error) {
  // One statement covers both cases: a new key is inserted, an existing one takes the new value
  // through excluded.
  SqliteStatement set = _db.Prepare(
      "INSERT INTO meta (key, value) VALUES (?1, ?2) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  if (!set) return true;
  set.Bind(1, key);
  set.Bind(2, value);
  set.Step();
  if (!set.Failed()) return true;
  error = _db.LastError();
  return false;
}

}  // namespace engine
