#include "engine/platform/sqlite_database.h"

#include "engine/base/log.h"
#include "engine/platform/data_folder.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

namespace engine {
namespace {

enum class Kind { Missing, Plain, Other };

// What is at path itself: nothing, a plain file, or anything else (a symbolic link, a device,
// a folder, a pipe), which SQLite must never open. lstat, never stat: a link in the folder is
// looked at, not followed.
Kind KindOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return Kind::Missing;
  return S_ISREG(info.st_mode) ? Kind::Plain : Kind::Other;
}

bool Exists(const std::string& path) { return KindOf(path) != Kind::Missing; }

int64_t SizeOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return static_cast<int64_t>(info.st_size);
}

constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

// path as an SQLite URI (file:...), with the characters that a URI gives a meaning escaped.
std::string UriOf(const std::string& path) {
  std::string uri = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#' || static_cast<unsigned char>(c) < 0x20) {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "%%%02X", static_cast<unsigned char>(c));
      uri += hex;
    } else {
      uri += c;
    }
  }
  return uri;
}

// Reads the schema once: an open that succeeds does not yet say that the file can be read.
bool CanRead(sqlite3* db) {
  sqlite3_stmt* probe = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr) !=
      SQLITE_OK) {
    return false;
  }
  bool ok = sqlite3_step(probe) == SQLITE_ROW;
  sqlite3_finalize(probe);
  return ok;
}

// The journal settings of every connection that writes: fold back after a few pages, and cut a
// folded journal back instead of keeping its largest size.
void LimitJournal(sqlite3* db) {
  const std::string pragmas =
      "PRAGMA wal_autocheckpoint=" + std::to_string(SqliteDatabase::kWalCheckpointPages) +
      "; PRAGMA journal_size_limit=" + std::to_string(SqliteDatabase::kWalSizeLimit);
  sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr);
}

std::string UtcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof(text), "%Y%m%d-%H%M%S", &parts);
  return text;
}

// Failures that say nothing about the file's content: the file is left where it is. Every other
// failure of a file that SQLite could open (corrupt, not a database, an unsupported format, a
// schema it cannot parse) is a damaged file.
bool IsEnvironmental(int code) {
  switch (code & 0xff) {
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_AUTH:
    case SQLITE_INTERRUPT:
    case SQLITE_NOLFS:
    case SQLITE_PROTOCOL:
    case SQLITE_MISUSE:
      return true;
    default:
      return false;
  }
}

// Writes the database's header page again, unchanged: a frame at the start of an empty journal,
// which SQLite flushes with the journal's header. Done by the connection that wants the flush
// (the opening one, the folding thread), so that the next commit of another thread only appends.
void StartJournal(sqlite3* db) {
  sqlite3_stmt* read = nullptr;
  int version = 0;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &read, nullptr) != SQLITE_OK) return;
  if (sqlite3_step(read) == SQLITE_ROW) version = sqlite3_column_int(read, 0);
  sqlite3_finalize(read);
  const std::string write = "PRAGMA user_version=" + std::to_string(version);
  sqlite3_exec(db, write.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace

// The thread that folds the journal of a Normal connection, on a connection of its own. The
// committing connection's hook only wakes it.
class SqliteDatabase::Folder {
 public:
  explicit Folder(sqlite3* db) : _db(db), _thread([this] { Loop(); }) {}
  ~Folder() {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _stop = true;
    }
    _wake.notify_all();
    _thread.join();
    sqlite3_close_v2(_db);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  void Wake(int pages) {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _due = true;
      _pages = pages;
    }
    _wake.notify_one();
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
      _wake.wait(lock, [&] { return _stop || _due; });
      if (_stop) return;
      _due = false;
      // A passive fold never waits, and never catches up with a thread that commits all the
      // time: once the journal is several folds long, the fold holds new commits back for the
      // moment it takes (the committing thread's busy wait), so that the journal stays bounded.
      const int mode =
          _pages >= 4 * kWalCheckpointPages ? SQLITE_CHECKPOINT_RESTART : SQLITE_CHECKPOINT_PASSIVE;
      lock.unlock();
      int logged = 0;
      int folded = 0;
      int code = sqlite3_wal_checkpoint_v2(_db, nullptr, mode, &logged, &folded);
      // Every page is back: this connection starts the journal over, so that the committing
      // thread's next commit does not write (and flush) a new journal header.
      if (code == SQLITE_OK && logged > 0 && folded == logged) StartJournal(_db);
      lock.lock();
    }
  }

  sqlite3* _db;
  std::mutex _mutex;
  std::condition_variable _wake;
  bool _due = false;
  int _pages = 0;
  bool _stop = false;
  std::thread _thread;
};

