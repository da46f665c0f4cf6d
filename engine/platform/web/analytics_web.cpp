// The browser's analytics client. The same events, PostHog batch bodies (PostHogBatch), batches
// and retry rules as the desktop client, on the game thread: the queue is a file in the data
// folder (analytics_queue.json, replaced atomically after each change and kept in IndexedDB by
// the page), the install id is the data folder's install_id file, and a batch goes to
// <host>/batch/ with fetch, whose answer the next Pump() takes. The key travels in the body, so
// while the page is hidden a batch goes with navigator.sendBeacon, which outlives the page; the
// browser then owns its delivery. Offline, events wait in the queue until the network answers.
#include "engine/core/log.h"
#include "engine/platform/analytics.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/posthog_batch.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <utility>

namespace engine {
namespace {

struct QueuedEvent {
  int64_t seq = 0;
  std::string payload;
};

// What the header has no room for: the queue itself and the answer of the request in flight.
struct WebQueue {
  std::deque<QueuedEvent> events;
  int64_t nextSeq = 1;
  std::string path;
  int request = 0;
  bool replied = false;
  long status = 0;
  double retryAfter = -1.0;
  int64_t firstSeq = 0;
  int64_t lastSeq = 0;
  size_t count = 0;
  bool hidden = false;
  // The id an earlier version kept in the queue file, which the install keeps.
  std::string keptDeviceId;
};

std::map<const Analytics*, WebQueue>& Queues() {
  static std::map<const Analytics*, WebQueue> queues;
  return queues;
}

// Request ids to the client that sent them, so a late answer for a closed client is dropped.
std::map<int, const Analytics*>& Requests() {
  static std::map<int, const Analytics*> requests;
  return requests;
}

bool& PageHidden() {
  static bool hidden = false;
  return hidden;
}

// Starts a POST; returns 1 when a beacon took the batch (delivered as far as the page can know),
// 0 when a fetch is under way (its answer comes to cargoroad_web_analytics_reply), -1 when the
// request could not start.
// clang-format off
EM_JS(int, cargoroad_analytics_send, (int request, const char* url, const char* body, int hidden,
                                      double timeoutSeconds), {
  var target = UTF8ToString(url);
  var text = UTF8ToString(body);
  if (hidden && navigator.sendBeacon) {
    try {
      if (navigator.sendBeacon(target, new Blob([text], {type: "application/json"}))) return 1;
    } catch (e) {
    }
  }
  var headers = {"Content-Type": "application/json"};
  var controller = typeof AbortController !== "undefined" ? new AbortController() : null;
  var timer = controller ? setTimeout(function() { controller.abort(); }, timeoutSeconds * 1000) : 0;
  try {
    fetch(target, {method: "POST", headers: headers, body: text, keepalive: text.length < 60000,
                   signal: controller ? controller.signal : undefined})
      .then(function(response) {
        clearTimeout(timer);
        var after = response.headers.get("Retry-After");
        var seconds = after === null ? -1 : Number(after);
        if (after !== null && isNaN(seconds)) {
          var date = Date.parse(after);
          seconds = isNaN(date) ? -1 : Math.max(0, (date - Date.now()) / 1000);
        }
        _cargoroad_web_analytics_reply(request, response.status, seconds);
      })
      .catch(function() {
        clearTimeout(timer);
        _cargoroad_web_analytics_reply(request, 0, -1);
      });
  } catch (e) {
    return -1;
  }
  return 0;
});
// clang-format on

double NowSeconds() { return emscripten_get_now() / 1000.0; }

}  // namespace

}  // namespace engine

extern "C" {
/// The answer of a fetch started by the analytics client: status 0 when none came.
EMSCRIPTEN_KEEPALIVE void cargoroad_web_analytics_reply(int request, int status,
                                                        double retryAfter) {
  auto& requests = engine::Requests();
  auto found = requests.find(request);
  if (found == requests.end()) return;
  auto queue = engine::Queues().find(found->second);
  requests.erase(found);
  if (queue == engine::Queues().end() || queue->second.request != request) return;
  queue->second.replied = true;
  queue->second.status = status;
  queue->second.retryAfter = retryAfter;
}

/// The page went into or out of the background; a hidden page sends what is queued at once.
EMSCRIPTEN_KEEPALIVE void cargoroad_web_analytics_page_hidden(int hidden) {
  engine::PageHidden() = hidden != 0;
  if (hidden != 0) {
    if (engine::Analytics* client = engine::Analytics::TryShared()) {
      // The first pump sends (a beacon is taken at once), the second removes what was taken from
      // the queue before the page may be ended.
      client->UploadEvents();
      client->Pump();
      client->Pump();
    }
  }
}
}

namespace engine {
namespace {

std::chrono::steady_clock::time_point FromSeconds(double seconds) {
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(seconds)));
}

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
  Queues()[this];
  _open = OpenQueue();
  _lastSend = FromSeconds(NowSeconds());
  if (_open) {
    _optOut = _settings.optOut || Meta("opt_out") == "1";
    if (_settings.optOut && Meta("opt_out") != "1") SetOptOut(true);
    // An install that never opted in gets no id on the disk.
    if (!_optOut) LoadInstallId();
  }
}

