#include "engine/platform/preferences.h"

#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/platform/data_folder.h"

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

Preferences::Preferences(const std::string& path) : Preferences(MakeFilePreferencesBackend(path)) {}

Preferences::Preferences(std::unique_ptr<PreferencesBackend> backend)
    : _backend(std::move(backend)), _hold(std::make_shared<Transaction::Hold>()) {
  _hold->store = this;
  _persistent = _backend->IsPersistent();
  _values = _backend->LoadAll();
}

Preferences::~Preferences() {
  // Transactions still open cannot add anything once the store is gone: what they hold goes now.
  if (_hold->open > 0) {
    _hold->open = 0;
    EndHold();
  }
  _hold.reset();
  // The destructor of the shared store may run at exit, after the log is gone: what the writer
  // has left to say goes to the standard error stream instead.
  bool waiting = false;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    waiting = !_waiting.empty() || _waitingClear;
  }
  if (waiting) _writer.Submit(kApplyJob, [this] { ApplyWaiting(); });
  _writer.Flush();
  std::lock_guard<std::mutex> lock(_mutex);
  for (auto& [line, error] : _lines) {
    if (error) std::fprintf(stderr, "%s\n", line.c_str());
  }
}

Preferences& Preferences::Shared() {
  auto& shared = SharedSlot();
  if (!shared) {
    Result<std::string> file = DataFolder::File(kFileName);
    if (!file) {
      std::string problem = "[prefs] " + file.Error();
      Log::Error(problem + "; preferences are kept in memory only");
      shared = std::make_unique<Preferences>(std::make_unique<NoStorage>(problem));
    } else {
      shared = std::make_unique<Preferences>(file.Value());
    }
  }
  return *shared;
}

void Preferences::ResetShared() {
  // Written while the log still listens; the destructor then finds nothing left.
  if (SharedSlot()) SharedSlot()->Flush();
  SharedSlot().reset();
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
    // Once per store: the reason was logged when the file failed to open.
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
    if (_waiting.empty() && !_waitingClear) return;
    batch.clearAll = _waitingClear;
    batch.changes.reserve(_waiting.size());
    for (auto& [key, value] : _waiting) batch.changes.push_back({key, value});
    _waiting.clear();
    _waitingClear = false;
  }
  Result<bool> applied = _backend->Apply(batch);
  std::lock_guard<std::mutex> lock(_mutex);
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
  // One line per run of failures, so that a full disk does not flood the log.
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
  {
    std::lock_guard<std::mutex> lock(_mutex);
    lines.swap(_lines);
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
