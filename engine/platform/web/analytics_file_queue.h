#pragma once

#include "engine/platform/analytics_queue_store.h"

#include <deque>
#include <string>

namespace engine {

/// The browser's analytics queue: analytics_queue.json in the data folder, which the page keeps
/// in IndexedDB, holding {"opt_out", "next_seq", "events": [[seq, payload], ...]} (and, from
/// earlier versions, "device_id"). The events live in memory and the whole file is replaced
/// atomically after every change; a file that cannot be written says so and the events stay
/// queued in memory.
class AnalyticsFileQueue : public AnalyticsQueueStore {
 public:
  /// Reads dataDir's queue file; an unreadable one is replaced by a new queue with an error line.
  explicit AnalyticsFileQueue(const std::string& dataDir);

  bool IsOpen() const override { return true; }
  size_t Count() const override { return _events.size(); }
  bool Append(const std::string& payload, std::string& error) override;
  bool ReadOldest(size_t limit, std::vector<Entry>& entries, std::string& error) override;
  bool RemoveRange(int64_t first, int64_t last, size_t& removed, std::string& error) override;
  size_t DropOldest(size_t count) override;
  bool Clear(std::string& error) override;
  std::string Meta(const std::string& key) override;
  bool SetMeta(const std::string& key, const std::string& value, std::string& error) override;

 private:
  void Save();

  std::string _path;
  std::deque<Entry> _events;
  int64_t _nextSeq = 1;
  bool _optOut = false;
  // The id an earlier version kept in the queue file, which the install keeps.
  std::string _keptDeviceId;
};

}  // namespace engine
