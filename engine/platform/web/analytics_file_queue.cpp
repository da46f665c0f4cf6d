/*
 * Holds the queued events in a deque, oldest first, and mirrors them and the settings into one
 * JSON file. The constructor reads that file once; from then on memory leads, and each changing
 * method ends in Save. A failed write is only logged there, so those methods still report success.
 */
#include "engine/platform/web/analytics_file_queue.h"

#include "engine/base/log.h"
#include "engine/platform/atomic_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine {

AnalyticsFileQueue::AnalyticsFileQueue(const std::string& dataDir)
    : _path(dataDir + "/analytics_queue.json") {
  Result<AtomicFile::Bytes> bytes = AtomicFile::Read(_path);
  // Without a file to read, the defaults stand: no events, numbering from 1, not opted out.
  if (!bytes) return;
  nlohmann::json saved =
      nlohmann::json::parse(bytes.Value().begin(), bytes.Value().end(), nullptr, false);
  // With exceptions turned off, a parse error yields a discarded value, which is not an object
  // either.
  if (!saved.is_object()) {
    Log::Error("[analytics] the queue '" + _path + "' is not readable JSON; starting a new queue");
    return;
  }
  _keptDeviceId = saved.value("device_id", "");
  _optOut = saved.value("opt_out", false);
  _nextSeq = std::max<int64_t>(1, saved.value("next_seq", int64_t{1}));
  if (saved.contains("events") && saved["events"].is_array()) {
    for (const auto& entry : saved["events"]) {
      if (entry.is_array() && entry.size() == 2 && entry[0].is_number_integer() &&
          entry[1].is_string()) {
        _events.push_back({entry[0].get<int64_t>(), entry[1].get<std::string>()});
      }
    }
  }
}

bool AnalyticsFileQueue::Append(const std::string& payload, std::string&) {
  // Save runs after the increment, so the stored next_seq is already past this event and a reload
  // does not hand its number out again.
  _events.push_back({_nextSeq++, payload});
  Save();
  return true;
}

bool AnalyticsFileQueue::ReadOldest(size_t limit, std::vector<Entry>& entries, std::string&) {
  for (const Entry& event : _events) {
    // The limit counts what entries already held: with 2 in it and a limit of 5, at most 3 are
    // added.
    if (entries.size() >= limit) break;
    entries.push_back(event);
  }
  return true;
}

bool AnalyticsFileQueue::RemoveRange(int64_t first, int64_t last, size_t& removed, std::string&) {
  // Both ends are included: from 3, 4, 5, 6 the range 4 to 5 removes two.
  auto inRange = [&](const Entry& event) { return event.seq >= first && event.seq <= last; };
  size_t before = _events.size();
  _events.erase(std::remove_if(_events.begin(), _events.end(), inRange), _events.end());
  removed = before - _events.size();
  Save();
  return true;
}

size_t AnalyticsFileQueue::DropOldest(size_t count) {
  size_t removed = 0;
  while (removed < count && !_events.empty()) {
    _events.pop_front();
    ++removed;
  }
  Save();
  return removed;
}

bool AnalyticsFileQueue::Clear(std::string&) {
  // _nextSeq runs on, so a late RemoveRange for cleared events cannot hit newer ones.
  _events.clear();
  Save();
  return true;
}

std::string AnalyticsFileQueue::Meta(const std::string& key) {
  if (key == "opt_out") return _optOut ? "1" : "0";
  if (key == "device_id") return _keptDeviceId;
  return std::string();
}

bool AnalyticsFileQueue::SetMeta(const std::string& key, const std::string& value, std::string&) {
  // Any value but "1" opts back in.
  if (key == "opt_out") _optOut = value == "1";
  if (key == "device_id") _keptDeviceId = value;
  Save();
  return true;
}

void AnalyticsFileQueue::Save() {
  nlohmann::json saved = nlohmann::json::object();
  if (!_keptDeviceId.empty()) saved["device_id"] = _keptDeviceId;
  saved["opt_out"] = _optOut;
  saved["next_seq"] = _nextSeq;
  nlohmann::json events = nlohmann::json::array();
  for (const Entry& event : _events) events.push_back({event.seq, event.payload});
  saved["events"] = std::move(events);
  // The replace handler substitutes invalid UTF-8 in a payload, where the default one would throw.
  std::string text = saved.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  Result<bool> written = AtomicFile::Write(_path, AtomicFile::Bytes(text.begin(), text.end()));
  if (!written) Log::Error("[analytics] cannot save the queue: " + written.Error());
}

}  // namespace engine
