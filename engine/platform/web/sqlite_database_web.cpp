// The browser build has no SQLite: the preferences store and the analytics queue have web
// backends of their own (files in the data folder, which the page keeps in IndexedDB). These
// definitions only let the analytics client, which holds SqliteDatabase members, be made and
// destroyed;
// every attempt to open a database fails and says why.
#include "engine/platform/sqlite_database.h"

namespace engine {
namespace {

constexpr const char* kNoSqlite = "SQLite is not part of the web build";

}  // namespace

SqliteStatement::~SqliteStatement() = default;

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : _db(other._db), _statement(other._statement), _failed(other._failed) {
  other._db = nullptr;
  other._statement = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  _db = other._db;
  _statement = other._statement;
  _failed = other._failed;
  other._db = nullptr;
  other._statement = nullptr;
  return *this;
}

void SqliteStatement::Bind(int, int64_t) {}
void SqliteStatement::Bind(int, const std::string&) {}
bool SqliteStatement::Step() {
  _failed = true;
  return false;
}
void SqliteStatement::Reset() {}
int64_t SqliteStatement::ColumnInt(int) const { return 0; }
std::string SqliteStatement::ColumnText(int) const { return std::string(); }

// No journal to fold without SQLite.
class SqliteDatabase::Folder {};

SqliteDatabase::SqliteDatabase() = default;
SqliteDatabase::~SqliteDatabase() = default;

Result<bool> SqliteDatabase::Open(const std::string& path, Sync, const std::string&,
                                  const std::string& logPrefix, const Checks&) {
  return Result<bool>::Failure(logPrefix + " cannot open '" + path + "': " + kNoSqlite);
}
Result<bool> SqliteDatabase::OpenInMemory(const std::string&) {
  return Result<bool>::Failure(kNoSqlite);
}
Result<bool> SqliteDatabase::OpenChecked(const std::string& path, Sync) {
  return Result<bool>::Failure("cannot open '" + path + "': " + kNoSqlite);
}
void SqliteDatabase::Close() {}
bool SqliteDatabase::Exec(const std::string&) { return false; }
SqliteStatement SqliteDatabase::Prepare(const std::string&) { return SqliteStatement(); }
std::string SqliteDatabase::LastError() const { return kNoSqlite; }
int SqliteDatabase::Changes() const { return 0; }
bool SqliteDatabase::Checkpoint() { return false; }
bool SqliteDatabase::CheckpointTruncate() { return false; }
Result<bool> SqliteDatabase::OpenReadOnly(const std::string& path) {
  return Result<bool>::Failure("cannot read '" + path + "': " + kNoSqlite);
}
std::vector<std::string> SqliteDatabase::TakeLines() {
  std::vector<std::string> lines;
  lines.swap(_lines);
  return lines;
}
Result<bool> SqliteDatabase::OpenFile(const std::string& path, Sync, const std::string&,
                                      const Checks&, bool&) {
  return Result<bool>::Failure("cannot open '" + path + "': " + kNoSqlite);
}

}  // namespace engine
