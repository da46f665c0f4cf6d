#include "engine/platform/analytics.h"

#include "engine/core/log.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/http_post.h"
#include "engine/platform/posthog_batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace engine {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS events (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
    "payload TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);";

}  // namespace

Analytics::Analytics(AnalyticsSettings settings) : _settings(std::move(settings)) {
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
  _open = OpenQueue();
  // Events left from an earlier run go out with the first timed send or upload request.
  _lastSend = Clock::now();
  if (_open) {
    _optOut = _settings.optOut || Meta("opt_out") == "1";
    if (_settings.optOut && Meta("opt_out") != "1") SetOptOut(true);
    // An install that never opted in gets no id on the disk.
    if (!_optOut) LoadInstallId();
    _sender = std::thread([this] { SenderLoop(); });
  }
}

Analytics::~Analytics() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _stop = true;
  }
  _wake.notify_all();
  if (_sender.joinable()) _sender.join();
  Pump();
  _insert = SqliteStatement();
  _select = SqliteStatement();
  _deleteRange = SqliteStatement();
  _checkpointDb.Close();
  _db.Close();
}

bool Analytics::OpenQueue() {
  if (_settings.dataDir.empty()) return false;
  std::string path = _settings.dataDir + "/analytics.sqlite3";
  // The queue may lose the last moments of events to a power cut, never to a killed process;
  // a full flush per event would cost more than the frame budget allows.
  Result<bool> opened = _db.Open(path, SqliteDatabase::Sync::Normal, kSchema, "[analytics]");
  if (!opened) {
    Log::Error(opened.Error() + "; events are not kept");
    return false;
  }
  _insert = _db.Prepare("INSERT INTO events (payload) VALUES (?1)");
  _select = _db.Prepare("SELECT seq, payload FROM events ORDER BY seq LIMIT ?1");
  _deleteRange = _db.Prepare("DELETE FROM events WHERE seq >= ?1 AND seq <= ?2");
  if (!_insert || !_select || !_deleteRange) {
    Log::Error("[analytics] cannot prepare the queue in '" + path + "': " + _db.LastError());
    return false;
  }
  // The sender folds the journal into the file on its own connection; see SenderLoop.
  _db.Exec("PRAGMA wal_autocheckpoint=0");
  Result<bool> second = _checkpointDb.OpenChecked(path, SqliteDatabase::Sync::Normal);
  if (!second) {
    // Without the second connection the main one checkpoints by itself, as SQLite does.
    _db.Exec("PRAGMA wal_autocheckpoint=1000");
  }
  SqliteStatement count = _db.Prepare("SELECT COUNT(*) FROM events");
  if (count && count.Step()) _queued = static_cast<size_t>(count.ColumnInt(0));
  return true;
}

std::string Analytics::Meta(const std::string& key) {
  SqliteStatement get = _db.Prepare("SELECT value FROM meta WHERE key = ?1");
  if (!get) return std::string();
  get.Bind(1, key);
  return get.Step() ? get.ColumnText(0) : std::string();
}

void Analytics::SetMeta(const std::string& key, const std::string& value) {
  SqliteStatement set = _db.Prepare(
      "INSERT INTO meta (key, value) VALUES (?1, ?2) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  if (!set) return;
  set.Bind(1, key);
  set.Bind(2, value);
  set.Step();
  if (set.Failed()) Log::Error("[analytics] cannot save a setting: " + _db.LastError());
}

bool Analytics::LogEvent(const std::string& name, const Params& params) {
  Pump();
  std::string payload;
  if (!MakeEvent(name, params, payload)) return false;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _insert.Bind(1, payload);
    _insert.Step();
    bool failed = _insert.Failed();
    _insert.Reset();
    if (failed) {
      Log::Error("[analytics] cannot queue '" + name + "': " + _db.LastError());
      return false;
    }
    ++_queued;
    ++_writesSinceCheckpoint;
    if (_queued > _settings.maxQueuedEvents) EvictOverflow();
    wake = !HasEndpoint() || _queued >= _settings.maxBatchEvents;
  }
  if (wake) _wake.notify_one();
  return true;
}

void Analytics::EvictOverflow() {
  size_t excess = _queued - _settings.maxQueuedEvents;
  SqliteStatement evict =
      _db.Prepare("DELETE FROM events WHERE seq IN (SELECT seq FROM events ORDER BY seq LIMIT ?1)");
  if (!evict) return;
  evict.Bind(1, static_cast<int64_t>(excess));
  evict.Step();
  size_t removed = static_cast<size_t>(_db.Changes());
  _queued -= std::min(_queued, removed);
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
  Pump();
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _uploadRequested = true;
  }
  _wake.notify_one();
}

void Analytics::SetOptOut(bool optOut) {
  _optOut = optOut;
  if (!_open) return;
  std::lock_guard<std::mutex> lock(_mutex);
  if (!optOut && _deviceId.empty()) LoadInstallId();
  SetMeta("opt_out", optOut ? "1" : "0");
  if (optOut) {
    if (!_db.Exec("DELETE FROM events")) {
      Log::Error("[analytics] cannot empty the queue: " + _db.LastError());
    }
    _queued = 0;
  }
}

size_t Analytics::QueuedCount() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _queued;
}

Analytics::Stats Analytics::GetStats() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _stats;
}