SqliteStatement::~SqliteStatement() {
  if (_statement != nullptr) sqlite3_finalize(_statement);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : _db(other._db), _statement(other._statement), _failed(other._failed) {
  other._statement = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    if (_statement != nullptr) sqlite3_finalize(_statement);
    _db = other._db;
    _statement = other._statement;
    _failed = other._failed;
    other._statement = nullptr;
  }
  return *this;
}

void SqliteStatement::Bind(int index, int64_t value) {
  sqlite3_bind_int64(_statement, index, static_cast<sqlite3_int64>(value));
}

// index counts from 1. SQLITE_TRANSIENT makes SQLite copy the text, so value may be gone before
// Step.
void SqliteStatement::Bind(int index, const std::string& value) {
  sqlite3_bind_text(_statement, index, value.data(), static_cast<int>(value.size()),
                    SQLITE_TRANSIENT);
}

// True only while there is a row to read. False covers both a finished statement and an error, and
// _failed tells which.
bool SqliteStatement::Step() {
  int code = sqlite3_step(_statement);
  _failed = code != SQLITE_ROW && code != SQLITE_DONE;
  return code == SQLITE_ROW;
}

void SqliteStatement::Reset() {
  sqlite3_reset(_statement);
  // sqlite3_reset keeps the bound values; clearing them turns a forgotten Bind into NULL instead
  // of the previous call's value.
  sqlite3_clear_bindings(_statement);
}

int64_t SqliteStatement::ColumnInt(int column) const {
  return static_cast<int64_t>(sqlite3_column_int64(_statement, column));
}

std::string SqliteStatement::ColumnText(int column) const {
  // The text is fetched before its size, as the fetch may convert the value and change the byte
  // count. The pointer lasts only until the next step or reset, hence the copy.
  const unsigned char* text = sqlite3_column_text(_statement, column);
  int size = sqlite3_column_bytes(_statement, column);
  if (text == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
}

SqliteDatabase::SqliteDatabase() = default;

SqliteDatabase::~SqliteDatabase() { Close(); }

int SqliteDatabase::OnCommit(void* self, sqlite3*, const char*, int pages) {
  auto* database = static_cast<SqliteDatabase*>(self);
  if (pages >= kWalCheckpointPages && database->_folder) database->_folder->Wake(pages);
  return SQLITE_OK;
}

void SqliteDatabase::InstallHook() {
  if (_db != nullptr && _folder) sqlite3_wal_hook(_db, &SqliteDatabase::OnCommit, this);
}

void SqliteDatabase::StartFolder(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    sqlite3_close_v2(db);
    return;
  }
  // Short waits: a fold that meets a writer is tried again at the next wake.
  sqlite3_busy_timeout(db, 50);
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  LimitJournal(db);
  _folder = std::make_unique<Folder>(db);
  InstallHook();
}

void SqliteDatabase::Close() {
  // The folding thread first: it uses the file, not this connection.
  _folder.reset();
  if (_db != nullptr) {
    sqlite3_close_v2(_db);
    _db = nullptr;
  }
  _readOnly = false;
}

void SqliteDatabase::Error(const std::string& line) {
  if (_deferLog) {
    _lines.push_back(line);
  } else {
    Log::Error(line);
  }
}

std::vector<std::string> SqliteDatabase::TakeLines() {
  std::vector<std::string> lines;
  lines.swap(_lines);
  return lines;
}

bool SqliteDatabase::Exec(const std::string& sql) {
  const bool ok = sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  // "PRAGMA wal_autocheckpoint" replaces the commit hook: the folding thread stays in charge.
  InstallHook();
  return ok;
}

SqliteStatement SqliteDatabase::Prepare(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
      SQLITE_OK) {
    return SqliteStatement();
  }
  return SqliteStatement(_db, statement);
}

std::string SqliteDatabase::LastError() const {
  return _db == nullptr ? std::string("not open") : std::string(sqlite3_errmsg(_db));
}

Result<bool> SqliteDatabase::OpenChecked(const std::string& path, Sync sync) {
  Close();
  if (DataFolder::MemoryOnly()) {
    if (sqlite3_open(":memory:", &_db) == SQLITE_OK) return true;
    Close();
    return Result<bool>::Failure("cannot open a database in memory");
  }
  if (KindOf(path) != Kind::Plain) {
    return Result<bool>::Failure("cannot open '" + path + "': not a plain file");
  }
  int code =
      sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code == SQLITE_OK) LimitJournal(_db);
  if (code == SQLITE_OK) {
    sqlite3_busy_timeout(_db, 2000);
    code = sqlite3_exec(
        _db, sync == Sync::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", nullptr,
        nullptr, nullptr);
  }
  if (code != SQLITE_OK) {
    std::string message = _db != nullptr ? sqlite3_errmsg(_db) : sqlite3_errstr(code);
    Close();
    return Result<bool>::Failure("cannot open '" + path + "': " + message);
  }
  return true;
}

