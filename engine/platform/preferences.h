#pragma once

#include "engine/platform/background_writer.h"
#include "engine/platform/preferences_backend.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

/// Integers by key. Every value lives in memory, so a read always sees the last value set; the
/// durable write happens on a writer thread of the store's own, in order, in a transaction per
/// batch of changes (on the desktop an SQLite file, prefs.sqlite3 in the data folder, in WAL
/// mode with full sync). A killed process leaves each value as it was after some earlier change,
/// never a value half written, and changes made inside one Transaction reach the disk together
/// or not at all. A damaged file is moved aside with one "[prefs]" error line and the store
/// starts empty; a file that cannot be used at all leaves a store that works in memory and says
/// so. Destroying the store writes what is still waiting. Main thread.
class Preferences {
 public:
  /// The name of the file in the data folder (the web's store is a binary dictionary file).
#ifdef CARGOROAD_WEB
  static constexpr const char* kFileName = "prefs.dict";
#else
  static constexpr const char* kFileName = "prefs.sqlite3";
#endif

  /// Holds back the durable writes of the store while it lives: changes made meanwhile are still
  /// read back at once, and reach the disk together, in one transaction, when the last open
  /// Transaction ends. An empty one (default-made or moved from) holds nothing. May outlive its
  /// store; it then does nothing.
  class Transaction {
   public:
    /// Holds nothing.
    Transaction() = default;
    /// Ends the transaction.
    ~Transaction() { End(); }
    Transaction(Transaction&& other) noexcept : _store(std::move(other._store)) {
      other._store.reset();
    }
    Transaction& operator=(Transaction&& other) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    /// Ends it now; when it was the last one open, the held changes go to the writer.
    void End();
    /// True until End (or the store is gone).
    bool IsOpen() const { return !_store.expired(); }

   private:
    friend class Preferences;
    struct Hold;
    explicit Transaction(std::weak_ptr<Hold> store) : _store(std::move(store)) {}
    std::weak_ptr<Hold> _store;
  };

  /// How long the end of the shared store waits for the disk to take the last changes: the
  /// bound of every store's end of run. Past it they are left to the writer thread, which the
  /// end of the process stops as a kill would; the file keeps what it last committed.
  static constexpr int kExitWaitMilliseconds = BackgroundWriter::kExitWaitMilliseconds;

  /// Opens (or creates) the SQLite store at path.
  explicit Preferences(const std::string& path,
                       PreferencesAccess access = PreferencesAccess::Write);
  /// A store over a backend of the platform's own.
  explicit Preferences(std::unique_ptr<PreferencesBackend> backend);
  /// A store over the backend that open makes. The backend is made, read and later destroyed
  /// on the store's writer thread, so that opening, creating and closing the file never flush
  /// the disk on the game thread; the constructor returns once the values are loaded.
  explicit Preferences(std::function<std::unique_ptr<PreferencesBackend>()> open);
  /// Writes what is waiting (the changes of open transactions too), then stops the writer.
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  /// The store of the data folder, opened on first use.
  static Preferences& Shared();
  /// Closes the shared store after writing what it holds, waiting at most kExitWaitMilliseconds;
  /// the next Shared() opens it again (after the data folder changed). The shared store opens
  /// read-only when another copy of the game holds the data folder (DataFolderLock), and keeps
  /// StorageStatus up to date. False, with one error line naming the file, when the disk has not
  /// confirmed the last changes in time: the store is then left to its writer thread, alive to
  /// the end of the process.
  static bool ResetShared();
  /// ResetShared, waiting at most until deadline (the end of a run shares one deadline among
  /// its stores).
  static bool ResetSharedUntil(std::chrono::steady_clock::time_point deadline);
  /// Makes store the shared one (a store over a backend of a test's own), closing the one before.
  static void SetShared(std::unique_ptr<Preferences> store);
  /// The shared store if one was opened, else nullptr.
  static Preferences* TryShared();

  /// The value under key, or defaultValue when there is none.
  int GetInt(const std::string& key, int defaultValue = 0) const;
  /// Stores value under key; the next read sees it. True when it is on its way to the disk
  /// (Flush waits for it), false with an error line naming the file (the first time) when the
  /// store keeps values in memory only. Records a "prefs" trace event.
  bool SetInt(const std::string& key, int value);
  /// True when key holds a value.
  bool HasKey(const std::string& key) const;
  /// Removes key; true when the store no longer holds it.
  bool DeleteKey(const std::string& key);
  /// Removes every key.
  bool DeleteAll();

  /// Opens a Transaction on this store.
  Transaction BeginTransaction();
  /// Waits until every change made so far outside an open Transaction has been written (a
  /// failed write is tried once more); true when all of them are on the disk.
  bool Flush();
  /// Writes the writer's pending log lines; the platform system calls it once a frame.
  void Pump();

  /// False when the file could not be used and values live only in memory.
  bool IsPersistent() const { return _persistent; }
  /// True while changes cannot be written (the stored values were read): they are kept in
  /// memory and tried again with the next change.
  bool WritesFailing() const { return _statusFailing; }
  /// True when another copy of the game holds the data folder: nothing of this run is stored.
  bool InUseElsewhere() const { return _inUseElsewhere; }
  /// The file of the store.
  const std::string& FilePath() const { return _backend->Location(); }
  /// Where a damaged file was moved at opening, else empty.
  const std::string& MovedAsidePath() const { return _movedAside; }

 private:
  using Changes = std::map<std::string, std::optional<int>>;
  void Load();
  void ReportStatus();
  void Change(const std::string& key, std::optional<int> value);
  void Send(bool clearAll, Changes changes);
  void ApplyWaiting();
  void EndHold();
  void EndAllHolds();

  std::unique_ptr<PreferencesBackend> _backend;
  std::unordered_map<std::string, int> _values;
  bool _persistent = false;
  bool _toldMemoryOnly = false;
  bool _inUseElsewhere = false;
  // Read from the backend once it is open; later the backend belongs to the writer thread.
  std::string _movedAside;
  // Game thread: the state last told to StorageStatus (the shared store only).
  bool _reportsStatus = false;
  bool _statusFailing = false;
  // Game thread: the open transactions and what they hold back.
  std::shared_ptr<Transaction::Hold> _hold;
  bool _heldClear = false;
  Changes _held;
  // Shared with the writer thread: the changes not yet taken, and log lines for the game thread.
  std::mutex _mutex;
  bool _waitingClear = false;
  Changes _waiting;
  bool _failing = false;
  std::vector<std::pair<std::string, bool>> _lines;
  // Last, so that it stops (and runs what waits) before anything above goes.
  BackgroundWriter _writer;
};

}  // namespace engine
