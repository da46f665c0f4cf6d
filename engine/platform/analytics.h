#pragma once

#include "engine/base/log.h"
#include "engine/platform/analytics_queue_store.h"
#include "engine/platform/analytics_settings.h"
#include "engine/platform/analytics_transport.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace engine {

/// The analytics client. LogEvent puts an event in a persistent queue (an AnalyticsQueueStore)
/// before it returns; batches go to the endpoint through an AnalyticsTransport (or, without one,
/// are appended to analytics.jsonl), so the game thread never waits for the network. Delivery is
/// at least once: an event leaves the queue only after the server took it, and carries the same
/// insert id on every try. What an answer means is decided here, the same on every platform: a
/// 2xx is done, a 413 halves the batch (a single event is dropped), no answer, a 429, a 5xx and
/// any other status outside 2xx and 4xx wait with backoff and jitter, any other 4xx drops the
/// batch. Every public call is for the main thread.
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
  /// The clock of retries and timed sends.
  using Clock = std::chrono::steady_clock;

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

  /// What a client runs on. PlatformBackends gives this build's; tests give their own.
  struct Backends {
    /// The queue; nullptr keeps nothing (no data folder).
    std::unique_ptr<AnalyticsQueueStore> store;
    /// Carries batches to the endpoint; unused (the local file takes them) without an endpoint.
    std::unique_ptr<AnalyticsTransport> transport;
    /// True sends from a thread of the client's own, for transports that block (libcurl); false
    /// sends from Pump on the main thread, for transports that answer later (fetch).
    bool senderThread = true;
    /// The time of retries and timed sends; empty reads Clock::now.
    std::function<Clock::time_point()> now;
  };

  /// A client on this build's backends (SQLite and libcurl on the desktop, a file and fetch in
  /// the browser), its queue in settings.dataDir.
  explicit Analytics(AnalyticsSettings settings);
  /// A client on the given backends.
  Analytics(AnalyticsSettings settings, Backends backends);
  /// Stops the sender; a request in flight is abandoned and its events stay queued.
  ~Analytics();
  Analytics(const Analytics&) = delete;
  Analytics& operator=(const Analytics&) = delete;

  /// This build's backends for settings whose endpoint was checked: the queue opened in
  /// settings.dataDir (its problems logged), and a transport when an endpoint is set.
  static Backends PlatformBackends(const AnalyticsSettings& settings);

  /// The shared client, made on first use from the data folder and the environment.
  static Analytics& Shared();
  /// Replaces the shared client (start-up, tests).
  static void SetShared(std::unique_ptr<Analytics> client);
  /// How long the end of a run waits for the shared client's sender to stop and its queue to
  /// close. A request in flight is cut (its events stay queued) and a retry's wait ends at
  /// once, so a healthy stop takes a few milliseconds; what is left of the bound is for the
  /// queue's last flush on a busy disk. Kept short: nothing is lost past it.
  static constexpr int kExitWaitMilliseconds = 250;

  /// Stops and forgets the shared client, waiting for it as long as it takes.
  static void ResetShared();
  /// Stops and forgets the shared client at the end of a run, waiting at most wait: the sender
  /// is stopped and the queue closed on a thread of their own (closing flushes). True when they
  /// finished in time; false, with one line, when they did not: the client is then left to that
  /// thread, alive to the end of the process, and the events not sent stay in the queue for the
  /// next start.
  static bool ResetSharedWithin(std::chrono::milliseconds wait);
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
  /// Writes the sender's pending log lines, and without a sender thread applies the answers that
  /// came and starts the next request; call once a frame (the platform system does).
  void Pump();
  /// Asks for an upload and waits until the queue is empty or seconds pass; true when empty.
  /// Without a sender thread it cannot wait: it sends what is due and says whether that emptied
  /// the queue.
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
  // The sending side: the lock, the sender thread and the batch in flight (analytics.cpp).
  struct Sender;

  void Prepare();
  void Start(Backends backends);
  void StopSending();
  void CloseQueue();
  void SenderLoop();
  bool TakeBatch(AnalyticsTransport::Request& request);
  void Finish(AnalyticsTransport::Reply reply);
  void LoadInstallId();
  bool MakeEvent(const std::string& name, const Params& params, std::string& payload);
  void EvictOverflow();
  void SendStep();
  void Apply(const AnalyticsTransport::Reply& reply);
  void DeleteRange(int64_t first, int64_t last);
  void WriteLog();
  void Later(std::string line, bool error);
  bool ReadyToSend(Clock::time_point now) const;
  Clock::time_point Now() const;

  AnalyticsSettings _settings;
  // Where batches go: the checked endpoint with "/batch/".
  std::string _batchUrl;
  std::unique_ptr<AnalyticsQueueStore> _store;
  std::unique_ptr<AnalyticsTransport> _transport;
  std::unique_ptr<Sender> _sender;
  std::function<Clock::time_point()> _now;
  std::string _deviceId;
  std::string _sessionId;
  std::mt19937_64 _random;
  // The sender's own generator, for retry jitter; the game thread never touches it.
  std::mt19937_64 _jitterRandom;
  bool _optOut = false;
  bool _open = false;
  bool _senderThread = true;

  // Guarded by the sender's lock from here on.
  bool _uploadRequested = false;
  bool _inFlight = false;
  // Atomic as well, so that an end of run that gave up can still say how many wait.
  std::atomic<size_t> _queued{0};
  size_t _batchLimit = 50;
  int _failures = 0;
  Clock::time_point _retryAt{};
  Clock::time_point _lastSend{};
  Stats _stats;
  std::vector<std::pair<std::string, bool>> _pendingLog;
  // Failures that repeat once per event (a full disk, an endpoint that refuses every event as too
  // large) are one line, then one with their count when they stop: main thread only.
  RepeatedError _queueFailures;
  RepeatedError _tooLargeDrops;
  // On the sender's lock: an event was refused as too large since the last delivery.
  bool _tooLargeRun = false;
};

}  // namespace engine