Analytics::~Analytics() {
  Pump();
  Queues().erase(this);
}

// The queue file holds {"opt_out", "next_seq", "events": [[seq, payload], ...]} (and, from
// earlier versions, "device_id").
bool Analytics::OpenQueue() {
  if (_settings.dataDir.empty()) return false;
  WebQueue& queue = Queues()[this];
  queue.path = _settings.dataDir + "/analytics_queue.json";
  Result<AtomicFile::Bytes> bytes = AtomicFile::Read(queue.path);
  if (bytes) {
    nlohmann::json saved =
        nlohmann::json::parse(bytes.Value().begin(), bytes.Value().end(), nullptr, false);
    if (saved.is_object()) {
      queue.keptDeviceId = saved.value("device_id", "");
      _optOut = saved.value("opt_out", false);
      queue.nextSeq = std::max<int64_t>(1, saved.value("next_seq", int64_t{1}));
      if (saved.contains("events") && saved["events"].is_array()) {
        for (const auto& entry : saved["events"]) {
          if (entry.is_array() && entry.size() == 2 && entry[0].is_number_integer() &&
              entry[1].is_string()) {
            queue.events.push_back({entry[0].get<int64_t>(), entry[1].get<std::string>()});
          }
        }
      }
    } else {
      Log::Error("[analytics] the queue '" + queue.path +
                 "' is not readable JSON; starting a new queue");
    }
  }
  _queued = queue.events.size();
  return true;
}

std::string Analytics::Meta(const std::string& key) {
  if (key == "opt_out") return _optOut ? "1" : "0";
  if (key == "device_id") return Queues()[this].keptDeviceId;
  return std::string();
}

// Writes the whole queue (the settings with it); called after every change.
void Analytics::SetMeta(const std::string&, const std::string&) {
  WebQueue& queue = Queues()[this];
  nlohmann::json saved = nlohmann::json::object();
  if (!queue.keptDeviceId.empty()) saved["device_id"] = queue.keptDeviceId;
  saved["opt_out"] = _optOut;
  saved["next_seq"] = queue.nextSeq;
  nlohmann::json events = nlohmann::json::array();
  for (const QueuedEvent& event : queue.events) events.push_back({event.seq, event.payload});
  saved["events"] = std::move(events);
  std::string text = saved.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  Result<bool> written = AtomicFile::Write(queue.path, AtomicFile::Bytes(text.begin(), text.end()));
  if (!written) Log::Error("[analytics] cannot save the queue: " + written.Error());
}

bool Analytics::LogEvent(const std::string& name, const Params& params) {
  Pump();
  std::string payload;
  if (!MakeEvent(name, params, payload)) return false;
  WebQueue& queue = Queues()[this];
  queue.events.push_back({queue.nextSeq++, std::move(payload)});
  ++_queued;
  if (_queued > _settings.maxQueuedEvents) EvictOverflow();
  SetMeta("", "");
  return true;
}

void Analytics::EvictOverflow() {
  WebQueue& queue = Queues()[this];
  size_t excess = _queued - _settings.maxQueuedEvents;
  // Events in flight stay: their answer removes them by sequence number.
  size_t removed = 0;
  while (removed < excess && !queue.events.empty()) {
    queue.events.pop_front();
    ++removed;
  }
  _queued = queue.events.size();
  uint64_t before = _stats.evicted;
  _stats.evicted += removed;
  if (before == 0 || before / 1000 != _stats.evicted / 1000) {
    Later("[analytics] the queue is full (" + std::to_string(_settings.maxQueuedEvents) +
              " events): dropped the oldest, " + std::to_string(_stats.evicted) + " so far",
          false);
  }
}

void Analytics::UploadEvents() { _uploadRequested = true; }

void Analytics::SetOptOut(bool optOut) {
  _optOut = optOut;
  if (!_open) return;
  if (!optOut && _deviceId.empty()) LoadInstallId();
  if (optOut) {
    Queues()[this].events.clear();
    _queued = 0;
  }
  SetMeta("opt_out", optOut ? "1" : "0");
}

size_t Analytics::QueuedCount() const { return _queued; }

Analytics::Stats Analytics::GetStats() const { return _stats; }

void Analytics::DeleteRange(int64_t first, int64_t last) {
  WebQueue& queue = Queues()[this];
  auto inRange = [&](const QueuedEvent& event) { return event.seq >= first && event.seq <= last; };
  queue.events.erase(std::remove_if(queue.events.begin(), queue.events.end(), inRange),
                     queue.events.end());
  _queued = queue.events.size();
  SetMeta("", "");
}

bool Analytics::DeliverToFile(const Batch& batch, std::string& error) {
  std::string path = _settings.dataDir + "/analytics.jsonl";
  std::string text;
  for (const std::string& line : batch.lines) text += line + "\n";
  CutTornLocalLine(path);
  RotateLocalFile(path, text.size());
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << text;
  out.flush();
  if (!out) {
    error = "cannot write '" + path + "'";
    return false;
  }
  return true;
}

