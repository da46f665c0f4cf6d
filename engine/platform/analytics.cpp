// The analytics client's queue, batching and reply policy, the same on every platform. Where the
// queue lives and how a batch travels are the backends' (AnalyticsQueueStore,
// AnalyticsTransport); whether the sending runs on a thread of its own or in Pump is theirs too.
#include "engine/platform/analytics.h"

#include "engine/base/log.h"
#include "engine/platform/analytics_file_transport.h"
#include "engine/platform/posthog_batch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

namespace engine {

namespace {
const char kTooLargeDropped[] =
    "[analytics] the endpoint refused an event as too large (HTTP 413); dropped it";
}  // namespace

struct Analytics::Sender {
  std::mutex mutex;
  std::condition_variable wake;
  std::thread thread;
  std::atomic<bool> stop{false};
  // The batch in flight, by the sequence numbers of its first and last event.
  int64_t firstSeq = 0;
  int64_t lastSeq = 0;
  size_t count = 0;
};

Analytics::Analytics(AnalyticsSettings settings) : _settings(std::move(settings)) {
  Prepare();
  Start(PlatformBackends(_settings));
}

Analytics::Analytics(AnalyticsSettings settings, Backends backends)
    : _settings(std::move(settings)) {
  Prepare();
  Start(std::move(backends));
}

void Analytics::Prepare() {
  _sender = std::make_unique<Sender>();
  std::random_device seed;
  _random.seed((static_cast<uint64_t>(seed()) << 32) ^ seed());
  _jitterRandom.seed((static_cast<uint64_t>(seed()) << 32) ^ seed());
  _sessionId = NewUuid();
  _batchLimit = std::max<size_t>(1, _settings.maxBatchEvents);
  if (!_settings.endpoint.empty()) {
    std::string problem = AnalyticsSettings::CheckEndpoint(_settings.endpoint);
    if (!problem.empty()) {
      Log::Error("[analytics] not sending to the configured endpoint: " + problem +
                 "; events go to analytics.jsonl instead");
      _settings.endpoint.clear();
    } else {
      _batchUrl = AnalyticsSettings::BatchUrl(_settings.endpoint);
    }
  }
}

void Analytics::Start(Backends backends) {
  _store = std::move(backends.store);
  _now = std::move(backends.now);
  _senderThread = backends.senderThread;
  if (HasEndpoint() && backends.transport) {
    _transport = std::move(backends.transport);
  } else {
    _settings.endpoint.clear();
    _transport =
        std::make_unique<AnalyticsFileTransport>(_settings.dataDir, _settings.maxLocalFileBytes);
  }
  _open = _store && _store->IsOpen();
  if (_open) _queued = _store->Count();
  // Events left from an earlier run go out with the first timed send or upload request.
  _lastSend = Now();
  if (_open) {
    _optOut = _settings.optOut || _store->Meta("opt_out") == "1";
    if (_settings.optOut && _store->Meta("opt_out") != "1") SetOptOut(true);
    // An install that never opted in gets no id on the disk.
    if (!_optOut) LoadInstallId();
    if (_senderThread) _sender->thread = std::thread([this] { SenderLoop(); });
  }
}

Analytics::~Analytics() {
  StopSending();
  WriteLog();
  // A transport that answers later forgets the request in flight before the client goes.
  _transport.reset();
  CloseQueue();
}

// Ends the sender: a wait for a retry or a timed send wakes at once, and a request in flight is
// cut (its events stay queued). Safe to call twice.
void Analytics::StopSending() {
  {
    std::lock_guard<std::mutex> lock(_sender->mutex);
    _sender->stop = true;
  }
  _sender->wake.notify_all();
  if (_transport) _transport->Abort();
  if (_sender->thread.joinable()) _sender->thread.join();
}

// Closes the queue once nothing sends: closing folds its journal back and flushes.
void Analytics::CloseQueue() {
  std::lock_guard<std::mutex> lock(_sender->mutex);
  _store.reset();
}

Analytics::Clock::time_point Analytics::Now() const { return _now ? _now() : Clock::now(); }

bool Analytics::LogEvent(const std::string& name, const Params& params) {
  Pump();
  std::string payload;
  if (!MakeEvent(name, params, payload)) return false;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(_sender->mutex);
    std::string error;
    if (!_store->Append(payload, error)) {
      _queueFailures.Report("[analytics] cannot queue '" + name + "': " + error);
      return false;
    }
    _queueFailures.Clear();
    ++_queued;
    if (_queued > _settings.maxQueuedEvents) EvictOverflow();
    wake = !HasEndpoint() || _queued >= _settings.maxBatchEvents;
  }
  if (wake) _sender->wake.notify_one();
  return true;
}

