/*
 * Keeps one state per named store in a process-wide map and caches the worst of them, so that
 * readers need not walk the map. Set and Reset change the map and call Recompute under the same
 * lock; Current and Revision read what it left.
 */
#include "engine/platform/storage_status.h"

#include <map>
#include <mutex>

namespace engine {
namespace {

struct Status {
  std::mutex mutex;
  std::map<std::string, StorageStatus::State> states;
  StorageStatus::State current = StorageStatus::State::Saving;
  uint64_t revision = 0;
};

// Never destroyed: a writer thread still saving when the process ends (a disk that did not
// answer within the exit's bound) may set a state among the static destructors.
Status& Shared() {
  static Status* status = new Status();
  return *status;
}

// A larger rank is worse. The order is spelled out here, so it does not depend on the order of the
// enumerators.
int Rank(StorageStatus::State state) {
  switch (state) {
    case StorageStatus::State::InUseElsewhere:
      return 2;
    case StorageStatus::State::CannotSave:
      return 1;
    case StorageStatus::State::Saving:
      break;
  }
  return 0;
}

// The caller must hold status.mutex. An empty map counts as Saving, and while one store is
// InUseElsewhere, another going from Saving to CannotSave leaves the revision alone.
void Recompute(Status& status) {
  StorageStatus::State worst = StorageStatus::State::Saving;
  for (const auto& [store, state] : status.states) {
    if (Rank(state) > Rank(worst)) worst = state;
  }
  if (worst != status.current) {
    status.current = worst;
    ++status.revision;
  }
}

}  // namespace

void StorageStatus::Set(const std::string& store, State state) {
  Status& status = Shared();
  std::lock_guard<std::mutex> lock(status.mutex);
  status.states[store] = state;
  Recompute(status);
}

StorageStatus::State StorageStatus::Current() {
  Status& status = Shared();
  std::lock_guard<std::mutex> lock(status.mutex);
  return status.current;
}

std::string StorageStatus::Message(State state) {
  switch (state) {
    case State::CannotSave:
      return "Progress cannot be saved: the disk is full or cannot be written";
    case State::InUseElsewhere:
      return "The game is open elsewhere: progress here is not saved";
    case State::Saving:
      break;
  }
  return std::string();
}

uint64_t StorageStatus::Revision() {
  Status& status = Shared();
  std::lock_guard<std::mutex> lock(status.mutex);
  return status.revision;
}

// The revision is not zeroed, so a reader holding an old number cannot mistake the new run for no
// change.
void StorageStatus::Reset() {
  Status& status = Shared();
  std::lock_guard<std::mutex> lock(status.mutex);
  status.states.clear();
  Recompute(status);
}

}  // namespace engine
