// The browser's Preferences: the integers live in memory and every change rewrites one small
// file in the data folder (prefs.dict, the engine's binary dictionary, replaced atomically). The
// page mounts the data folder on IndexedDB and syncs it after each write (web/cargoroad_web.js),
// so a reload keeps progress. There is no SQLite in the web build: one file of a few keys is all
// the store needs, and it costs nothing to download or to build.
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/platform/binary_dictionary.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"

#include <sys/stat.h>
#include <cstdio>
#include <ctime>
#include <limits>

namespace engine {
namespace {

constexpr const char* kWebFileName = "prefs.dict";

std::unique_ptr<Preferences>& SharedSlot() {
  static std::unique_ptr<Preferences> shared;
  return shared;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The saved form of every value, written whole after each change.
BinaryDictionary ToDictionary(const std::unordered_map<std::string, int>& values) {
  BinaryDictionary dictionary;
  for (const auto& [key, value] : values) dictionary.SetInt(key, value);
  return dictionary;
}

std::string MoveAside(const std::string& path) {
  std::string aside =
      path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  for (int n = 1; Exists(aside); ++n) aside = path + ".corrupt-" + std::to_string(n);
  return std::rename(path.c_str(), aside.c_str()) == 0 ? aside : std::string();
}

}  // namespace

Preferences::Preferences(const std::string& path) : _path(path) {
  if (path == ":memory:") return;
  _persistent = true;
  if (!Exists(path)) return;
  Result<BinaryDictionary> loaded = BinaryDictionary::Load(path);
  if (!loaded) {
    // A broken file is kept for inspection and the store starts empty rather than not at all.
    std::string aside = MoveAside(path);
    Log::Error("[prefs] " + loaded.Error() + "; " +
               (aside.empty() ? "it could not be moved aside" : "moved it to '" + aside + "'") +
               " and started empty");
    return;
  }
  for (const std::string& key : loaded.Value().Keys()) {
    std::optional<int64_t> value = loaded.Value().GetInt(key);
    if (value && *value >= std::numeric_limits<int>::min() &&
        *value <= std::numeric_limits<int>::max()) {
      _values[key] = static_cast<int>(*value);
    } else {
      Log::Error("[prefs] '" + path + "': the value of '" + key +
                 "' is not an integer; it is ignored");
    }
  }
}

Preferences::~Preferences() = default;

Preferences& Preferences::Shared() {
  auto& shared = SharedSlot();
  if (!shared) {
    Result<std::string> file = DataFolder::File(kWebFileName);
    if (!file) {
      Log::Error("[prefs] " + file.Error() + "; preferences are kept in memory only");
      shared = std::make_unique<Preferences>(":memory:");
    } else {
      shared = std::make_unique<Preferences>(file.Value());
    }
  }
  return *shared;
}

void Preferences::ResetShared() { SharedSlot().reset(); }

void Preferences::LoadAll() {}

int Preferences::GetInt(const std::string& key, int defaultValue) const {
  auto it = _values.find(key);
  return it == _values.end() ? defaultValue : it->second;
}

bool Preferences::HasKey(const std::string& key) const { return _values.count(key) > 0; }

bool Preferences::SetInt(const std::string& key, int value) {
  if (Trace::Enabled()) Trace::Record("prefs", {{"key", key}, {"value", value}});
  auto previous = _values.find(key);
  std::optional<int> old;
  if (previous != _values.end()) old = previous->second;
  _values[key] = value;
  if (!_persistent) return true;
  Result<bool> saved = ToDictionary(_values).Save(_path);
  if (!saved) {
    // The value stays as it was on the disk, so what is read agrees with what a reload finds.
    if (old) {
      _values[key] = *old;
    } else {
      _values.erase(key);
    }
    Log::Error("[prefs] cannot save '" + key + "': " + saved.Error());
    return false;
  }
  return true;
}

bool Preferences::DeleteKey(const std::string& key) {
  auto it = _values.find(key);
  if (it == _values.end()) return true;
  int old = it->second;
  _values.erase(it);
  if (!_persistent) return true;
  Result<bool> saved = ToDictionary(_values).Save(_path);
  if (!saved) {
    _values[key] = old;
    Log::Error("[prefs] cannot delete '" + key + "': " + saved.Error());
    return false;
  }
  return true;
}

bool Preferences::DeleteAll() {
  auto old = _values;
  _values.clear();
  if (!_persistent) return true;
  Result<bool> saved = ToDictionary(_values).Save(_path);
  if (!saved) {
    _values = std::move(old);
    Log::Error("[prefs] cannot clear '" + _path + "': " + saved.Error());
    return false;
  }
  return true;
}

}  // namespace engine
