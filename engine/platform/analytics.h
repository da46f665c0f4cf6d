#pragma once

#include "engine/platform/analytics_settings.h"
#include "engine/platform/sqlite_database.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace engine {

/// The analytics client. LogEvent puts an event in a persistent queue (analytics.sqlite3) before
/// it returns; a sender thread of its own posts batches to the endpoint (or, without one, appends
/// them to analytics.jsonl), so the game thread never waits for the network. Delivery is at least
/// once: an event leaves the queue only after the server took it, and carries the same insert id
/// on every try. Every public call is for the main thread.
///
/// The wire format is PostHog's batch capture API (PostHogBatch): a POST to <host>/batch/ of
/// {"api_key", "batch": [event, ...]}, each event {"event", "distinct_id", "properties",
/// "timestamp", "uuid"}; each line of analytics.jsonl is one such event. The distinct id is a
/// random install id kept in the data folder's install_id file.
class Analytics {
 public:
  /// Parameters of an event: an object whose values are text, integers, bools or floats, in the
  /// order they were added.
  using Params = nlohmann::ordered_json;

  /// Counters since this client started.
  struct Stats {
    /// Events the endpoint (or the local file) took.
    uint64_t delivered = 0;
    /// Events the endpoint refused for good (a 4xx other than 413 and 429).
    uint64_t refused = 0;
    /// Oldest events dropped because the queue was full.
    uint64_t evicted = 0;
    /// Requests that failed and were scheduled again.
    uint64_t retries = 0;
    /// Batches split after a 413.
    uint64_t splits = 0;
  };

  /// Opens the queue in settings.dataDir and starts the sender.
  explicit Analytics(AnalyticsSettings settings);
  /// Stops the sender; a request in flight is abandoned and its events stay queued.
  ~Analytics();
  Analytics(const Analytics&) = delete;
  Analytics& operator=(const Analytics&) = delete;

  /// The shared client, made on first use from the data folder and the environment.
  static Analytics& Shared();
  /// Replaces the shared client (start-up, tests).
  static void SetShared(std::unique_ptr<Analytics> client);
  /// Stops and forgets the shared client.
  static void ResetShared();
  /// The shared client if one was made, else nullptr.
  static Analytics* TryShared();

  /// Queues one event and records it in the trace (kind "analytics"). False with an error line
  /// when the name is empty or a parameter is not text, integer, bool or float, or when the client
  /// is opted out (then silently).
  bool LogEvent(const std::string& name, const Params& params = Params::object());
  /// Asks the sender to send what is queued now (it still honours a retry delay).
  void UploadEvents();
  /// Turns collection off (and empties the queue) or on again; the choice is kept.
  void SetOptOut(bool optOut);
  /// True while collection is off.
  bool IsOptedOut() const { return _optOut; }
  /// Events waiting in the queue.
  size_t QueuedCount() const;
  /// Writes the sender's pending log lines; call once a frame (the platform system does).
  void Pump();
  /// Asks for an upload and waits until the queue is empty or seconds pass; true when empty.
  bool WaitUntilDelivered(double seconds);
  /// The counters so far.
  Stats GetStats() const;
  /// True when events go to an endpoint rather than the local file.
  bool HasEndpoint() const { return !_settings.endpoint.empty(); }
  /// The random id of this install (the events' "distinct_id"), kept in the data folder's
  /// install_id file; empty while opted out on a fresh install or without a data folder.
  const std::string& DeviceId() const { return _deviceId; }
  /// The random id of this run.
  const std::string& SessionId() const { return _sessionId; }
  /// A random UUID version 4 in its usual text form.
  std::string NewUuid();

 private:
  struct Batch {
    int64_t firstSeq = 0;
    int64_t lastSeq = 0;
    size_t count = 0;
    std::vector<std::string> lines;
  };
  using Clock = std::chrono::steady_clock;

  bool OpenQueue();
  void LoadInstallId();
  bool MakeEvent(const std::string& name, const Params& params, std::string& payload);
  std::string Meta(const std::string& key);
  void SetMeta(const std::string& key, const std::string& value);
  void EvictOverflow();
  void SenderLoop();
  bool TakeBatch(Batch& batch);
  bool DeliverToFile(const Batch& batch, std::string& error);
  void CutTornLocalLine(const std::string& path);
  void RotateLocalFile(const std::string& path, size_t adding);
  void DeleteRange(int64_t first, int64_t last);
  void Later(std::string line, bool error);
  bool ReadyToSend(Clock::time_point now) const;

  AnalyticsSettings _settings;
  // Where batches go: the checked endpoint with "/batch/".
  std::string _batchUrl;
  SqliteDatabase _db;
  // The sender's own connection, used only to fold the journal into the file, so that the game
  // thread's inserts never pay for it.
  SqliteDatabase _checkpointDb;
  std::atomic<uint64_t> _writesSinceCheckpoint{0};
  SqliteStatement _insert;
  SqliteStatement _select;
  SqliteStatement _deleteRange;
  std::string _deviceId;
  std::string _sessionId;
  std::mt19937_64 _random;
  // The sender's own generator, for retry jitter; the game thread never touches it.
  std::mt19937_64 _jitterRandom;
  bool _optOut = false;
  bool _open = false;

  mutable std::mutex _mutex;
  std::condition_variable _wake;
  std::thread _sender;
  std::atomic<bool> _stop{false};
  bool _uploadRequested = false;
  bool _inFlight = false;
  size_t _queued = 0;
  size_t _batchLimit = 50;
  int _failures = 0;
  Clock::time_point _retryAt{};
  Clock::time_point _lastSend{};
  Stats _stats;
  std::vector<std::pair<std::string, bool>> _pendingLog;
};

}  // namespace engine