void Analytics::EvictOverflow() {
  size_t removed = _store->DropOldest(_queued - _settings.maxQueuedEvents);
  _queued -= std::min(_queued.load(), removed);
  uint64_t before = _stats.evicted;
  _stats.evicted += removed;
  // One line for the first loss and then one per thousand, so a long offline spell does not
  // flood the log.
  if (before == 0 || before / 1000 != _stats.evicted / 1000) {
    Later("[analytics] the queue is full (" + std::to_string(_settings.maxQueuedEvents) +
              " events): dropped the oldest, " + std::to_string(_stats.evicted) + " so far",
          false);
  }
}

void Analytics::UploadEvents() {
  WriteLog();
  {
    std::lock_guard<std::mutex> lock(_sender->mutex);
    _uploadRequested = true;
  }
  _sender->wake.notify_one();
}

void Analytics::SetOptOut(bool optOut) {
  _optOut = optOut;
  if (!_open) return;
  std::lock_guard<std::mutex> lock(_sender->mutex);
  if (!optOut && _deviceId.empty()) LoadInstallId();
  std::string error;
  if (!_store->SetMeta("opt_out", optOut ? "1" : "0", error)) {
    Log::Error("[analytics] cannot save a setting: " + error);
  }
  if (optOut) {
    if (!_store->Clear(error)) Log::Error("[analytics] cannot empty the queue: " + error);
    _queued = 0;
  }
}

size_t Analytics::QueuedCount() const {
  std::lock_guard<std::mutex> lock(_sender->mutex);
  return _queued;
}

Analytics::Stats Analytics::GetStats() const {
  std::lock_guard<std::mutex> lock(_sender->mutex);
  return _stats;
}

void Analytics::Pump() {
  if (!_senderThread) SendStep();
  WriteLog();
}

void Analytics::WriteLog() {
  std::vector<std::pair<std::string, bool>> lines;
  {
    std::lock_guard<std::mutex> lock(_sender->mutex);
    lines.swap(_pendingLog);
  }
  for (auto& [line, error] : lines) {
    if (line.empty()) {
      // A batch was delivered: a run of refused events has ended.
      _tooLargeDrops.Clear();
    } else if (line == kTooLargeDropped) {
      _tooLargeDrops.Report(line);
    } else if (error) {
      Log::Error(line);
    } else {
      Log::Info(line);
    }
  }
}

bool Analytics::WaitUntilDelivered(double seconds) {
  UploadEvents();
  if (!_senderThread) {
    // The main thread cannot wait for an answer that only it can take in.
    Pump();
    std::lock_guard<std::mutex> lock(_sender->mutex);
    return _queued == 0 && !_inFlight;
  }
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(seconds));
  for (;;) {
    Pump();
    {
      std::lock_guard<std::mutex> lock(_sender->mutex);
      if (_queued == 0 && !_inFlight) return true;
    }
    if (Clock::now() >= deadline || !_open) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool Analytics::TakeBatch(AnalyticsTransport::Request& request) {
  std::vector<AnalyticsQueueStore::Entry> entries;
  std::string error;
  if (!_store->ReadOldest(_batchLimit, entries, error)) {
    Later("[analytics] cannot read the queue: " + error, true);
  }
  size_t envelope = PostHogBatch::EnvelopeBytes(_settings.key);
  size_t budget = _settings.maxBatchBytes > envelope ? _settings.maxBatchBytes - envelope : 0;
  size_t bytes = 0;
  size_t count = 0;
  for (AnalyticsQueueStore::Entry& entry : entries) {
    std::string line = PostHogBatch::Upgrade(entry.payload);
    size_t adding = line.size() + (count > 0 ? 1 : 0);
    if (count > 0 && bytes + adding > budget) break;
    if (count == 0) _sender->firstSeq = entry.seq;
    _sender->lastSeq = entry.seq;
    bytes += adding;
    request.lines.push_back(std::move(line));
    ++count;
  }
  _sender->count = count;
  if (count == 0) return false;
  request.url = _batchUrl;
  request.timeoutSeconds = _settings.timeoutSeconds;
  if (HasEndpoint()) request.body = PostHogBatch::Body(_settings.key, request.lines);
  return true;
}

// The sending of a client whose transport answers later: one step per Pump. The answer of a
// request is applied when it comes (Finish); here the next one starts when it is due.
void Analytics::SendStep() {
  std::unique_lock<std::mutex> lock(_sender->mutex);
  if (!_open || _inFlight) return;
  Clock::time_point now = Now();
  if (!ReadyToSend(now)) {
    if (_queued == 0) _uploadRequested = false;
    return;
  }
  AnalyticsTransport::Request request;
  if (!TakeBatch(request)) {
    _retryAt = now + std::chrono::seconds(1);
    return;
  }
  _inFlight = true;
  lock.unlock();
  _transport->Send(request, [this](AnalyticsTransport::Reply reply) { Finish(std::move(reply)); });
}

// The sending of a client whose transport blocks, on a thread of its own.
void Analytics::SenderLoop() {
  std::unique_lock<std::mutex> lock(_sender->mutex);
  while (!_sender->stop) {
    Clock::time_point now = Now();
    if (!ReadyToSend(now)) {
      if (_queued == 0) _uploadRequested = false;
      // Wake for the next retry or the next timed send, whichever is due first, and at least
      // once a second.
      Clock::time_point until = now + std::chrono::seconds(1);
      if (_queued > 0) {
        bool eager = !HasEndpoint() || _uploadRequested || _queued >= _settings.maxBatchEvents;
        auto interval = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(_settings.sendIntervalSeconds));
        Clock::time_point due = eager ? _retryAt : std::max(_retryAt, _lastSend + interval);
        until = std::min(until, std::max(due, now + std::chrono::milliseconds(1)));
      }
      _sender->wake.wait_until(lock, until);
      continue;
    }
    AnalyticsTransport::Request request;
    if (!TakeBatch(request)) {
      _retryAt = now + std::chrono::seconds(1);
      continue;
    }
    _inFlight = true;
    lock.unlock();
    _transport->Send(request,
                     [this](AnalyticsTransport::Reply reply) { Finish(std::move(reply)); });
    lock.lock();
  }
}

