// The parts of the analytics client that do not depend on where the queue lives: the shared
// client, the install id, the events' ids, what an event must be before it is queued, and when a
// batch is due. analytics.cpp (SQLite and a sender thread) and web/analytics_web.cpp (a file and
// fetch) hold the rest.
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/platform/analytics.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/posthog_batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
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
  std::string kept = Meta("device_id");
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

void Analytics::RotateLocalFile(const std::string& path, size_t adding) {
  struct stat info {};
  if (_settings.maxLocalFileBytes == 0 || ::stat(path.c_str(), &info) != 0) return;
  size_t size = static_cast<size_t>(info.st_size);
  if (size == 0 || size + adding <= _settings.maxLocalFileBytes) return;
  // One older file is kept beside the current one, as a log rotation does: the two stay near
  // twice the limit however long the game runs without an endpoint.
  std::string older = path + ".1";
  std::lock_guard<std::mutex> lock(_mutex);
  if (std::rename(path.c_str(), older.c_str()) != 0) {
    Later("[analytics] cannot move '" + path + "' to '" + older + "'; it keeps growing", true);
    return;
  }
  Later("[analytics] '" + path + "' reached " + std::to_string(size) + " bytes; moved it to '" +
            older + "'",
        false);
}

void Analytics::CutTornLocalLine(const std::string& path) {
  // A process killed inside its append can leave the last event half written: Linux may end a
  // write early, between pages, when a fatal signal arrives. That batch had not been removed
  // from the queue, so it is written again whole; only the fragment goes, so that the next line
  // does not run on from it.
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  char last = '\n';
  if (::fstat(fd, &info) != 0 || info.st_size == 0 ||
      ::pread(fd, &last, 1, info.st_size - 1) != 1 || last == '\n') {
    ::close(fd);
    return;
  }
  off_t keep = 0;
  bool readable = true;
  char buffer[4096];
  for (off_t end = info.st_size - 1; end > 0 && keep == 0;) {
    off_t start = std::max<off_t>(0, end - static_cast<off_t>(sizeof(buffer)));
    size_t count = static_cast<size_t>(end - start);
    if (::pread(fd, buffer, count, start) != static_cast<ssize_t>(count)) {
      readable = false;
      break;
    }
    for (size_t i = count; i > 0; --i) {
      if (buffer[i - 1] == '\n') {
        keep = start + static_cast<off_t>(i);
        break;
      }
    }
    end = start;
  }
  bool cut = readable && ::ftruncate(fd, keep) == 0;
  ::close(fd);
  std::lock_guard<std::mutex> lock(_mutex);
  if (!cut) {
    Later("[analytics] '" + path + "' ends in a part of a line that cannot be cut off; the next " +
              "event runs on from it",
          true);
    return;
  }
  Later("[analytics] '" + path + "' ended in a part of a line (" +
            std::to_string(static_cast<long long>(info.st_size - keep)) +
            " bytes), left by a run that stopped while writing it; cut it off, its events are " +
            "written again",
        false);
}

}  // namespace engine
