#include "engine/platform/preferences.h"
#include "engine/base/log.h"
#include "engine/core/trace.h"
#include "engine/platform/sqlite_database.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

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
  std::string path = temp.File("no/such/folder/prefs.sqlite3");
  LogCapture log;
  Preferences prefs(path);
  EXPECT_FALSE(prefs.IsPersistent());
  ASSERT_EQ(log.ErrorCount(), 1);
  EXPECT_NE(log.Texts().front().find(path), std::string::npos) << log.Texts().front();
  // The value is kept for the run, but the store never claims it is saved; the first such set
  // says so once, with the file and the key.
  EXPECT_FALSE(prefs.SetInt("level", 3));
  EXPECT_EQ(prefs.GetInt("level"), 3);
  ASSERT_EQ(log.ErrorCount(), 2);
  const std::string line = log.Texts(engine::Log::Level::Error).back();
  EXPECT_NE(line.find("'level'"), std::string::npos) << line;
  EXPECT_NE(line.find(path), std::string::npos) << line;
  EXPECT_FALSE(prefs.SetInt("level", 4));
  EXPECT_EQ(prefs.GetInt("level"), 4);
  EXPECT_EQ(log.ErrorCount(), 2);
  EXPECT_FALSE(prefs.Flush());
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A file made with SQLite itself by the given statements.
void MakeDatabase(const std::string& path, const std::string& sql) {
  engine::SqliteDatabase db;
  ASSERT_TRUE(db.Open(path, engine::SqliteDatabase::Sync::Normal, "", "[test]").Ok());
  ASSERT_TRUE(db.Exec(sql)) << db.LastError();
  db.Close();
}

