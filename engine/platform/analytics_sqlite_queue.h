#pragma once

#include "engine/platform/analytics_queue_store.h"
#include "engine/platform/sqlite_database.h"

#include <cstdint>
#include <string>

namespace engine {

/// The desktop's analytics queue: analytics.sqlite3 in the data folder, a table of events and a
/// table of settings. The game thread's inserts never fold the journal into the file: the
/// database's own folding thread does (SqliteDatabase, Sync::Normal).
class AnalyticsSqliteQueue : public AnalyticsQueueStore {
 public:
  /// Opens (or makes) dataDir's analytics.sqlite3; a queue that cannot be opened says so in one
  /// error line and is not open.
  explicit AnalyticsSqliteQueue(const std::string& dataDir);
  ~AnalyticsSqliteQueue() override;

  bool IsOpen() const override { return _open; }
  size_t Count() const override { return _count; }
  bool Append(const std::string& payload, std::string& error) override;
  bool ReadOldest(size_t limit, std::vector<Entry>& entries, std::string& error) override;
  bool RemoveRange(int64_t first, int64_t last, size_t& removed, std::string& error) override;
  size_t DropOldest(size_t count) override;
  bool Clear(std::string& error) override;
  std::string Meta(const std::string& key) override;
  bool SetMeta(const std::string& key, const std::string& value, std::string& error) override;

 private:
  SqliteDatabase _db;
  SqliteStatement _insert;
  SqliteStatement _select;
  SqliteStatement _deleteRange;
  // The events in the queue when it was opened (the client counts from there).
  size_t _count = 0;
  bool _open = false;
};

}  // namespace engine
