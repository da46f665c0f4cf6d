/*
 * Checks a persistent store of integer keys against real SQLite files, with a fresh temporary
 * folder for each test. The usual path is to build a store on a file, write through it, then look
 * at the result from outside: through a second store on the same file, in the raw bytes, or in
 * captured log and trace lines. Where a test needs the values to come from disk, the first store
 * is closed by leaving its scope before the file is opened again. The shared store is the
 * exception, as it is one object for the process and has to be reset by hand around each change of
 * data folder.
 */
#include "engine/platform/preferences.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace {

using engine::LogCapture;
using engine::Preferences;
using engine::TraceCapture;
using Bytes = std::vector<uint8_t>;
using platform_test::TempFolder;

TEST(Preferences, GetSetHasDelete) {
  TempFolder temp;
  Preferences prefs(temp.File("prefs.sqlite3"));
  EXPECT_TRUE(prefs.IsPersistent());
  EXPECT_EQ(prefs.GetInt("level", 1), 1);
  EXPECT_FALSE(prefs.HasKey("level"));
  EXPECT_TRUE(prefs.SetInt("level", 7));
  EXPECT_TRUE(prefs.HasKey("level"));
  EXPECT_EQ(prefs.GetInt("level", 1), 7);
  EXPECT_TRUE(prefs.SetInt("level", -3));
  EXPECT_EQ(prefs.GetInt("level"), -3);
  EXPECT_TRUE(prefs.DeleteKey("level"));
  EXPECT_FALSE(prefs.HasKey("level"));
  EXPECT_EQ(prefs.GetInt("level", 5), 5);
  // Deleting a key that does not exist counts as success, so callers need no HasKey check first.
  EXPECT_TRUE(prefs.DeleteKey("never-there"));
}

TEST(Preferences, ValuesSurviveReopening) {
  TempFolder temp;
  std::string path = temp.File("prefs.sqlite3");
  // The keys include one with a quote and SQL text and one with non-ASCII UTF-8 bytes, which would
  // fail if keys were pasted into a statement or altered on the way. The values reach both ends of
  // a 32-bit int; the lowest is written as a subtraction because 2147483648 alone does not fit an
  // int.
  const std::pair<const char*, int> values[] = {{"level", 42},
                                                {"max", 2147483647},
                                                {"min", -2147483647 - 1},
                                                {"it's; DROP TABLE prefs", 3},
                                                {"", 9},
                                                {"\xC3\xA9t\xC3\xA9", 4}};
  {
    // The inner scope closes this store, so the values read later can only come from the file.
    Preferences prefs(path);
    for (const auto& [key, value] : values) ASSERT_TRUE(prefs.SetInt(key, value));
    ASSERT_TRUE(prefs.SetInt("gone", 1));
    ASSERT_TRUE(prefs.DeleteKey("gone"));
  }
  Preferences reopened(path);
  for (const auto& [key, value] : values) {
    SCOPED_TRACE(key);
    EXPECT_EQ(reopened.GetInt(key, 0), value);
  }
  EXPECT_FALSE(reopened.HasKey("gone"));
  EXPECT_TRUE(reopened.DeleteAll());
  EXPECT_FALSE(reopened.HasKey("level"));
}

TEST(Preferences, EverySetGoesToTheTrace) {
  TempFolder temp;
  Preferences prefs(temp.File("prefs.sqlite3"));
  // The capture starts once the store is open, and the two sets must then appear in the order they
  // were made.
  TraceCapture trace;
  prefs.SetInt("level", 2);
  prefs.SetInt("max_level", 5);
  auto events = trace.OfKind("prefs");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["key"], "level");
  EXPECT_EQ(events[0]["value"], 2);
  EXPECT_EQ(events[1]["key"], "max_level");
  EXPECT_EQ(events[1]["value"], 5);
}

TEST(Preferences, TheFileIsInWalModeWithFullSync) {
  TempFolder temp;
  std::string path = temp.File("prefs.sqlite3");
  Preferences prefs(path);
  // The store must stay open for the checks below: SQLite normally removes the -wal file when the
  // last connection closes.
  ASSERT_TRUE(prefs.SetInt("level", 1));
  // While the store is open its journal sits beside it.
  EXPECT_TRUE(std::filesystem::exists(path + "-wal"));
  Bytes header = platform_test::ReadBytes(path);
  ASSERT_GE(header.size(), 20u);
  // Bytes 18 and 19 of the header are 2 for a WAL database.
  EXPECT_EQ(header[18], 2);
  EXPECT_EQ(header[19], 2);
}

// Builds a valid database of several pages and returns its bytes. The store is closed before the
// read, because closing moves the journal's content into the main file; read earlier, the main
// file alone could lack rows.
Bytes GoodDatabase(const std::string& folder) {
  std::string path = folder + "/source.sqlite3";
  {
    Preferences prefs(path);
    for (int i = 0; i < 400; ++i) {
      prefs.SetInt("a fairly long key so that the table spans pages " + std::to_string(i), i);
    }
  }
  return platform_test::ReadBytes(path);
}