bool SqliteDatabase::Checkpoint() {
  if (_db == nullptr) return false;
  // A passive checkpoint does not wait for readers or writers. Busy counts as success because what
  // was not copied stays in the WAL for a later checkpoint.
  int code = sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return code == SQLITE_OK || code == SQLITE_BUSY;
}

bool SqliteDatabase::CheckpointTruncate() {
  if (_db == nullptr || _readOnly) return false;
  int code = sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  return code == SQLITE_OK;
}

bool SqliteDatabase::MoveAsideLinks(const std::string& path, const std::string& logPrefix,
                                    std::string& failure) {
  // A side file that is a link would make SQLite write wherever it points (a link to
  // /dev/zero, or to a file outside the folder): it is moved aside like a damaged file, and
  // the database itself is kept.
  for (const char* suffix : kSideFiles) {
    std::string side = path + suffix;
    if (KindOf(side) != Kind::Other) continue;
    std::string aside = side + ".corrupt-" + UtcStamp();
    for (int n = 2; Exists(aside); ++n)
      aside = side + ".corrupt-" + UtcStamp() + "-" + std::to_string(n);
    if (std::rename(side.c_str(), aside.c_str()) != 0) {
      failure = logPrefix + " '" + side +
                "' is a link or not a plain file and cannot be moved "
                "aside: " +
                std::strerror(errno);
      return false;
    }
    Error(logPrefix + " '" + side + "' is a link or not a plain file; moved it to '" + aside +
          "' without following it");
  }
  return true;
}

int SqliteDatabase::Changes() const { return _db == nullptr ? 0 : sqlite3_changes(_db); }

