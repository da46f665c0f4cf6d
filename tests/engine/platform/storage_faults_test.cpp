// The preferences store where the data folder misbehaves: a folder that cannot be written, a
// second copy of the game on the same folder, links planted in the folder, a journal left by a
// killed run, a disk that stops flushing at the end of a run, and the memory store of --no-save.
// Real SQLite throughout; a folder that cannot be written is made by SQLite's own file layer (a
// VFS that refuses every open for writing, as a read-only file system does), so that it holds for
// root too, and a disk that never finishes a flush by another (stalled_disk.h).

#include "engine/base/log.h"
#include "engine/platform/analytics.h"
#include "engine/platform/analytics_sqlite_queue.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/data_folder_lock.h"
#include "engine/platform/preferences.h"
#include "engine/platform/storage_status.h"
#include "stalled_disk.h"
#include "support/sqlite_reads.h"
#include "temp_folder.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace {

using engine::DataFolderLock;
using engine::LogCapture;
using engine::Preferences;
using engine::StorageStatus;
using platform_test::ScopedEnv;
using platform_test::StalledDisk;
using platform_test::TempFolder;
using Clock = std::chrono::steady_clock;

int64_t SizeOf(const std::string& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<int64_t>(size);
}

// SQLite's default file layer, but every open for writing fails as on a read-only file system.
class ReadOnlyDisk {
 public:
  ReadOnlyDisk() {
    _base = sqlite3_vfs_find(nullptr);
    _vfs = *_base;
    _vfs.zName = "cargoroad-read-only";
    _vfs.pAppData = _base;
    _vfs.xOpen = [](sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                    int* outFlags) {
      auto* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
      if ((flags & (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) != 0 && name != nullptr) {
        file->pMethods = nullptr;
        return SQLITE_CANTOPEN;
      }
      return base->xOpen(base, name, file, flags, outFlags);
    };
    sqlite3_vfs_register(&_vfs, 1);
  }
  ~ReadOnlyDisk() {
    sqlite3_vfs_unregister(&_vfs);
    sqlite3_vfs_register(_base, 1);
  }
  ReadOnlyDisk(const ReadOnlyDisk&) = delete;
  ReadOnlyDisk& operator=(const ReadOnlyDisk&) = delete;

 private:
  sqlite3_vfs* _base = nullptr;
  sqlite3_vfs _vfs{};
};

// What a test allows beyond an end of run's own bound: the tests run side by side on a loaded
// machine, so the bound is checked with room to spare, and a wait without end still fails.
constexpr std::chrono::milliseconds kSlack{3000};

// Runs end (an end of run) on a thread of the test's own and waits for it at most bound plus the
// slack, so that an end that waits for the disk without end fails the test instead of hanging
// it. The stalled disk is released either way before the thread is joined.
template <typename End>
bool EndsWithin(std::chrono::milliseconds bound, End end, bool& result, double& seconds) {
  const Clock::time_point started = Clock::now();
  std::future<bool> ended = std::async(std::launch::async, end);
  const bool inTime = ended.wait_for(bound + kSlack) == std::future_status::ready;
  seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (!inTime) StalledDisk::Get().Release();
  result = ended.get();
  return inTime;
}

void StoreProgress(const std::string& path, int level) {
  Preferences prefs(path);
  Preferences::Transaction pair = prefs.BeginTransaction();
  prefs.SetInt("Level", level);
  prefs.SetInt("MaxLevelReached", level);
  pair.End();
  ASSERT_TRUE(prefs.Flush());
}

TEST(StorageFaults, AFolderThatCannotBeWrittenKeepsTheStoredLevelAndSavesAgainLater) {
  TempFolder temp;
  ScopedEnv dataDir("CARGOROAD_DATA_DIR", temp.Path().c_str());
  const std::string path = temp.File("prefs.sqlite3");
  StoreProgress(path, 7);
  Preferences::ResetShared();
  StorageStatus::Reset();
  LogCapture log;
  {
    ReadOnlyDisk disk;
    Preferences& prefs = Preferences::Shared();
    // The game starts where the player left it and is told that nothing is saved.
    EXPECT_EQ(prefs.GetInt("Level"), 7);
    EXPECT_EQ(prefs.GetInt("MaxLevelReached"), 7);
    EXPECT_TRUE(prefs.WritesFailing());
    EXPECT_EQ(StorageStatus::Current(), StorageStatus::State::CannotSave);
    ASSERT_EQ(log.ErrorCount(), 1) << log.Texts().front();
    EXPECT_NE(log.Texts().front().find(path), std::string::npos) << log.Texts().front();
    // Wins go on in memory; however many fail, the log has its one line.
    for (int level = 8; level <= 30; ++level) {
      Preferences::Transaction pair = prefs.BeginTransaction();
      EXPECT_TRUE(prefs.SetInt("Level", level));
      EXPECT_TRUE(prefs.SetInt("MaxLevelReached", level));
      pair.End();
      prefs.Pump();
    }
    EXPECT_FALSE(prefs.Flush());
    EXPECT_EQ(prefs.GetInt("Level"), 30);
    EXPECT_EQ(log.ErrorCount(), 1);
    EXPECT_EQ(StorageStatus::Current(), StorageStatus::State::CannotSave);
  }
  // Space returns: the next win is stored, with everything that waited, without a restart.
  Preferences& prefs = Preferences::Shared();
  ASSERT_TRUE(prefs.SetInt("Level", 31));
  EXPECT_TRUE(prefs.Flush());
  EXPECT_EQ(log.Count("works again"), 1);
  EXPECT_EQ(StorageStatus::Current(), StorageStatus::State::Saving);
  Preferences::ResetShared();
  Preferences reopened(path);
  EXPECT_EQ(reopened.GetInt("Level"), 31);
  EXPECT_EQ(reopened.GetInt("MaxLevelReached"), 30);
  EXPECT_EQ(log.ErrorCount(), 1);
}

TEST(StorageFaults, AReallyReadOnlyFolderKeepsTheStoredLevel) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder all the same";
  TempFolder temp;
  const std::string path = temp.File("prefs.sqlite3");
  StoreProgress(path, 5);
  ::chmod(temp.Path().c_str(), 0555);
  {
    LogCapture log;
    Preferences prefs(path);
    EXPECT_EQ(prefs.GetInt("Level"), 5);
    EXPECT_TRUE(prefs.WritesFailing());
    EXPECT_TRUE(prefs.SetInt("Level", 6));
    EXPECT_FALSE(prefs.Flush());
    EXPECT_EQ(log.ErrorCount(), 1);
  }
  ::chmod(temp.Path().c_str(), 0755);
  Preferences again(path);
  EXPECT_EQ(again.GetInt("Level"), 5);
}

