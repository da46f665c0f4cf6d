// The analytics client's shared instance, the install id, the events' ids, what an event must be
// before it is queued, and when a batch is due. analytics.cpp holds the queue and the sending.
#include "engine/base/log.h"
#include "engine/core/trace.h"
#include "engine/platform/analytics.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/posthog_batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

namespace engine {
namespace {

std::unique_ptr<Analytics>& SharedSlot() {
  static std::unique_ptr<Analytics> shared;
  return shared;
}

int64_t UtcMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool IsAllowedValue(const nlohmann::ordered_json& value) {
  return value.is_string() || value.is_number() || value.is_boolean();
}

// The text form of a random UUID as NewUuid makes it: 8-4-4-4-12 lowercase hex digits.
bool IsUuidText(const std::string& text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    char c = text[i];
    if (dash != (c == '-')) return false;
    if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

Analytics& Analytics::Shared() {
  auto& shared = SharedSlot();
  if (!shared) {
    Result<std::string> folder = DataFolder::Path();
    if (!folder) Log::Error("[analytics] " + folder.Error() + "; events are not kept");
    shared = std::make_unique<Analytics>(
        AnalyticsSettings::FromEnvironment(folder ? folder.Value() : std::string()));
  }
  return *shared;
}

void Analytics::SetShared(std::unique_ptr<Analytics> client) { SharedSlot() = std::move(client); }
void Analytics::ResetShared() { SharedSlot().reset(); }

bool Analytics::ResetSharedWithin(std::chrono::milliseconds wait) {
  std::unique_ptr<Analytics> client = std::move(SharedSlot());
  if (!client) return true;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  // No threads: no sender to wait for, and the queue is a file the page keeps.
  static_cast<void>(wait);
  client.reset();
  return true;
#else
  struct Closing {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
  };
  auto closing = std::make_shared<Closing>();
  Analytics* raw = client.get();
  // The closing thread touches nothing but the client and its own state, both of which outlive
  // it: the client is destroyed below only once the thread has finished.
  std::thread closer([raw, closing] {
    raw->StopSending();
    raw->CloseQueue();
    std::lock_guard<std::mutex> lock(closing->mutex);
    closing->finished = true;
    closing->done.notify_all();
  });
  bool inTime = false;
  {
    std::unique_lock<std::mutex> lock(closing->mutex);
    inTime = closing->done.wait_for(lock, wait, [&] { return closing->finished; });
  }
  if (inTime) {
    closer.join();
    // What the sender left for the log is written here, on the calling thread.
    client.reset();
    return true;
  }
  closer.detach();
  // Not an error: nothing is lost. The lines the sender still holds stay with it, since taking
  // them would wait for its lock.
  Log::Info("[analytics] the sender and the queue did not stop within " +
            Log::Seconds(static_cast<double>(wait.count()) / 1000.0) +
            " s at the end of the run (a request in flight or a slow disk); " +
            std::to_string(raw->_queued.load()) + " events stay queued for the next start");
  // Still in use by the closing thread: never destroyed, and reachable to the end.
  static auto* leftRunning = new std::vector<Analytics*>();
  leftRunning->push_back(client.release());
  return false;
#endif
}
Analytics* Analytics::TryShared() { return SharedSlot().get(); }

void Analytics::LoadInstallId() {
  std::string path = _settings.dataDir + "/install_id";
  Result<AtomicFile::Bytes> read = AtomicFile::Read(path, 4096);
  if (read) {
    std::string text(read.Value().begin(), read.Value().end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (IsUuidText(text)) {
      _deviceId = text;
      return;
    }
    Log::Error("[analytics] '" + path + "' does not hold an install id; making a new one");
  } else if (Exists(path)) {
    Log::Error("[analytics] " + read.Error() + "; making a new install id");
  }
  // Earlier versions kept the id in the queue file: an install keeps the id it had.
  std::string kept = _store->Meta("device_id");
  _deviceId = IsUuidText(kept) ? kept : NewUuid();
  std::string text = _deviceId + "\n";
  Result<bool> written = AtomicFile::Write(path, AtomicFile::Bytes(text.begin(), text.end()));
  if (!written) {
    Log::Error("[analytics] " + written.Error() + "; the install id lasts for this run only");
  }
}

std::string Analytics::NewUuid() {
  uint64_t high = _random();
  uint64_t low = _random();
  high = (high & 0xffffffffffff0fffull) | 0x0000000000004000ull;
  low = (low & 0x3fffffffffffffffull) | 0x8000000000000000ull;
  char text[37];
  std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%04x-%012llx",
                static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xffff),
                static_cast<unsigned>(high & 0xffff), static_cast<unsigned>(low >> 48),
                static_cast<unsigned long long>(low & 0xffffffffffffull));
  return text;
}

// What LogEvent does before the event is queued, the same on every platform: the checks of the
// game's call, the trace, and the event's line as it is kept and sent.
bool Analytics::MakeEvent(const std::string& name, const Params& params, std::string& payload) {
  if (_optOut) return false;
  if (name.empty()) {
    Log::Error("[analytics] an event needs a name");
    return false;
  }
  if (!params.is_object()) {
    Log::Error("[analytics] the parameters of '" + name + "' must be an object");
    return false;
  }
  for (const auto& [key, value] : params.items()) {
    if (!IsAllowedValue(value)) {
      Log::Error("[analytics] parameter '" + key + "' of '" + name +
                 "' must be text, a number or a bool, not " + value.type_name());
      return false;
    }
  }
  // The trace holds only what the game decided, so that headless runs stay byte-identical; ids
  // and times live only in the queued event.
  if (Trace::Enabled()) Trace::Record("analytics", {{"name", name}, {"params", params}});
  if (!_open) return false;
  PostHogBatch::Context context{_deviceId, _sessionId, _settings.appVersion, _settings.platform};
  nlohmann::ordered_json event =
      PostHogBatch::Event(name, params, context, UtcMilliseconds(), NewUuid());
  payload = event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  if (payload.size() + PostHogBatch::EnvelopeBytes(_settings.key) > _settings.maxBatchBytes) {
    Log::Error("[analytics] event '" + name + "' is " + std::to_string(payload.size()) +
               " bytes, more than one request may carry; not kept");
    return false;
  }
  return true;
}

void Analytics::Later(std::string line, bool error) {
  _pendingLog.emplace_back(std::move(line), error);
}

bool Analytics::ReadyToSend(Clock::time_point now) const {
  if (_queued == 0 || now < _retryAt) return false;
  if (!HasEndpoint() || _uploadRequested || _queued >= _settings.maxBatchEvents) return true;
  return now - _lastSend >= std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(_settings.sendIntervalSeconds));
}

}  // namespace engine
