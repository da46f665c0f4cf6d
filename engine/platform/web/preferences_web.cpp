// The browser's preferences storage: the store's values saved whole in one small file in the data
// folder (prefs.dict, the engine's binary dictionary, replaced atomically), so that a batch of
// changes, a transaction's included, is one rewrite of the file. The page mounts the data folder
// on IndexedDB and syncs it after each write (web/cargoroad_web.js), so a reload keeps progress.
// There is no SQLite in the web build: one file of a few keys is all the store needs, and it
// costs nothing to download or to build. With no threads, the store's writer runs each batch at
// once.
#include "engine/base/log.h"
#include "engine/platform/binary_dictionary.h"
#include "engine/platform/preferences_backend.h"

#include <sys/stat.h>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>

namespace engine {
namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::string MoveAside(const std::string& path) {
  std::string aside =
      path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  for (int n = 1; Exists(aside); ++n) aside = path + ".corrupt-" + std::to_string(n);
  return std::rename(path.c_str(), aside.c_str()) == 0 ? aside : std::string();
}

// The values of the file, kept to write them whole after each batch.
class DictionaryPreferencesBackend : public PreferencesBackend {
 public:
  explicit DictionaryPreferencesBackend(std::string path) : _path(std::move(path)) {}

  bool IsPersistent() const override { return true; }
  const std::string& Location() const override { return _path; }
  const std::string& Problem() const override { return _problem; }
  std::string MovedAsidePath() const override { return _movedAside; }

  std::unordered_map<std::string, int> LoadAll() override {
    if (!Exists(_path)) return {};
    Result<BinaryDictionary> loaded = BinaryDictionary::Load(_path);
    if (!loaded) {
      // A broken file is kept for inspection and the store starts empty rather than not at all.
      _movedAside = MoveAside(_path);
      Log::Error("[prefs] " + loaded.Error() + "; " +
                 (_movedAside.empty() ? "it could not be moved aside"
                                      : "moved it to '" + _movedAside + "'") +
                 " and started empty");
      return {};
    }
    // The store's values are counts and switches, never below 0: a value outside that range
    // (or outside an integer's) is damage, as an unreadable file is. The file is moved aside for
    // inspection as the desktop's store does, and the values that are sound are written back at
    // once, so no progress is lost with the damaged one.
    std::string damage;
    for (const std::string& key : loaded.Value().Keys()) {
      std::optional<int64_t> value = loaded.Value().GetInt(key);
      if (value && *value >= 0 && *value <= std::numeric_limits<int>::max()) {
        _values[key] = static_cast<int>(*value);
      } else if (damage.empty()) {
        damage = value ? "the value " + std::to_string(*value) + " of '" + key + "' is out of range"
                       : "the value of '" + key + "' is not an integer";
      }
    }
    if (!damage.empty()) {
      _movedAside = MoveAside(_path);
      std::string kept = "kept the other values";
      if (!_movedAside.empty() && !_values.empty()) {
        Batch rewrite;
        for (const auto& [key, value] : _values) rewrite.changes.push_back({key, value});
        std::unordered_map<std::string, int> values = std::move(_values);
        _values.clear();
        Result<bool> saved = Apply(rewrite);
        if (!saved) {
          _values = std::move(values);
          kept = "kept the other values in memory (" + saved.Error() + ")";
        }
      }
      Log::Error("[prefs] '" + _path + "': " + damage + "; " +
                 (_movedAside.empty() ? "it could not be moved aside"
                                      : "moved it to '" + _movedAside + "'") +
                 ", left the value out and " + kept);
    }
    return _values;
  }

  Result<bool> Apply(const Batch& batch) override {
    std::unordered_map<std::string, int> next =
        batch.clearAll ? std::unordered_map<std::string, int>() : _values;
    for (const Change& change : batch.changes) {
      if (change.value) {
        next[change.key] = *change.value;
      } else {
        next.erase(change.key);
      }
    }
    BinaryDictionary dictionary;
    for (const auto& [key, value] : next) dictionary.SetInt(key, value);
    Result<bool> saved = dictionary.Save(_path);
    // On a failure the file keeps the previous batch whole, and so does this copy of it.
    if (!saved) return Result<bool>::Failure("cannot save '" + _path + "': " + saved.Error());
    _values = std::move(next);
    return true;
  }

 private:
  std::string _path;
  std::string _problem;
  std::string _movedAside;
  std::unordered_map<std::string, int> _values;
};

}  // namespace

std::unique_ptr<PreferencesBackend> MakeFilePreferencesBackend(const std::string& path,
                                                               PreferencesAccess) {
  return std::make_unique<DictionaryPreferencesBackend>(path);
}

}  // namespace engine
