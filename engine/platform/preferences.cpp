#include "engine/platform/preferences.h"

#include "engine/base/log.h"
#include "engine/core/trace.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/data_folder_lock.h"
#include "engine/platform/storage_status.h"

#include <cstdio>

namespace engine {
namespace {

// The store of a run without a data folder: values live in memory only.
class NoStorage : public PreferencesBackend {
 public:
  explicit NoStorage(std::string problem) : _problem(std::move(problem)) {}
  bool IsPersistent() const override { return false; }
  const std::string& Location() const override { return _location; }
  const std::string& Problem() const override { return _problem; }
  std::unordered_map<std::string, int> LoadAll() override { return {}; }
  Result<bool> Apply(const Batch&) override { return Result<bool>::Failure(_problem); }

 private:
  std::string _location;
  std::string _problem;
};

std::unique_ptr<Preferences>& SharedSlot() {
  static std::unique_ptr<Preferences> shared;
  return shared;
}

// Shared stores whose end gave up on the disk: their writer threads still use them, so they are
// never destroyed, and kept reachable to the end of the process.
std::vector<Preferences*>& LeftToTheirWriters() {
  static auto* stores = new std::vector<Preferences*>();
  return *stores;
}

// Every apply job does the same thing, take what waits; one waiting job is enough.
constexpr const char* kApplyJob = "apply";

}  // namespace

struct Preferences::Transaction::Hold {
  Preferences* store = nullptr;
  int open = 0;
};

Preferences::Transaction& Preferences::Transaction::operator=(Transaction&& other) noexcept {
  if (this != &other) {
    End();
    _store = std::move(other._store);
    other._store.reset();
  }
  return *this;
}

void Preferences::Transaction::End() {
  std::shared_ptr<Hold> hold = _store.lock();
  _store.reset();
  if (hold && --hold->open == 0) hold->store->EndHold();
}

Preferences::Preferences(const std::string& path, PreferencesAccess access)
    : Preferences([path, access] { return MakeFilePreferencesBackend(path, access); }) {}

Preferences::Preferences(std::unique_ptr<PreferencesBackend> backend)
    : _backend(std::move(backend)), _hold(std::make_shared<Transaction::Hold>()) {
  _hold->store = this;
  Load();
}

Preferences::Preferences(std::function<std::unique_ptr<PreferencesBackend>()> open)
    : _hold(std::make_shared<Transaction::Hold>()) {
  _hold->store = this;
  // Opening and creating a file flush the disk: the writer thread does it while this one waits
  // for the values. Nothing else runs on the writer before it.
  _writer.Submit(std::string(), [this, open] { _backend = open(); });
  Load();
}

void Preferences::Load() {
  _writer.Submit(std::string(), [this] { _values = _backend->LoadAll(); });
  _writer.Flush();
  _persistent = _backend->IsPersistent();
  _inUseElsewhere = _backend->InUseElsewhere();
  _movedAside = _backend->MovedAsidePath();
  _statusFailing = _backend->WritesFailing() || _inUseElsewhere;
  // The line of the folder in use says everything; a set does not repeat it.
  _toldMemoryOnly = _inUseElsewhere;
  if (_backend->WritesFailing()) {
    std::lock_guard<std::mutex> lock(_mutex);
    _failing = true;
  }
  for (const std::string& line : _backend->TakeLogLines()) Log::Error(line);
}

void Preferences::ReportStatus() {
  if (!_reportsStatus) return;
  StorageStatus::State state = StorageStatus::State::Saving;
  if (_inUseElsewhere) {
    state = StorageStatus::State::InUseElsewhere;
  } else if (_statusFailing || !_persistent) {
    state = StorageStatus::State::CannotSave;
  }
  StorageStatus::Set(StorageStatus::kPreferences, state);
}

Preferences::~Preferences() {
  // Transactions still open cannot add anything once the store is gone: what they hold goes now.
  EndAllHolds();
  _hold.reset();
  // The destructor of the shared store may run at exit, after the log is gone: what the writer
  // has left to say goes to the standard error stream instead.
  bool waiting = false;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    waiting = !_waiting.empty() || _waitingClear;
  }
  if (waiting) _writer.Submit(kApplyJob, [this] { ApplyWaiting(); });
  // Closing folds the journal back and flushes: on the writer too.
  _writer.Submit(std::string(), [this] { _backend.reset(); });
  _writer.Flush();
  std::lock_guard<std::mutex> lock(_mutex);
  for (auto& [line, error] : _lines) {
    if (error) std::fprintf(stderr, "%s\n", line.c_str());
  }
}