Result<bool> SqliteDatabase::OpenFile(const std::string& path, Sync sync, const std::string& schema,
                                      const Checks& checks, bool& corrupt) {
  corrupt = false;
  int code =
      sqlite3_open_v2(path.c_str(), &_db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Only a file that SQLite opened can be judged by its content.
  bool opened = code == SQLITE_OK;
  auto fail = [&](int failed) {
    std::string message = _db != nullptr ? sqlite3_errmsg(_db) : sqlite3_errstr(failed);
    corrupt = opened && !IsEnvironmental(failed);
    Close();
    return Result<bool>::Failure(message);
  };
  if (code != SQLITE_OK) return fail(code);
  sqlite3_extended_result_codes(_db, 1);
  sqlite3_busy_timeout(_db, 2000);
  // The first statement reads the file header: a file that is not a database fails here.
  code = sqlite3_exec(_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return fail(code);
  const char* syncPragma =
      sync == Sync::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL";
  code = sqlite3_exec(_db, syncPragma, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return fail(code);
  LimitJournal(_db);
  // A truncated or damaged file can open cleanly and only fail later; check it once up front.
  // Only the full check compares indexes with their tables: a file with a stale index passes
  // quick_check, takes writes and reads back other values in the next run.
  sqlite3_stmt* check = nullptr;
  code =
      sqlite3_prepare_v2(_db, checks.full ? "PRAGMA integrity_check(1)" : "PRAGMA quick_check(1)",
                         -1, &check, nullptr);
  if (code != SQLITE_OK) return fail(code);
  code = sqlite3_step(check);
  std::string verdict;
  if (code == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(check, 0);
    verdict = text == nullptr ? "" : reinterpret_cast<const char*>(text);
  }
  sqlite3_finalize(check);
  if (code != SQLITE_ROW) return fail(code);
  if (verdict != "ok") {
    Close();
    corrupt = true;
    return Result<bool>::Failure("integrity check failed: " + verdict);
  }
  code = sqlite3_exec(_db, schema.c_str(), nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return fail(code);
  // A table of the right name but another shape (other columns, no key) is kept by CREATE TABLE
  // IF NOT EXISTS; the statements the caller needs then fail to prepare.
  for (const std::string& sql : checks.statements) {
    sqlite3_stmt* statement = nullptr;
    code = sqlite3_prepare_v2(_db, sql.c_str(), -1, &statement, nullptr);
    sqlite3_finalize(statement);
    if (code != SQLITE_OK) {
      std::string message =
          std::string("the tables are not the expected ones (") + sqlite3_errmsg(_db) + ")";
      corrupt = !IsEnvironmental(code);
      Close();
      return Result<bool>::Failure(message);
    }
  }
  // Only a file that passed every check is written. A killed run leaves its journal behind and the
  // next run would append to it: fold it back now, while nothing else of this run uses the file.
  // Busy (another connection reading) only leaves it for the next automatic checkpoint.
  if (SizeOf(path + "-wal") > 0) {
    sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  // The journal's first frame, and its flush, come from the opening thread.
  if (SizeOf(path + "-wal") == 0) StartJournal(_db);
  if (sync == Sync::Normal) StartFolder(path);
  return true;
}

Result<bool> SqliteDatabase::Open(const std::string& path, Sync sync, const std::string& schema,
                                  const std::string& logPrefix, const Checks& checks) {
  Close();
  _movedAside.clear();
  if (DataFolder::MemoryOnly()) {
    Result<bool> memory = OpenInMemory(schema);
    if (!memory) {
      return Result<bool>::Failure(logPrefix +
                                   " cannot open a database in memory: " + memory.Error());
    }
    return memory;
  }
  std::string linkFailure;
  if (!MoveAsideLinks(path, logPrefix, linkFailure)) return Result<bool>::Failure(linkFailure);
  bool corrupt = false;
  Result<bool> opened = Result<bool>::Failure("a symbolic link or not a plain file");
  if (KindOf(path) == Kind::Other) {
    corrupt = true;
  } else {
    opened = OpenFile(path, sync, schema, checks, corrupt);
  }
  if (opened || !corrupt) {
    if (!opened) {
      return Result<bool>::Failure(logPrefix + " cannot open '" + path + "': " + opened.Error());
    }
    return opened;
  }
  // Keep the broken file, under a name that says when it was replaced, for whoever looks into it.
  std::string aside = path + ".corrupt-" + UtcStamp();
  for (int n = 2; Exists(aside); ++n)
    aside = path + ".corrupt-" + UtcStamp() + "-" + std::to_string(n);
  if (std::rename(path.c_str(), aside.c_str()) != 0) {
    return Result<bool>::Failure(logPrefix + " '" + path + "' is unreadable (" + opened.Error() +
                                 ") and cannot be moved aside: " + std::strerror(errno));
  }
  // A journal beside a replaced file belongs to the old file, not to the new one.
  for (const char* suffix : {"-wal", "-shm"}) {
    std::string side = path + suffix;
    if (Exists(side)) std::rename(side.c_str(), (aside + suffix).c_str());
  }
  _movedAside = aside;
  Error(logPrefix + " '" + path + "' is unreadable (" + opened.Error() + "); moved it to '" +
        aside + "' and starting empty");
  Result<bool> fresh = OpenFile(path, sync, schema, checks, corrupt);
  if (!fresh) {
    return Result<bool>::Failure(logPrefix + " cannot create a new '" + path +
                                 "': " + fresh.Error());
  }
  return fresh;
}

Result<bool> SqliteDatabase::OpenReadOnly(const std::string& path) {
  Close();
  if (KindOf(path) != Kind::Plain) {
    return Result<bool>::Failure(
        "cannot read '" + path +
        "': " + (KindOf(path) == Kind::Missing ? "no such file" : "not a plain file"));
  }
  for (const char* suffix : kSideFiles) {
    if (KindOf(path + suffix) == Kind::Other) {
      return Result<bool>::Failure("cannot read '" + path + "': its " + suffix +
                                   " file is a link or not a plain file");
    }
  }
  int code =
      sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code == SQLITE_OK) sqlite3_busy_timeout(_db, 2000);
  if (code == SQLITE_OK && CanRead(_db)) {
    _readOnly = true;
    return true;
  }
  std::string message = _db != nullptr ? sqlite3_errmsg(_db) : sqlite3_errstr(code);
  Close();
  // SQLite reads a file in WAL mode only with its shared-memory file beside it, which a folder
  // that cannot be written cannot hold. Without a journal the file alone is the whole database
  // and can be read as it stands.
  if (SizeOf(path + "-wal") == 0) {
    code = sqlite3_open_v2((UriOf(path) + "?immutable=1").c_str(), &_db,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code == SQLITE_OK && CanRead(_db)) {
      _readOnly = true;
      return true;
    }
    message = _db != nullptr ? sqlite3_errmsg(_db) : sqlite3_errstr(code);
    Close();
  }
  return Result<bool>::Failure("cannot read '" + path + "': " + message);
}

Result<bool> SqliteDatabase::OpenInMemory(const std::string& schema) {
  Close();
  if (sqlite3_open(":memory:", &_db) != SQLITE_OK || !Exec(schema)) {
    // Read before Close(), after which LastError() would only say "not open".
    std::string message = LastError();
    Close();
    return Result<bool>::Failure(message);
  }
  return true;
}

}  // namespace engine