TEST(StorageFaults, ASecondStoreOnAFolderInUseReadsButNeverWrites) {
  TempFolder temp;
  ScopedEnv dataDir("CARGOROAD_DATA_DIR", temp.Path().c_str());
  const std::string path = temp.File("prefs.sqlite3");
  StoreProgress(path, 596);
  // The first copy: the folder's lock, held here as another process would hold it.
  DataFolderLock first;
  ASSERT_EQ(first.Claim(temp.Path()), DataFolderLock::Outcome::Held);
  Preferences::ResetShared();
  StorageStatus::Reset();
  LogCapture log;
  Preferences& second = Preferences::Shared();
  EXPECT_TRUE(second.InUseElsewhere());
  EXPECT_EQ(second.GetInt("Level"), 596);
  EXPECT_EQ(StorageStatus::Current(), StorageStatus::State::InUseElsewhere);
  // Its own progress goes on in memory and never reaches the file.
  EXPECT_FALSE(second.SetInt("Level", 101));
  EXPECT_FALSE(second.SetInt("MaxLevelReached", 101));
  EXPECT_EQ(second.GetInt("Level"), 101);
  EXPECT_FALSE(second.Flush());
  ASSERT_EQ(log.ErrorCount(), 1);
  EXPECT_NE(log.Texts().front().find("in use"), std::string::npos) << log.Texts().front();
  Preferences::ResetShared();
  Preferences stored(path);
  EXPECT_EQ(stored.GetInt("Level"), 596);
  EXPECT_EQ(stored.GetInt("MaxLevelReached"), 596);
  StorageStatus::Reset();
}

