#pragma once

// Reads of a store's SQLite file as another program would make them: a connection of its own,
// read-only, on SQLite's default file layer ("unix"), whatever layer the test put in front.

#include <sqlite3.h>

#include <string>

namespace testing_support {

/// The first column of the first row of sql as an integer; -1 when there is none.
inline int ReadStoredInt(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  int value = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, "unix") == SQLITE_OK) {
    sqlite3_stmt* read = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &read, nullptr) == SQLITE_OK &&
        sqlite3_step(read) == SQLITE_ROW) {
      value = sqlite3_column_int(read, 0);
    }
    sqlite3_finalize(read);
  }
  sqlite3_close(db);
  return value;
}

/// The stored value of a preferences key (the keys of a test are plain names); -1 when absent.
inline int StoredPreference(const std::string& path, const std::string& key) {
  return ReadStoredInt(path, "SELECT value FROM prefs WHERE key = '" + key + "'");
}

}  // namespace testing_support