void Analytics::Finish(AnalyticsTransport::Reply reply) {
  std::lock_guard<std::mutex> lock(_sender->mutex);
  _inFlight = false;
  _lastSend = Now();
  // A request abandoned by a client that is going away leaves its events queued.
  if (_sender->stop && reply.status == 0) return;
  Apply(reply);
}

void Analytics::DeleteRange(int64_t first, int64_t last) {
  size_t removed = 0;
  std::string error;
  if (!_store->RemoveRange(first, last, removed, error)) {
    Later("[analytics] cannot remove sent events from the queue: " + error, true);
    return;
  }
  _queued -= std::min(_queued.load(), removed);
}

// The reply policy, on the sender's lock.
void Analytics::Apply(const AnalyticsTransport::Reply& reply) {
  for (const auto& [line, error] : reply.notes) Later(line, error);
  const size_t count = _sender->count;
  const long status = reply.status;
  if (status >= 200 && status < 300) {
    DeleteRange(_sender->firstSeq, _sender->lastSeq);
    _stats.delivered += count;
    if (_tooLargeRun) {
      _tooLargeRun = false;
      Later(std::string(), false);  // the marker that ends the run of refused events
    }
    _failures = 0;
    _retryAt = Clock::time_point{};
    _batchLimit = std::max<size_t>(1, _settings.maxBatchEvents);
    return;
  }
  if (status == 413) {
    if (count > 1) {
      _batchLimit = std::max<size_t>(1, count / 2);
      ++_stats.splits;
      return;
    }
    DeleteRange(_sender->firstSeq, _sender->lastSeq);
    ++_stats.refused;
    _tooLargeRun = true;
    Later(kTooLargeDropped, true);
    return;
  }
  if (status == 0 || status == 429 || status >= 500 || status < 200 ||
      (status >= 300 && status < 400)) {
    ++_failures;
    ++_stats.retries;
    double delay = _settings.retryBaseSeconds * std::pow(2.0, std::min(_failures - 1, 30));
    delay = std::min(delay, _settings.retryMaxSeconds);
    // Jitter spreads the retries of many devices that failed at the same moment.
    std::uniform_real_distribution<double> jitter(0.5, 1.0);
    delay *= jitter(_jitterRandom);
    if (reply.retryAfterSeconds >= 0.0) delay = std::max(delay, reply.retryAfterSeconds);
    _retryAt =
        Now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay));
    std::string why = status == 0 ? reply.error : "HTTP " + std::to_string(status);
    char delayText[32];
    std::snprintf(delayText, sizeof(delayText), "%.2f", delay);
    Later("[analytics] sending " + std::to_string(count) + " events failed (" + why +
              "); retrying in " + delayText + " s",
          false);
    return;
  }
  DeleteRange(_sender->firstSeq, _sender->lastSeq);
  _stats.refused += count;
  Later("[analytics] the endpoint refused " + std::to_string(count) + " events with HTTP " +
            std::to_string(status) + "; dropped them",
        true);
}

}  // namespace engine