TEST(StorageFaults, TheFolderLockHoldsAcrossProcessesAndGoesWithAKilledHolder) {
  TempFolder temp;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DataFolderLock lock;
    char held = lock.Claim(temp.Path()) == DataFolderLock::Outcome::Held ? 'y' : 'n';
    if (::write(ready[1], &held, 1) != 1) _exit(2);
    ::pause();
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  DataFolderLock second;
  EXPECT_EQ(second.Claim(temp.Path()), DataFolderLock::Outcome::InUse);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(second.Claim(temp.Path()), DataFolderLock::Outcome::Held);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(StorageFaults, LinksInTheFolderAreMovedAsideNeverFollowed) {
  TempFolder outside;
  const std::string target = outside.File("target");
  const std::string before(3000, 'x');
  std::ofstream(target, std::ios::binary) << before;
  struct Case {
    const char* name;
    const char* linkName;
    std::string pointsTo;
  };
  const Case cases[] = {
      {"database to /dev/zero", "prefs.sqlite3", "/dev/zero"},
      {"database to a file outside", "prefs.sqlite3", target},
      {"journal to a file outside", "prefs.sqlite3-wal", target},
      {"shared memory to /dev/zero", "prefs.sqlite3-shm", "/dev/zero"},
      {"rollback journal to a file outside", "prefs.sqlite3-journal", target},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const std::string path = temp.File("prefs.sqlite3");
    if (std::string(c.linkName) != "prefs.sqlite3") StoreProgress(path, 4);
    ASSERT_EQ(::symlink(c.pointsTo.c_str(), temp.File(c.linkName).c_str()), 0);
    LogCapture log;
    {
      Preferences prefs(path);
      EXPECT_TRUE(prefs.IsPersistent());
      EXPECT_TRUE(prefs.SetInt("Level", 9));
      EXPECT_TRUE(prefs.Flush());
    }
    EXPECT_EQ(log.ErrorCount(), 1);
    EXPECT_EQ(log.Count("link"), 1);
    // The link itself went aside; what it points to is as it was.
    EXPECT_EQ(
        platform_test::FilesStartingWith(temp.Path(), std::string(c.linkName) + ".corrupt-").size(),
        1u);
    EXPECT_EQ(SizeOf(target), static_cast<int64_t>(before.size()));
    EXPECT_FALSE(std::filesystem::exists("/dev/zero-journal"));
    EXPECT_FALSE(std::filesystem::exists(target + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(target + "-journal"));
    Preferences reopened(path);
    EXPECT_EQ(reopened.GetInt("Level"), 9);
  }
  std::ifstream file(target, std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, before);
}

TEST(StorageFaults, TheDataFileIsNeitherReadNorWrittenThroughALink) {
  TempFolder temp;
  TempFolder outside;
  const std::string target = outside.File("target");
  std::ofstream(target, std::ios::binary) << "outside";
  const std::string path = temp.File("data.dt");
  ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
  engine::Result<engine::AtomicFile::Bytes> read = engine::AtomicFile::Read(path);
  ASSERT_FALSE(read.Ok());
  EXPECT_NE(read.Error().find("link"), std::string::npos) << read.Error();
  // A link planted where the write's temporary file goes is replaced, not written through.
  ASSERT_EQ(::symlink(target.c_str(), engine::AtomicFile::TemporaryPath(path).c_str()), 0);
  ASSERT_TRUE(engine::AtomicFile::Write(path, {1, 2, 3}).Ok());
  EXPECT_EQ(platform_test::ReadBytes(path), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(platform_test::ReadBytes(target),
            (std::vector<uint8_t>{'o', 'u', 't', 's', 'i', 'd', 'e'}));
  struct stat info {};
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
}

TEST(StorageFaults, TheJournalStaysSmallAndALeftOneIsFoldedAtOpening) {
  TempFolder temp;
  const std::string path = temp.File("prefs.sqlite3");
  const std::string wal = path + "-wal";
  {
    Preferences prefs(path);
    int64_t largest = 0;
    for (int i = 0; i < 3000; ++i) {
      prefs.SetInt("key" + std::to_string(i % 300) + std::string(100, 'k'), i);
      if (i % 10 == 0) {
        prefs.Flush();
        largest = std::max(largest, SizeOf(wal));
      }
    }
    EXPECT_LT(largest, 1 << 20);
  }
  // A run killed with a long journal, made as SQLite leaves it: a connection that never folds
  // it back, copied while open.
  TempFolder killed;
  const std::string left = killed.File("prefs.sqlite3");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr,
                 nullptr);
    for (int i = 0; i < 500; ++i) {
      std::string sql = "INSERT INTO prefs (key, value) VALUES ('left" + std::to_string(i) + "', " +
                        std::to_string(i) + ")";
      ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    std::filesystem::copy_file(path, left);
    std::filesystem::copy_file(wal, left + "-wal");
    sqlite3_close(db);
  }
  ASSERT_GT(SizeOf(left + "-wal"), 1 << 20);
  Preferences reopened(left);
  EXPECT_EQ(reopened.GetInt("left499"), 499);
  // Folded back: what is left is the one frame that starts the journal over.
  EXPECT_LE(SizeOf(left + "-wal"), 8192);
}

TEST(StorageFaults, TheEndOfARunGivesUpOnADiskThatNeverFlushesAndTheFileKeepsItsLastCommit) {
  TempFolder temp;
  ScopedEnv dataDir("CARGOROAD_DATA_DIR", temp.Path().c_str());
  const std::string path = temp.File("prefs.sqlite3");
  StoreProgress(path, 5);
  Preferences::ResetShared();
  StalledDisk& disk = StalledDisk::Get();
  disk.Install();
  Preferences& prefs = Preferences::Shared();
  ASSERT_EQ(prefs.GetInt("Level"), 5);
  // A win on a disk that stops flushing: the writer's commit waits inside its flush.
  disk.Stall();
  Preferences::Transaction pair = prefs.BeginTransaction();
  ASSERT_TRUE(prefs.SetInt("Level", 6));
  ASSERT_TRUE(prefs.SetInt("MaxLevelReached", 6));
  pair.End();
  ASSERT_TRUE(disk.WaitForAStalledFlush(std::chrono::seconds(10)));
  disk.Uninstall();
  LogCapture log;
  bool closed = true;
  double seconds = 0.0;
  ASSERT_TRUE(EndsWithin(
      std::chrono::milliseconds(Preferences::kExitWaitMilliseconds),
      [] { return Preferences::ResetShared(); }, closed, seconds))
      << "the end of the store waited " << seconds << " s for the disk";
  EXPECT_FALSE(closed);
  EXPECT_GE(seconds, Preferences::kExitWaitMilliseconds / 1000.0 - 0.05);
  EXPECT_EQ(Preferences::TryShared(), nullptr);
  ASSERT_EQ(log.ErrorCount(), 1);
  EXPECT_EQ(log.Count("did not confirm the last changes to '" + path + "'"), 1)
      << log.Texts().front();
  // The write is still stuck: the file reads as it last committed, the pair whole.
  EXPECT_EQ(testing_support::StoredPreference(path, "Level"), 5);
  EXPECT_EQ(testing_support::StoredPreference(path, "MaxLevelReached"), 5);
  // The disk answers again before the process ends: the writer left behind finishes the
  // commit, and the file holds the new pair.
  disk.Release();
  const Clock::time_point until = Clock::now() + std::chrono::seconds(10);
  while (testing_support::StoredPreference(path, "Level") != 6 && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(testing_support::StoredPreference(path, "Level"), 6);
  EXPECT_EQ(testing_support::StoredPreference(path, "MaxLevelReached"), 6);
  // Reopened by the store itself, with its full check: nothing was moved aside.
  Preferences reopened(path);
  EXPECT_EQ(reopened.GetInt("Level"), 6);
  EXPECT_EQ(reopened.GetInt("MaxLevelReached"), 6);
  EXPECT_TRUE(platform_test::FilesStartingWith(temp.Path(), "prefs.sqlite3.corrupt").empty());
  EXPECT_EQ(log.ErrorCount(), 1);
}

TEST(StorageFaults, TheEndOfARunLeavesTheAnalyticsQueueOfAStalledDiskForTheNextStart) {
  TempFolder temp;
  engine::AnalyticsSettings settings;
  settings.dataDir = temp.Path();
  // Nothing listens there: the events stay in the queue, tried again and again.
  settings.endpoint = "http://127.0.0.1:1";
  settings.key = "test-key";
  settings.retryBaseSeconds = 0.05;
  settings.retryMaxSeconds = 0.2;
  StalledDisk& disk = StalledDisk::Get();
  disk.Install();
  engine::Analytics::SetShared(std::make_unique<engine::Analytics>(settings));
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(engine::Analytics::Shared().LogEvent("numbered", {{"n", i}}));
  }
  engine::Analytics::Shared().UploadEvents();
  disk.Uninstall();
  // Closing the queue folds its journal back and flushes: on this disk it never ends.
  disk.Stall();
  LogCapture log;
  bool closed = true;
  double seconds = 0.0;
  const std::chrono::milliseconds bound(engine::Analytics::kExitWaitMilliseconds);
  ASSERT_TRUE(EndsWithin(
      bound, [&] { return engine::Analytics::ResetSharedWithin(bound); }, closed, seconds))
      << "the end of the analytics client waited " << seconds << " s for the disk";
  EXPECT_FALSE(closed);
  EXPECT_TRUE(disk.WaitForAStalledFlush(std::chrono::seconds(0)));
  EXPECT_EQ(engine::Analytics::TryShared(), nullptr);
  EXPECT_EQ(log.ErrorCount(), 0);
  EXPECT_EQ(log.Count("5 events stay queued for the next start"), 1);
  // The next start finds every event in the queue, whether or not the disk came back.
  disk.Release();
  engine::AnalyticsSqliteQueue queue(temp.Path());
  ASSERT_TRUE(queue.IsOpen());
  EXPECT_EQ(queue.Count(), 5u);
}

TEST(StorageFaults, TheMemoryStoreRunsTheSameStoresAndLeavesTheDiskAlone) {
  TempFolder temp;
  ScopedEnv dataDir("CARGOROAD_DATA_DIR", temp.Path().c_str());
  Preferences::ResetShared();
  engine::DataFolder::SetMemoryOnly(true);
  {
    Preferences& prefs = Preferences::Shared();
    EXPECT_TRUE(prefs.IsPersistent());
    EXPECT_TRUE(prefs.SetInt("Level", 12));
    EXPECT_TRUE(prefs.Flush());
    EXPECT_EQ(prefs.GetInt("Level"), 12);
    ASSERT_TRUE(engine::AtomicFile::Write(temp.File("data.dt"), {4, 5}).Ok());
    EXPECT_TRUE(engine::AtomicFile::Exists(temp.File("data.dt")));
    EXPECT_EQ(engine::AtomicFile::Read(temp.File("data.dt")).Value(), (std::vector<uint8_t>{4, 5}));
    Preferences::ResetShared();
  }
  engine::DataFolder::SetMemoryOnly(false);
  EXPECT_TRUE(platform_test::FilesStartingWith(temp.Path(), "prefs").empty());
  EXPECT_FALSE(std::filesystem::exists(temp.File("data.dt")));
  EXPECT_FALSE(std::filesystem::exists(temp.File(DataFolderLock::kFileName)));
}

}  // namespace