Preferences& Preferences::Shared() {
  auto& shared = SharedSlot();
  if (!shared) {
    Result<std::string> folder = DataFolder::Path();
    if (!folder) {
      std::string problem = "[prefs] " + folder.Error();
      Log::Error(problem + "; preferences are kept in memory only");
      shared = std::make_unique<Preferences>(std::make_unique<NoStorage>(problem));
    } else {
      // One copy of the game writes a data folder; a second one reads what the first stored
      // and never writes, so it cannot move the first one's progress back.
      PreferencesAccess access = PreferencesAccess::Write;
      if (!DataFolder::MemoryOnly() &&
          DataFolderLock::ClaimForProcess(folder.Value()) == DataFolderLock::Outcome::InUse) {
        access = PreferencesAccess::ReadOnly;
        Log::Error("[prefs] the data folder '" + folder.Value() +
                   "' is in use by another copy of the game; this copy's progress is not stored");
      }
      shared = std::make_unique<Preferences>(folder.Value() + "/" + kFileName, access);
    }
    shared->_reportsStatus = true;
    shared->ReportStatus();
  }
  return *shared;
}

bool Preferences::ResetShared() {
  return ResetSharedUntil(std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(kExitWaitMilliseconds));
}

bool Preferences::ResetSharedUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_ptr<Preferences>& shared = SharedSlot();
  if (!shared) return true;
  // Written while the log still listens; the destructor then finds nothing left. The wait is
  // bounded: a disk that takes longer gets what waits from the writer thread, which the end of
  // the process stops as a kill would (the file stays whole, as after any kill).
  shared->EndAllHolds();
  {
    std::lock_guard<std::mutex> lock(shared->_mutex);
    if (!shared->_waiting.empty() || shared->_waitingClear) {
      Preferences* store = shared.get();
      shared->_writer.Submit(kApplyJob, [store] { store->ApplyWaiting(); });
    }
  }
  Preferences* store = shared.get();
  // The file's name is read before the close job may take the backend away.
  const std::string path = store->FilePath();
  store->_writer.Submit(std::string(), [store] { store->_backend.reset(); });
  const auto started = std::chrono::steady_clock::now();
  if (!store->_writer.FlushBeforeExit(deadline)) {
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - started;
    Log::Error("[prefs] the disk did not confirm the last changes to '" + path + "' within " +
               Log::Seconds(waited.count()) +
               " s at the end of the run; they are left to the writer, and the file keeps what "
               "it last committed");
    // Still in use by its writer thread: never destroyed.
    LeftToTheirWriters().push_back(shared.release());
    StorageStatus::Set(StorageStatus::kPreferences, StorageStatus::State::Saving);
    return false;
  }
  store->Pump();
  shared.reset();
  StorageStatus::Set(StorageStatus::kPreferences, StorageStatus::State::Saving);
  return true;
}

void Preferences::SetShared(std::unique_ptr<Preferences> store) {
  ResetShared();
  SharedSlot() = std::move(store);
  if (SharedSlot()) {
    SharedSlot()->_reportsStatus = true;
    SharedSlot()->ReportStatus();
  }
}

Preferences* Preferences::TryShared() { return SharedSlot().get(); }

int Preferences::GetInt(const std::string& key, int defaultValue) const {
  auto it = _values.find(key);
  return it == _values.end() ? defaultValue : it->second;
}

bool Preferences::HasKey(const std::string& key) const { return _values.count(key) > 0; }

bool Preferences::SetInt(const std::string& key, int value) {
  if (Trace::Enabled()) Trace::Record("prefs", {{"key", key}, {"value", value}});
  Pump();
  _values[key] = value;
  if (!_persistent) {
    // Once per store: the reason was logged when the file failed to open (or the folder was
    // found in use by another copy).
    if (!_toldMemoryOnly) {
      std::string problem = _backend->Problem();
      if (problem.rfind("[prefs] ", 0) == 0) problem.erase(0, 8);
      const std::string& where = _backend->Location();
      Log::Error("[prefs] cannot save '" + key + "'" +
                 (where.empty() ? "" : " in '" + where + "'") + ": " + problem +
                 "; preferences are kept in memory only");
      _toldMemoryOnly = true;
    }
    return false;
  }
  Change(key, value);
  return true;
}

