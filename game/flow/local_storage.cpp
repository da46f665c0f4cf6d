#include "game/flow/local_storage.h"

#include "engine/base/log.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/background_writer.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/data_folder_lock.h"
#include "engine/platform/storage_status.h"

#include <limits>
#include <memory>
#include <mutex>

namespace game {
namespace {

// What the writer thread reports about the saves: the first failure not yet handed to the game
// thread. Shared with the jobs, so that a job finishing at exit never outlives it.
struct SaveReport {
  std::mutex mutex;
  std::string failure;
};

std::shared_ptr<SaveReport>& Report() {
  static auto report = std::make_shared<SaveReport>();
  return report;
}

std::string TakeFailure() {
  std::lock_guard<std::mutex> lock(Report()->mutex);
  std::string failure;
  failure.swap(Report()->failure);
  return failure;
}

}  // namespace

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

void LocalStorage::Flush() {
  engine::BackgroundWriter::Shared().Flush();
  ThrowFailedSave();
}

void LocalStorage::ThrowFailedSave() {
  std::string failure = TakeFailure();
  if (!failure.empty()) throw LocalStorageError(failure);
}

int32_t LocalStorage::Level() {
  // A stored 0 reads as the first level; the 0 itself stays in the file.
  const int32_t level = Get("level", [] { return 1; });
  return level == 0 ? 1 : level;
}

void LocalStorage::SetLevel(int32_t value) { Set("level", value); }

void LocalStorage::ResetForNewRun() {
  engine::BackgroundWriter::Shared().Flush();
  std::string failure = TakeFailure();
  if (!failure.empty()) engine::Log::Error(failure);
  _data.reset();
}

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
  // Only the saves before this one are told here, so a caller learns of each failure once and
  // of its own save's at the next call.
  std::string earlier = TakeFailure();
  Save();
  // The value is set and on its way; an earlier save that failed is still the caller's to know.
  if (!earlier.empty()) throw LocalStorageError(earlier);
}

void LocalStorage::EnsureData() {
  const std::string path = StoredDataPath();
  if (_data) return;
  // A link in the file's place counts as there, so that reading it says why it is refused.
  if (!engine::AtomicFile::Exists(path)) {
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
  // A second copy of the game on the folder never replaces the first one's file.
  if (!engine::DataFolder::MemoryOnly()) {
    const std::string folder = path.substr(0, path.rfind('/'));
    if (engine::DataFolderLock::ClaimForProcess(folder) == engine::DataFolderLock::Outcome::InUse) {
      static bool told = false;
      if (!told) {
        engine::Log::Error("[flow] the data folder '" + folder +
                           "' is in use by another copy of the game; " + kFileName +
                           " is not saved");
        told = true;
      }
      engine::StorageStatus::Set(engine::StorageStatus::kDataFile,
                                 engine::StorageStatus::State::InUseElsewhere);
      return;
    }
  }
  // The bytes are made here, so the writer owns a copy that later changes cannot touch. The file
  // is replaced atomically: a failed write leaves the previous file whole, and the value just set
  // stays in memory, to be saved with the next change.
  std::shared_ptr<SaveReport> report = Report();
  engine::BackgroundWriter::Shared().Submit(path, [path, report, bytes = _data->Encode()] {
    engine::Result<bool> saved = engine::AtomicFile::Write(path, bytes);
    engine::StorageStatus::Set(
        engine::StorageStatus::kDataFile,
        saved ? engine::StorageStatus::State::Saving : engine::StorageStatus::State::CannotSave);
    std::lock_guard<std::mutex> lock(report->mutex);
    if (!saved) {
      report->failure = "[flow] cannot save " + path + ": " + saved.Error();
    } else {
      // A later save that worked holds everything the failed one had.
      report->failure.clear();
    }
  });
}

}  // namespace game