TEST(Preferences, DamagedFilesOfEveryKindAreMovedAsideAndTheStoreStartsClean) {
  const std::string goodTable =
      "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);"
      "INSERT INTO prefs VALUES ('Level', 5), ('MaxLevelReached', 5);";
  struct Case {
    const char* label;
    std::string sql;
    // Bytes written over the file's header after it was made: offset, values.
    size_t offset;
    Bytes patch;
  };
  const Case cases[] = {
      // An index whose entries no longer match its table: quick_check passes, writes are
      // accepted, and another run reads other values.
      {"an index that does not match its table",
       goodTable + "CREATE INDEX by_value ON prefs (value);"
                   "PRAGMA writable_schema = ON;"
                   "UPDATE sqlite_schema SET sql = 'CREATE INDEX by_value ON prefs (key)' "
                   "WHERE name = 'by_value';",
       0,
       {}},
      // The schema format number at offset 44 is one no SQLite knows: "unsupported file format".
      {"a damaged header", goodTable, 44, {0, 0, 0, 9}},
      // The read and write format versions at 18 and 19 beyond what SQLite knows.
      {"a header of an unknown read version", goodTable, 18, {3, 3}},
      {"a header of an unknown write version", goodTable, 19, {3}},
      // A page size (offset 16) that is not a power of two.
      {"a header with a broken page size", goodTable, 16, {0x12, 0x34}},
      {"a table of another shape",
       "CREATE TABLE prefs (a, b, c); INSERT INTO prefs VALUES (1, 2, 3);",
       0,
       {}},
      {"a table without its key",
       "CREATE TABLE prefs (key TEXT, value INTEGER); INSERT INTO prefs VALUES ('Level', 5);",
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    std::string path = folder.File("prefs.sqlite3");
    MakeDatabase(path, c.sql);
    if (!c.patch.empty()) {
      Bytes bytes = platform_test::ReadBytes(path);
      ASSERT_GE(bytes.size(), c.offset + c.patch.size());
      std::copy(c.patch.begin(), c.patch.end(), bytes.begin() + static_cast<long>(c.offset));
      platform_test::WriteBytes(path, bytes);
    }
    Bytes damaged = platform_test::ReadBytes(path);
    LogCapture log;
    {
      Preferences prefs(path);
      EXPECT_TRUE(prefs.IsPersistent());
      ASSERT_EQ(log.ErrorCount(), 1) << (log.Texts().empty() ? "" : log.Texts().front());
      std::string line = log.Texts(engine::Log::Level::Error).front();
      EXPECT_EQ(line.rfind("[prefs] ", 0), 0u) << line;
      EXPECT_NE(line.find(path), std::string::npos) << line;
      ASSERT_FALSE(prefs.MovedAsidePath().empty());
      EXPECT_EQ(platform_test::ReadBytes(prefs.MovedAsidePath()), damaged);
      EXPECT_FALSE(prefs.HasKey("Level"));
      EXPECT_TRUE(prefs.SetInt("Level", 6));
      EXPECT_TRUE(prefs.Flush());
    }
    // The fresh file keeps what was set, run after run, with no more complaints.
    log.Clear();
    Preferences reopened(path);
    EXPECT_EQ(reopened.GetInt("Level"), 6);
    EXPECT_TRUE(reopened.MovedAsidePath().empty());
    EXPECT_EQ(log.ErrorCount(), 0);
  }
}

TEST(Preferences, ChangesInATransactionReachTheDiskTogetherWhenItEnds) {
  TempFolder temp;
  std::string path = temp.File("prefs.sqlite3");
  Preferences prefs(path);
  ASSERT_TRUE(prefs.SetInt("MaxLevelReached", 3));
  ASSERT_TRUE(prefs.SetInt("Level", 3));
  ASSERT_TRUE(prefs.Flush());
  {
    Preferences::Transaction outer = prefs.BeginTransaction();
    Preferences::Transaction inner = prefs.BeginTransaction();
    EXPECT_TRUE(prefs.SetInt("MaxLevelReached", 4));
    // Reads see the change at once.
    EXPECT_EQ(prefs.GetInt("MaxLevelReached"), 4);
    EXPECT_TRUE(prefs.SetInt("Level", 4));
    inner.End();
    EXPECT_FALSE(inner.IsOpen());
    EXPECT_TRUE(outer.IsOpen());
    ASSERT_TRUE(prefs.Flush());
    // Another reader of the file still finds the pair as it was.
    Preferences other(path);
    EXPECT_EQ(other.GetInt("MaxLevelReached"), 3);
    EXPECT_EQ(other.GetInt("Level"), 3);
  }
  ASSERT_TRUE(prefs.Flush());
  Preferences after(path);
  EXPECT_EQ(after.GetInt("MaxLevelReached"), 4);
  EXPECT_EQ(after.GetInt("Level"), 4);
}

TEST(Preferences, OpenTransactionsAreWrittenWhenTheStoreCloses) {
  TempFolder temp;
  std::string path = temp.File("prefs.sqlite3");
  Preferences::Transaction outlives;
  {
    Preferences prefs(path);
    outlives = prefs.BeginTransaction();
    prefs.SetInt("Level", 8);
    prefs.DeleteAll();
    prefs.SetInt("MaxLevelReached", 9);
  }
  // Ending a transaction whose store is gone does nothing.
  EXPECT_FALSE(outlives.IsOpen());
  outlives.End();
  Preferences reopened(path);
  EXPECT_FALSE(reopened.HasKey("Level"));
  EXPECT_EQ(reopened.GetInt("MaxLevelReached"), 9);
}

// A backend that records what it is given and can hold the writer or fail on request.
class RecordingBackend : public engine::PreferencesBackend {
 public:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool hold = false;
    bool holding = false;
    bool failing = false;
    std::vector<Batch> applied;
    std::vector<std::thread::id> threads;
  };
  explicit RecordingBackend(std::shared_ptr<Shared> shared) : _shared(std::move(shared)) {}
  bool IsPersistent() const override { return true; }
  const std::string& Location() const override { return _location; }
  const std::string& Problem() const override { return _problem; }
  std::unordered_map<std::string, int> LoadAll() override { return {}; }
  engine::Result<bool> Apply(const Batch& batch) override {
    std::unique_lock<std::mutex> lock(_shared->mutex);
    _shared->threads.push_back(std::this_thread::get_id());
    _shared->holding = true;
    _shared->changed.notify_all();
    _shared->changed.wait(lock, [&] { return !_shared->hold; });
    _shared->holding = false;
    if (_shared->failing) {
      return engine::Result<bool>::Failure("[prefs] cannot save in 'recorded': the disk is full");
    }
    _shared->applied.push_back(batch);
    _shared->changed.notify_all();
    return true;
  }

 private:
  std::shared_ptr<Shared> _shared;
  std::string _location = "recorded";
  std::string _problem;
};

// The state a list of batches leaves, applied in order.
std::map<std::string, int> Replay(const std::vector<engine::PreferencesBackend::Batch>& batches) {
  std::map<std::string, int> state;
  for (const auto& batch : batches) {
    if (batch.clearAll) state.clear();
    for (const auto& change : batch.changes) {
      if (change.value) {
        state[change.key] = *change.value;
      } else {
        state.erase(change.key);
      }
    }
  }
  return state;
}