bool Preferences::DeleteKey(const std::string& key) {
  Pump();
  _values.erase(key);
  if (_persistent) Change(key, std::nullopt);
  return true;
}

bool Preferences::DeleteAll() {
  Pump();
  _values.clear();
  if (!_persistent) return true;
  if (_hold->open > 0) {
    _heldClear = true;
    _held.clear();
  } else {
    Send(true, Changes());
  }
  return true;
}

Preferences::Transaction Preferences::BeginTransaction() {
  ++_hold->open;
  return Transaction(_hold);
}

void Preferences::Change(const std::string& key, std::optional<int> value) {
  if (_hold->open > 0) {
    _held[key] = value;
    return;
  }
  Changes one;
  one.emplace(key, value);
  Send(false, std::move(one));
}

void Preferences::EndAllHolds() {
  if (_hold->open > 0) {
    _hold->open = 0;
    EndHold();
  }
}

void Preferences::EndHold() {
  if (!_heldClear && _held.empty()) return;
  bool clear = _heldClear;
  _heldClear = false;
  Send(clear, std::move(_held));
  _held = Changes();
}

void Preferences::Send(bool clearAll, Changes changes) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (clearAll) {
      _waiting.clear();
      _waitingClear = true;
    }
    for (auto& [key, value] : changes) _waiting[key] = value;
  }
  _writer.Submit(kApplyJob, [this] { ApplyWaiting(); });
}

// On the writer thread. Whatever waits is one consistent state: the game thread adds the changes
// of a transaction under one lock, so a batch never ends inside one.
void Preferences::ApplyWaiting() {
  PreferencesBackend::Batch batch;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // Closed already (the end of the shared store): what still waits stays unwritten.
    if (!_backend) return;
    if (_waiting.empty() && !_waitingClear) return;
    batch.clearAll = _waitingClear;
    batch.changes.reserve(_waiting.size());
    for (auto& [key, value] : _waiting) batch.changes.push_back({key, value});
    _waiting.clear();
    _waitingClear = false;
  }
  Result<bool> applied = _backend->Apply(batch);
  std::vector<std::string> opened = _backend->TakeLogLines();
  std::lock_guard<std::mutex> lock(_mutex);
  for (std::string& line : opened) _lines.emplace_back(std::move(line), true);
  if (applied) {
    if (_failing)
      _lines.emplace_back("[prefs] saving to '" + _backend->Location() + "' works again", false);
    _failing = false;
    return;
  }
  // The changes go back under whatever came since, to be tried with the next change or flush;
  // a later clear makes them moot.
  if (!_waitingClear) {
    for (auto& change : batch.changes) _waiting.emplace(change.key, change.value);
    _waitingClear = batch.clearAll;
  }
  // One line per run of failures, so that a full disk does not flood the log; a store that
  // opened failing said so already.
  if (!_failing) _lines.emplace_back(applied.Error() + "; kept in memory, trying again", true);
  _failing = true;
}

bool Preferences::Flush() {
  bool waiting = false;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    waiting = !_waiting.empty() || _waitingClear;
  }
  // A write that failed before gets one more try now.
  if (waiting) _writer.Submit(kApplyJob, [this] { ApplyWaiting(); });
  _writer.Flush();
  Pump();
  std::lock_guard<std::mutex> lock(_mutex);
  return _persistent && _waiting.empty() && !_waitingClear && !_failing;
}

void Preferences::Pump() {
  std::vector<std::pair<std::string, bool>> lines;
  bool failing = false;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    lines.swap(_lines);
    failing = _failing;
  }
  // What the writer found last: a store that opened failing stays so until a write works.
  if (failing != _statusFailing && !_inUseElsewhere) {
    _statusFailing = failing;
    ReportStatus();
  }
  for (auto& [line, error] : lines) {
    if (error) {
      Log::Error(line);
    } else {
      Log::Info(line);
    }
  }
}

}  // namespace engine