bool Analytics::TakeBatch(Batch& batch) {
  WebQueue& queue = Queues()[this];
  size_t envelope = PostHogBatch::EnvelopeBytes(_settings.key);
  size_t budget = _settings.maxBatchBytes > envelope ? _settings.maxBatchBytes - envelope : 0;
  size_t bytes = 0;
  for (const QueuedEvent& event : queue.events) {
    if (batch.count >= _batchLimit) break;
    std::string line = PostHogBatch::Upgrade(event.payload);
    size_t adding = line.size() + (batch.count > 0 ? 1 : 0);
    if (batch.count > 0 && bytes + adding > budget) break;
    if (batch.count == 0) batch.firstSeq = event.seq;
    batch.lastSeq = event.seq;
    bytes += adding;
    batch.lines.push_back(std::move(line));
    ++batch.count;
  }
  return batch.count > 0;
}

// The desktop client's sender thread, one step per frame: apply the answer that came, then start
// the next request when one is due.
void Analytics::Pump() {
  WebQueue& queue = Queues()[this];
  const Clock::time_point now = FromSeconds(NowSeconds());
  if (_inFlight && queue.replied) {
    _inFlight = false;
    queue.replied = false;
    _lastSend = now;
    const long status = queue.status;
    Batch sent;
    sent.firstSeq = queue.firstSeq;
    sent.lastSeq = queue.lastSeq;
    sent.count = queue.count;
    if (status >= 200 && status < 300) {
      DeleteRange(sent.firstSeq, sent.lastSeq);
      _stats.delivered += sent.count;
      _failures = 0;
      _retryAt = Clock::time_point{};
      _batchLimit = std::max<size_t>(1, _settings.maxBatchEvents);
    } else if (status == 413) {
      if (sent.count > 1) {
        _batchLimit = std::max<size_t>(1, sent.count / 2);
        ++_stats.splits;
      } else {
        DeleteRange(sent.firstSeq, sent.lastSeq);
        ++_stats.refused;
        Later("[analytics] the endpoint refused an event as too large (HTTP 413); dropped it",
              true);
      }
    } else if (status == 0 || status == 429 || status >= 500 || status < 200 ||
               (status >= 300 && status < 400)) {
      ++_failures;
      ++_stats.retries;
      double delay = _settings.retryBaseSeconds * std::pow(2.0, std::min(_failures - 1, 30));
      delay = std::min(delay, _settings.retryMaxSeconds);
      std::uniform_real_distribution<double> jitter(0.5, 1.0);
      delay *= jitter(_jitterRandom);
      if (queue.retryAfter >= 0.0) delay = std::max(delay, queue.retryAfter);
      _retryAt =
          now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay));
      std::string why = status == 0 ? "no answer" : "HTTP " + std::to_string(status);
      char delayText[32];
      std::snprintf(delayText, sizeof(delayText), "%.2f", delay);
      Later("[analytics] sending " + std::to_string(sent.count) + " events failed (" + why +
                "); retrying in " + delayText + " s",
            false);
    } else {
      DeleteRange(sent.firstSeq, sent.lastSeq);
      _stats.refused += sent.count;
      Later("[analytics] the endpoint refused " + std::to_string(sent.count) +
                " events with HTTP " + std::to_string(status) + "; dropped them",
            true);
    }
  }
  if (_open && !_inFlight && ReadyToSend(now)) {
    Batch batch;
    if (TakeBatch(batch)) {
      if (!HasEndpoint()) {
        std::string error;
        if (DeliverToFile(batch, error)) {
          DeleteRange(batch.firstSeq, batch.lastSeq);
          _stats.delivered += batch.count;
        } else {
          _retryAt = now + std::chrono::seconds(1);
          Later("[analytics] " + error, true);
        }
      } else {
        static int nextRequest = 1;
        const int request = nextRequest++;
        queue.request = request;
        queue.firstSeq = batch.firstSeq;
        queue.lastSeq = batch.lastSeq;
        queue.count = batch.count;
        queue.replied = false;
        Requests()[request] = this;
        const std::string body = PostHogBatch::Body(_settings.key, batch.lines);
        const int started =
            cargoroad_analytics_send(request, _batchUrl.c_str(), body.c_str(), PageHidden() ? 1 : 0,
                                     _settings.timeoutSeconds);
        _inFlight = true;
        if (started != 0) {
          // A beacon is as far as a hidden page gets; a request that could not start is retried.
          Requests().erase(request);
          queue.replied = true;
          queue.status = started == 1 ? 200 : 0;
          queue.retryAfter = -1.0;
        }
      }
      _lastSend = now;
    }
    if (_queued == 0) _uploadRequested = false;
  }
  std::vector<std::pair<std::string, bool>> lines;
  lines.swap(_pendingLog);
  for (auto& [line, error] : lines) {
    if (error) {
      Log::Error(line);
    } else {
      Log::Info(line);
    }
  }
}

bool Analytics::WaitUntilDelivered(double) {
  // A page cannot block on the network; this asks for a send and says whether the queue is empty.
  UploadEvents();
  Pump();
  return _queued == 0 && !_inFlight;
}

}  // namespace engine