void Analytics::Pump() {
  std::vector<std::pair<std::string, bool>> lines;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    lines.swap(_pendingLog);
  }
  for (auto& [line, error] : lines) {
    if (error) {
      Log::Error(line);
    } else {
      Log::Info(line);
    }
  }
}

bool Analytics::WaitUntilDelivered(double seconds) {
  UploadEvents();
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(seconds));
  for (;;) {
    Pump();
    {
      std::lock_guard<std::mutex> lock(_mutex);
      if (_queued == 0 && !_inFlight) return true;
    }
    if (Clock::now() >= deadline || !_open) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool Analytics::TakeBatch(Batch& batch) {
  _select.Bind(1, static_cast<int64_t>(_batchLimit));
  size_t envelope = PostHogBatch::EnvelopeBytes(_settings.key);
  size_t budget = _settings.maxBatchBytes > envelope ? _settings.maxBatchBytes - envelope : 0;
  size_t bytes = 0;
  while (_select.Step()) {
    int64_t seq = _select.ColumnInt(0);
    std::string line = PostHogBatch::Upgrade(_select.ColumnText(1));
    size_t adding = line.size() + (batch.count > 0 ? 1 : 0);
    if (batch.count > 0 && bytes + adding > budget) break;
    if (batch.count == 0) batch.firstSeq = seq;
    batch.lastSeq = seq;
    bytes += adding;
    batch.lines.push_back(std::move(line));
    ++batch.count;
  }
  bool failed = _select.Failed();
  _select.Reset();
  if (failed) Later("[analytics] cannot read the queue: " + _db.LastError(), true);
  return batch.count > 0;
}

void Analytics::DeleteRange(int64_t first, int64_t last) {
  _deleteRange.Bind(1, first);
  _deleteRange.Bind(2, last);
  _deleteRange.Step();
  bool failed = _deleteRange.Failed();
  _deleteRange.Reset();
  if (failed) {
    Later("[analytics] cannot remove sent events from the queue: " + _db.LastError(), true);
    return;
  }
  size_t removed = static_cast<size_t>(_db.Changes());
  _queued -= std::min(_queued, removed);
  _writesSinceCheckpoint += removed;
}

bool Analytics::DeliverToFile(const Batch& batch, std::string& error) {
  std::string path = _settings.dataDir + "/analytics.jsonl";
  std::string text;
  for (const std::string& line : batch.lines) text += line + "\n";
  CutTornLocalLine(path);
  RotateLocalFile(path, text.size());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot open '" + path + "'";
    return false;
  }
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = "cannot write '" + path + "'";
      ::close(fd);
      return false;
    }
    written += static_cast<size_t>(n);
  }
  ::close(fd);
  return true;
}

void Analytics::SenderLoop() {
  std::unique_lock<std::mutex> lock(_mutex);
  while (!_stop) {
    if (_writesSinceCheckpoint >= 200 && _checkpointDb.IsOpen()) {
      // Outside the lock: a passive checkpoint runs beside the game thread's inserts.
      _writesSinceCheckpoint = 0;
      lock.unlock();
      _checkpointDb.Checkpoint();
      lock.lock();
      continue;
    }
    Clock::time_point now = Clock::now();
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
      _wake.wait_until(lock, until);
      continue;
    }
    Batch batch;
    if (!TakeBatch(batch)) {
      _retryAt = now + std::chrono::seconds(1);
      continue;
    }
    _inFlight = true;
    lock.unlock();
    HttpPost::Reply reply;
    std::string fileError;
    bool toFile = !HasEndpoint();
    if (toFile) {
      reply.status = DeliverToFile(batch, fileError) ? 200 : 0;
      reply.error = fileError;
    } else {
      reply = HttpPost::Post(_batchUrl, PostHogBatch::Body(_settings.key, batch.lines),
                             _settings.timeoutSeconds, &_stop);
    }
    lock.lock();
    _inFlight = false;
    _lastSend = Clock::now();
    long status = reply.status;
    if (_stop && status == 0) break;
    if (status >= 200 && status < 300) {
      DeleteRange(batch.firstSeq, batch.lastSeq);
      _stats.delivered += batch.count;
      _failures = 0;
      _retryAt = Clock::time_point{};
      _batchLimit = std::max<size_t>(1, _settings.maxBatchEvents);
      continue;
    }
    if (status == 413) {
      if (batch.count > 1) {
        _batchLimit = std::max<size_t>(1, batch.count / 2);
        ++_stats.splits;
        continue;
      }
      DeleteRange(batch.firstSeq, batch.lastSeq);
      ++_stats.refused;
      Later("[analytics] the endpoint refused an event as too large (HTTP 413); dropped it", true);
      continue;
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
      _retryAt = Clock::now() +
                 std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay));
      std::string why = status == 0 ? (toFile ? reply.error : "no answer: " + reply.error)
                                    : "HTTP " + std::to_string(status);
      char delayText[32];
      std::snprintf(delayText, sizeof(delayText), "%.2f", delay);
      Later("[analytics] sending " + std::to_string(batch.count) + " events failed (" + why +
                "); retrying in " + delayText + " s",
            false);
      continue;
    }
    DeleteRange(batch.firstSeq, batch.lastSeq);
    _stats.refused += batch.count;
    Later("[analytics] the endpoint refused " + std::to_string(batch.count) + " events with HTTP " +
              std::to_string(status) + "; dropped them",
          true);
  }
}

}  // namespace engine