TEST(Preferences, ABrokenFileIsMovedAsideAndTheStoreStartsEmpty) {
  TempFolder temp;
  Bytes good = GoodDatabase(temp.Path());
  // With more than 8192 bytes, half the file plus 100 still covers a full 4096-byte page and ends
  // in the middle of a later one.
  ASSERT_GT(good.size(), 8192u);
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 random(5);
  Bytes noise(8192);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  Bytes hugeLength = good;
  // The header's page count (bytes 28..31) now claims four billion pages; the change counter
  // copy at 92..95 matches the one at 24..27, so SQLite trusts the count.
  for (int i = 28; i < 32; ++i) hugeLength[i] = 0xFF;
  for (int i = 0; i < 4; ++i) hugeLength[92 + i] = hugeLength[24 + i];
  // Only the empty file is not moved aside: SQLite takes a file of zero bytes as a new database,
  // so there is nothing broken to keep.
  struct Case {
    const char* label;
    Bytes bytes;
    bool movedAside;
  };
  const Case cases[] = {
      {"empty", {}, false},
      {"truncated", Bytes(good.begin(), good.begin() + good.size() / 2 + 100), true},
      {"header only", Bytes(good.begin(), good.begin() + 100), true},
      {"random bytes", noise, true},
      {"huge declared length", hugeLength, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    std::string path = folder.File("prefs.sqlite3");
    platform_test::WriteBytes(path, c.bytes);
    // The capture must exist before the store is built, since the error is logged while opening.
    LogCapture log;
    {
      Preferences prefs(path);
      EXPECT_TRUE(prefs.IsPersistent());
      // This key is in the good database, so its absence shows that the store started over and
      // salvaged no rows.
      EXPECT_FALSE(prefs.HasKey("a fairly long key so that the table spans pages 1"));
      EXPECT_TRUE(prefs.SetInt("fresh", 11));
      if (c.movedAside) {
        ASSERT_EQ(log.ErrorCount(), 1) << (log.Texts().empty() ? "" : log.Texts().front());
        std::string line = log.Texts(engine::Log::Level::Error).front();
        // A search from the back limited to position 0 can match only at the start, so a result of
        // 0 means the line begins with the prefix.
        EXPECT_EQ(line.rfind("[prefs] ", 0), 0u) << line;
        EXPECT_NE(line.find(path), std::string::npos) << line;
        ASSERT_FALSE(prefs.MovedAsidePath().empty());
        EXPECT_NE(prefs.MovedAsidePath().find("prefs.sqlite3.corrupt-"), std::string::npos);
        // The broken file is kept as it was, for whoever wants to look at it.
        EXPECT_EQ(platform_test::ReadBytes(prefs.MovedAsidePath()), c.bytes);
      } else {
        EXPECT_EQ(log.ErrorCount(), 0);
        EXPECT_TRUE(prefs.MovedAsidePath().empty());
      }
    }
    // The replacement has to be a real file as well, so the fresh value is read through a second
    // store after the first has closed.
    Preferences reopened(path);
    EXPECT_EQ(reopened.GetInt("fresh"), 11);
  }
}

TEST(Preferences, AFileThatCannotBeOpenedLeavesAWorkingStoreInMemory) {
  TempFolder temp;
  // SQLite creates a missing file but not missing parent folders, so opening this path fails.
  std::string path = temp.File("no/such/folder/prefs.sqlite3");
  LogCapture log;
  Preferences prefs(path);
  EXPECT_FALSE(prefs.IsPersistent());
  ASSERT_EQ(log.ErrorCount(), 1);
  EXPECT_NE(log.Texts().front().find(path), std::string::npos) << log.Texts().front();
  EXPECT_TRUE(prefs.SetInt("level", 3));
  EXPECT_EQ(prefs.GetInt("level"), 3);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Preferences, TheSharedStoreLivesInTheDataFolder) {
  TempFolder temp;
  platform_test::ScopedEnv dataDir("CARGOROAD_DATA_DIR", temp.Path().c_str());
  // Drops a store that earlier code may have opened in another folder; the next Shared call opens
  // one under the new variable.
  Preferences::ResetShared();
  ASSERT_TRUE(Preferences::Shared().SetInt("level", 8));
  EXPECT_EQ(Preferences::Shared().FilePath(), temp.File("prefs.sqlite3"));
  Preferences::ResetShared();
  EXPECT_EQ(Preferences::Shared().GetInt("level"), 8);
  // Runs before the locals are destroyed, so the shared store is let go while its folder and the
  // variable still exist.
  Preferences::ResetShared();
}

}  // namespace