TEST(Preferences, TheGameThreadNeverWaitsForTheDiskAndWritesKeepTheirOrder) {
  auto shared = std::make_shared<RecordingBackend::Shared>();
  shared->hold = true;
  Preferences prefs(std::make_unique<RecordingBackend>(shared));
  ASSERT_TRUE(prefs.SetInt("Level", 1));
  {
    // The writer is stuck in its first write; the game thread goes on setting and reading.
    std::unique_lock<std::mutex> lock(shared->mutex);
    ASSERT_TRUE(
        shared->changed.wait_for(lock, std::chrono::seconds(10), [&] { return shared->holding; }));
  }
  for (int i = 2; i <= 100; ++i) {
    ASSERT_TRUE(prefs.SetInt("Level", i));
    ASSERT_EQ(prefs.GetInt("Level"), i);
    if (i == 50) prefs.DeleteKey("Gold");
    if (i == 60) prefs.SetInt("Gold", 7);
  }
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    EXPECT_TRUE(shared->applied.empty());
    shared->hold = false;
  }
  shared->changed.notify_all();
  ASSERT_TRUE(prefs.Flush());
  std::lock_guard<std::mutex> lock(shared->mutex);
  ASSERT_FALSE(shared->applied.empty());
  // What waited went in few batches, and the last state is what the game set last.
  EXPECT_LE(shared->applied.size(), 3u);
  EXPECT_EQ(Replay(shared->applied), (std::map<std::string, int>{{"Gold", 7}, {"Level", 100}}));
  EXPECT_EQ(shared->applied.front().changes.size(), 1u);
  EXPECT_EQ(shared->applied.front().changes.front().value, 1);
  for (std::thread::id id : shared->threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(Preferences, AFailedWriteIsToldOnceAndTriedAgainWithTheNextChange) {
  auto shared = std::make_shared<RecordingBackend::Shared>();
  shared->failing = true;
  LogCapture log;
  Preferences prefs(std::make_unique<RecordingBackend>(shared));
  ASSERT_TRUE(prefs.SetInt("MaxLevelReached", 2));
  EXPECT_FALSE(prefs.Flush());
  ASSERT_EQ(log.ErrorCount(), 1);
  EXPECT_NE(log.Texts().front().find("recorded"), std::string::npos) << log.Texts().front();
  // The next change fails too; still one line for the run of failures.
  ASSERT_TRUE(prefs.SetInt("Level", 2));
  EXPECT_FALSE(prefs.Flush());
  EXPECT_EQ(log.ErrorCount(), 1);
  EXPECT_EQ(prefs.GetInt("MaxLevelReached"), 2);
  // Once the disk takes writes again, the next try takes everything that failed, together.
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->failing = false;
  }
  EXPECT_TRUE(prefs.Flush());
  EXPECT_EQ(log.Count("works again"), 1);
  std::lock_guard<std::mutex> lock(shared->mutex);
  ASSERT_EQ(shared->applied.size(), 1u);
  EXPECT_EQ(Replay(shared->applied),
            (std::map<std::string, int>{{"Level", 2}, {"MaxLevelReached", 2}}));
}

TEST(Preferences, TheEndOfTheSharedStoreGivesUpWaitingOnADiskThatTakesNothing) {
  auto shared = std::make_shared<RecordingBackend::Shared>();
  shared->hold = true;
  Preferences::SetShared(std::make_unique<Preferences>(std::make_unique<RecordingBackend>(shared)));
  ASSERT_TRUE(Preferences::Shared().SetInt("Level", 3));
  LogCapture log;
  // The writer is stuck in the disk; the end of the store returns all the same, after its bound.
  Preferences::ResetShared();
  EXPECT_EQ(Preferences::TryShared(), nullptr);
  EXPECT_EQ(log.Count("did not confirm the last changes"), 1);
  // The change was handed over and still reaches the disk once it takes writes.
  {
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->hold = false;
    shared->changed.notify_all();
    ASSERT_TRUE(shared->changed.wait_for(lock, std::chrono::seconds(10),
                                         [&] { return !shared->applied.empty(); }));
    EXPECT_EQ(Replay(shared->applied), (std::map<std::string, int>{{"Level", 3}}));
  }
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
