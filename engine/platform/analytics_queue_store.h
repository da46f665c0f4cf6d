#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// Where the analytics client keeps its events until an endpoint (or the local file) took them,
/// and the few settings it keeps beside them. The desktop keeps them in SQLite
/// (AnalyticsSqliteQueue), the browser in a file of the data folder (AnalyticsFileQueue). The
/// client calls a store under its own lock, from the game thread and from its sender, never from
/// two threads at once.
class AnalyticsQueueStore {
 public:
  /// One queued event: its place in the queue and its line as it is sent.
  struct Entry {
    /// Rises with every event appended, never reused.
    int64_t seq = 0;
    /// The event's compact JSON text.
    std::string payload;
  };

  virtual ~AnalyticsQueueStore() = default;

  /// True once the store holds its events somewhere; a store that is not open keeps nothing.
  virtual bool IsOpen() const = 0;
  /// Events in the store now.
  virtual size_t Count() const = 0;
  /// Appends one event; false with error set to why it is not kept.
  virtual bool Append(const std::string& payload, std::string& error) = 0;
  /// Up to limit events, oldest first; false with error set when the store cannot be read.
  virtual bool ReadOldest(size_t limit, std::vector<Entry>& entries, std::string& error) = 0;
  /// Removes the events from first to last (sequence numbers, both included); the number removed
  /// goes to removed. False with error set when they could not be removed.
  virtual bool RemoveRange(int64_t first, int64_t last, size_t& removed, std::string& error) = 0;
  /// Removes the count oldest events; returns how many went.
  virtual size_t DropOldest(size_t count) = 0;
  /// Removes every event; false with error set when it could not.
  virtual bool Clear(std::string& error) = 0;
  /// A kept setting ("opt_out", and "device_id" of installs from before the install_id file);
  /// empty when it was never set.
  virtual std::string Meta(const std::string& key) = 0;
  /// Keeps a setting; false with error set when it could not be kept.
  virtual bool SetMeta(const std::string& key, const std::string& value, std::string& error) = 0;
};

}  // namespace engine
