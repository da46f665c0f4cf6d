#include "game/flow/local_storage.h"

#include "engine/platform/data_folder.h"

#include <filesystem>
#include <limits>
#include <system_error>

namespace game {

std::string LocalStorage::StoredDataPath() {
  engine::Result<std::string> path = engine::DataFolder::File(kFileName);
  if (!path)
    throw LocalStorageError("[flow] no data folder for " + std::string(kFileName) + ": " +
                            path.Error());
  return path.Value();
}

int32_t LocalStorage::Gold() {
  return Get("gold", [] { return 0; });
}

void LocalStorage::SetGold(int32_t value) { Set("gold", value); }

int32_t LocalStorage::Level() {
  // A stored 0 reads as the first level; the 0 itself stays in the file.
  const int32_t level = Get("level", [] { return 1; });
  return level == 0 ? 1 : level;
}

void LocalStorage::SetLevel(int32_t value) { Set("level", value); }

void LocalStorage::ResetForNewRun() { _data.reset(); }

engine::BinaryDictionary& LocalStorage::Data() {
  EnsureData();
  return *_data;
}

int32_t LocalStorage::Get(const std::string& key, const std::function<int32_t()>& init) {
  engine::BinaryDictionary& data = Data();
  if (data.Has(key)) {
    // EnsureData accepts only integers of 32 bits, and Set stores nothing else.
    return static_cast<int32_t>(*data.GetInt(key));
  }
  // The default goes into memory only; the next save writes it with the changed key.
  const int32_t value = init();
  data.SetInt(key, value);
  return value;
}

void LocalStorage::Set(const std::string& key, int32_t value) {
  Data().SetInt(key, value);
  Save();
}

void LocalStorage::EnsureData() {
  const std::string path = StoredDataPath();
  if (_data) return;
  std::error_code error;
  const bool exists = std::filesystem::exists(path, error);
  if (error) {
    throw LocalStorageError("[flow] cannot look for " + path + ": " + error.message());
  }
  if (!exists) {
    _data.emplace();
    return;
  }
  engine::Result<engine::BinaryDictionary> loaded = engine::BinaryDictionary::Load(path);
  if (!loaded) throw LocalStorageError("[flow] cannot read " + path + ": " + loaded.Error());
  for (const std::string& key : loaded.Value().Keys()) {
    std::optional<int64_t> value = loaded.Value().GetInt(key);
    if (!value || *value < std::numeric_limits<int32_t>::min() ||
        *value > std::numeric_limits<int32_t>::max()) {
      throw LocalStorageError("[flow] " + path + " is not a dictionary of 32-bit integers: key \"" +
                              key + "\" holds another value");
    }
  }
  _data = std::move(loaded.Value());
}

void LocalStorage::Save() {
  const std::string path = StoredDataPath();
  // The file is replaced atomically: a failed write leaves the previous file whole, and the
  // value just set stays in memory.
  engine::Result<bool> saved = _data->Save(path);
  if (!saved) throw LocalStorageError("[flow] cannot save " + path + ": " + saved.Error());
}

}  // namespace game
