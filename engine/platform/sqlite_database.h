#pragma once

#include "engine/base/result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

/// One prepared SQLite statement; values go in through bound parameters only.
class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : _db(db), _statement(statement) {}
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  /// True when the statement was prepared.
  explicit operator bool() const { return _statement != nullptr; }
  /// Binds a 1-based parameter.
  void Bind(int index, int64_t value);
  /// Binds a 1-based text parameter (copied).
  void Bind(int index, const std::string& value);
  /// Runs one step: true while a row is ready; false when done or failed (see Failed()).
  bool Step();
  /// True when the last Step failed.
  bool Failed() const { return _failed; }
  /// Resets the statement and clears its bindings for the next run.
  void Reset();
  /// A column of the current row.
  int64_t ColumnInt(int column) const;
  /// A text column of the current row.
  std::string ColumnText(int column) const;

 private:
  sqlite3* _db = nullptr;
  sqlite3_stmt* _statement = nullptr;
  bool _failed = false;
};

/// An open SQLite database file in WAL mode. Opening checks the file; a file whose content is
/// damaged (SQLite finds it corrupt, not a database, of a format it cannot read, failing its
/// integrity check, or without the tables the caller needs) is moved aside (renamed with a
/// timestamp, never deleted) and a fresh empty database takes its place, with one error line
/// under the caller's log prefix. A symbolic link or anything else that is not a plain file, in
/// the database's place or in that of its side files (-wal, -shm, -journal), counts as damaged
/// too: the link itself is moved aside, never followed. A file that cannot be reached (no
/// permission, locked, a full disk) is left alone and the open fails.
///
/// The write-ahead file stays small: opening folds one left by a killed run back into the
/// database, the connection folds it after every kWalCheckpointPages pages written, and a folded
/// file is cut back to kWalSizeLimit bytes. SQLite's checkpoint keeps every commit through a kill.
/// A Full connection folds on the thread that commits (a writer thread). A Normal one, whose
/// commits do not flush so that they may run on the game thread, folds on a thread of its own,
/// which also starts the journal over (the one write that flushes), so that the committing
/// thread never flushes; a caller's "PRAGMA wal_autocheckpoint" leaves that thread in place.
///
/// While DataFolder::MemoryOnly() holds, every open (Open, OpenChecked) makes a database in
/// memory instead: the same statements run, nothing reaches the disk.
class SqliteDatabase {
 public:
  /// How the file is flushed: Full makes every returned commit survive a power cut, Normal only
  /// a killed process.
  enum class Sync { Normal, Full };

  /// What opening checks beyond the header.
  struct Checks {
    /// PRAGMA integrity_check (also compares every index with its table) instead of the faster
    /// quick_check; for small files.
    bool full = false;
    /// Statements the caller relies on: each must prepare once the schema ran, or the file's
    /// tables are not the ones the caller knows and the file counts as damaged.
    std::vector<std::string> statements;
  };

  /// Pages of write-ahead journal after which a commit folds it back into the database.
  static constexpr int kWalCheckpointPages = 32;
  /// Bytes a folded write-ahead file is cut back to.
  static constexpr int64_t kWalSizeLimit = 256 * 1024;

  SqliteDatabase();
  ~SqliteDatabase();

  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  /// Opens (or creates) path and runs schema. logPrefix ("[prefs]") starts the error line. A file
  /// that cannot be used at all fails; a corrupt one is replaced as described above.
  Result<bool> Open(const std::string& path, Sync sync, const std::string& schema,
                    const std::string& logPrefix, const Checks& checks);
  /// Open with the quick check and no statements.
  Result<bool> Open(const std::string& path, Sync sync, const std::string& schema,
                    const std::string& logPrefix) {
    return Open(path, sync, schema, logPrefix, Checks{});
  }
  /// Opens a database that lives only in memory (when the file cannot be used).
  Result<bool> OpenInMemory(const std::string& schema);
  /// Opens an existing file for reading only, for when its folder cannot be written (a full
  /// disk, a read-only folder): SQLite cannot make its side files there, so a file without a
  /// write-ahead journal is read as it stands. Nothing is checked, created or written; a link or
  /// a file that is not plain fails.
  Result<bool> OpenReadOnly(const std::string& path);
  /// True when opened by OpenReadOnly.
  bool IsReadOnly() const { return _readOnly; }
  /// Closes the database; safe to call twice.
  void Close();
  /// True while open.
  bool IsOpen() const { return _db != nullptr; }
  /// Runs SQL without parameters (schema, pragmas, transactions); false with the error kept.
  bool Exec(const std::string& sql);
  /// Prepares sql; an empty statement on failure, with the error kept.
  SqliteStatement Prepare(const std::string& sql);
  /// The last error message of the connection.
  std::string LastError() const;
  /// Keeps the error lines of later opens for TakeLines instead of logging them, for an open on
  /// a thread that must not touch the log.
  void DeferLog(bool defer) { _deferLog = defer; }
  /// The error lines kept since the last call (see DeferLog).
  std::vector<std::string> TakeLines();
  /// Where the corrupt file was moved when Open replaced it, else empty.
  const std::string& MovedAsidePath() const { return _movedAside; }
  /// Number of rows the last statement changed.
  int Changes() const;
  /// Opens a second connection to a database that Open already checked (no check, no schema).
  Result<bool> OpenChecked(const std::string& path, Sync sync);
  /// Moves what the journal holds into the database file without waiting for readers or
  /// writers of other connections; false when SQLite reports an error. Once every page is back,
  /// the next commit starts the journal over and cuts the file to kWalSizeLimit.
  bool Checkpoint();
  /// Folds the whole journal back and cuts it to nothing, waiting for other connections up to
  /// the busy timeout; false when it could not finish.
  bool CheckpointTruncate();

 private:
  Result<bool> OpenFile(const std::string& path, Sync sync, const std::string& schema,
                        const Checks& checks, bool& corrupt);
  class Folder;
  void Error(const std::string& line);
  void StartFolder(const std::string& path);
  void InstallHook();
  static int OnCommit(void* self, sqlite3* db, const char* name, int pages);
  std::unique_ptr<Folder> _folder;
  bool MoveAsideLinks(const std::string& path, const std::string& logPrefix, std::string& failure);
  sqlite3* _db = nullptr;
  bool _deferLog = false;
  std::vector<std::string> _lines;
  bool _readOnly = false;
  std::string _movedAside;
};

}  // namespace engine
