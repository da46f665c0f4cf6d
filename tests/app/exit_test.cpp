// The end of a run on a disk that stops answering: app::ShutdownServices returns within its
// bounds, says what the disk did not confirm, and every file keeps what it last committed; once
// the disk answers again before the process ends, what was left to the writers arrives whole.
// Every flush of this program waits at a gate the test shuts (stalled_flush.h).

#include "app/engine_setup.h"
#include "engine/base/log.h"
#include "engine/platform/analytics.h"
#include "engine/platform/analytics_sqlite_queue.h"
#include "engine/platform/background_writer.h"
#include "engine/platform/binary_dictionary.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "game/flow/api/prefs_wrapper.h"
#include "game/flow/local_storage.h"
#include "stalled_flush.h"
#include "support/sqlite_reads.h"
#include "support/test_files.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <csignal>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

namespace {

using app_test::StalledFlush;
using Clock = std::chrono::steady_clock;

int StoredGold(const std::string& path) {
  engine::Result<engine::BinaryDictionary> data = engine::BinaryDictionary::Load(path);
  if (!data) return -1;
  std::optional<int64_t> gold = data.Value().GetInt("gold");
  return gold ? static_cast<int>(*gold) : -1;
}

// The files of a run in folder's data folder.
struct RunFiles {
  std::string data;
  std::string prefs;
  std::string dataFile;
  std::string queue;
};

RunFiles FilesOf(const std::filesystem::path& folder) {
  RunFiles files;
  files.data = (folder / "data").string();
  files.prefs = files.data + "/" + engine::Preferences::kFileName;
  files.dataFile = files.data + "/" + game::LocalStorage::kFileName;
  files.queue = files.data + "/analytics.sqlite3";
  return files;
}

// A run that stored level 5 and 40 gold and queued three events on a disk that answered, then
// won once more (level 6, 41 gold) after the disk stopped answering: each of those writes now
// waits inside a flush. False when a step failed.
bool PlayUntilTheDiskStalls(const RunFiles& files) {
  // An endpoint where nothing listens: the events stay in the queue.
  setenv("CARGOROAD_ANALYTICS_URL", "http://127.0.0.1:1", 1);
  setenv("CARGOROAD_ANALYTICS_KEY", "test-key", 1);
  if (!app::ClaimDataFolder(files.data)) return false;
  engine::DataFolder::SetOverride(files.data);
  {
    engine::Preferences::Transaction counters = game::PrefsWrapper::BeginTransaction();
    game::PrefsWrapper::SetMaxLevelReached(5);
    game::PrefsWrapper::SetLevel(5);
  }
  game::LocalStorage::SetGold(40);
  if (!engine::Preferences::Shared().Flush()) return false;
  game::LocalStorage::Flush();
  for (int i = 0; i < 3; ++i) {
    if (!engine::Analytics::Shared().LogEvent("level_start", {{"n", i}})) return false;
  }
  StalledFlush::Stall();
  {
    engine::Preferences::Transaction counters = game::PrefsWrapper::BeginTransaction();
    game::PrefsWrapper::SetMaxLevelReached(6);
    game::PrefsWrapper::SetLevel(6);
  }
  game::LocalStorage::SetGold(41);
  return StalledFlush::WaitForAStalledFlush(std::chrono::seconds(10));
}

// The whole exit's bound: the analytics client's, then the stores' together.
std::chrono::milliseconds ExitBound() {
  return std::chrono::milliseconds(engine::Analytics::kExitWaitMilliseconds +
                                   engine::BackgroundWriter::kExitWaitMilliseconds);
}

// Room to spare for a loaded machine; an end that waits without end still fails.
constexpr std::chrono::milliseconds kSlack{3000};

TEST(ExitOnAStalledDisk, TheProcessEndsWithinItsBoundAndTheNextStartFindsEveryFileWhole) {
  const testing_support::TempDir folder("cargoroad-exit");
  const RunFiles files = FilesOf(folder.Path());
  // The child says when its play is over and its end begins; the bound is timed from there.
  int ending[2];
  ASSERT_EQ(::pipe(ending), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!PlayUntilTheDiskStalls(files)) _exit(3);
    const char mark = 'e';
    if (::write(ending[1], &mark, 1) != 1) _exit(4);
    // The game's own end of a run, then the normal end of a process, static destructors and
    // all, with the writers still inside their flushes.
    app::ShutdownServices();
    std::exit(0);
  }
  ::close(ending[1]);
  // The play: opening the stores and a few writes, moments even on a loaded machine.
  pollfd mark{ending[0], POLLIN, 0};
  const bool played = ::poll(&mark, 1, 30000) == 1;
  const Clock::time_point started = Clock::now();
  ::close(ending[0]);
  int status = 0;
  pid_t ended = 0;
  while (played && (ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
         Clock::now() - started < ExitBound() + kSlack) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << (played ? "the process did not end within " + std::to_string(seconds) + " s"
                      : std::string("the play did not get to the end of the run"));
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the process ended by signal " << WTERMSIG(status);
  ASSERT_EQ(WEXITSTATUS(status), 0);

  // The next start: the stores' own opening, with their checks, finds every file whole. The
  // win the disk never confirmed is there as a pair or not at all (SQLite's journal keeps a
  // commit whose frames were written before the flush); the data file was never replaced.
  engine::LogCapture log;
  {
    engine::Preferences reopened(files.prefs);
    const int level = reopened.GetInt("Level");
    EXPECT_TRUE(level == 5 || level == 6) << level;
    EXPECT_EQ(reopened.GetInt("MaxLevelReached"), level);
  }
  EXPECT_EQ(StoredGold(files.dataFile), 40);
  engine::AnalyticsSqliteQueue queue(files.data);
  EXPECT_EQ(queue.Count(), 3u);
  EXPECT_EQ(log.ErrorCount(), 0);
  for (const auto& entry : std::filesystem::directory_iterator(files.data)) {
    EXPECT_EQ(entry.path().filename().string().find(".corrupt"), std::string::npos) << entry.path();
  }
}

TEST(ExitOnAStalledDisk, TheEndOfTheRunReturnsWithinItsBoundsAndEveryFileKeepsItsLastCommit) {
  const testing_support::TempDir folder("cargoroad-exit");
  const RunFiles files = FilesOf(folder.Path());
  const std::string& prefsPath = files.prefs;
  const std::string& dataPath = files.dataFile;
  const std::string& queuePath = files.queue;
  ASSERT_TRUE(PlayUntilTheDiskStalls(files));

  engine::LogCapture log;
  const std::chrono::milliseconds storageBound(engine::BackgroundWriter::kExitWaitMilliseconds);
  const Clock::time_point started = Clock::now();
  std::future<void> ended = std::async(std::launch::async, [] { app::ShutdownServices(); });
  const bool inTime = ended.wait_for(ExitBound() + kSlack) == std::future_status::ready;
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (!inTime) {
    ADD_FAILURE() << "the end of the run waited " << seconds << " s for the disk";
    StalledFlush::Release();
    ended.wait();
    return;
  }
  // It gave the disk its time before it gave up.
  EXPECT_GE(seconds, storageBound.count() / 1000.0 - 0.05);
  EXPECT_EQ(log.Count("did not confirm the last changes to '" + prefsPath + "'"), 1);
  EXPECT_EQ(log.Count("did not confirm the last save of '" + dataPath + "'"), 1);
  EXPECT_EQ(log.Count("3 events stay queued for the next start"), 1);
  EXPECT_EQ(log.ErrorCount(), 2);

  // The writes are still stuck: each file reads as it last committed.
  EXPECT_EQ(testing_support::StoredPreference(prefsPath, "Level"), 5);
  EXPECT_EQ(testing_support::StoredPreference(prefsPath, "MaxLevelReached"), 5);
  EXPECT_EQ(StoredGold(dataPath), 40);

  // The disk answers again before the process ends: what was left to the writers arrives, the
  // counters as one pair.
  StalledFlush::Release();
  const Clock::time_point until = Clock::now() + std::chrono::seconds(10);
  while ((testing_support::StoredPreference(prefsPath, "Level") != 6 ||
          StoredGold(dataPath) != 41 ||
          testing_support::ReadStoredInt(queuePath, "SELECT COUNT(*) FROM events") != 3) &&
         Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(testing_support::StoredPreference(prefsPath, "Level"), 6);
  EXPECT_EQ(testing_support::StoredPreference(prefsPath, "MaxLevelReached"), 6);
  EXPECT_EQ(StoredGold(dataPath), 41);
  // The stores' own opening, with their checks, finds every file whole.
  engine::Preferences reopened(prefsPath);
  EXPECT_EQ(reopened.GetInt("Level"), 6);
  EXPECT_EQ(reopened.GetInt("MaxLevelReached"), 6);
  // The queue's close held the file while it waited; the next start finds every event.
  EXPECT_EQ(testing_support::ReadStoredInt(queuePath, "SELECT COUNT(*) FROM events"), 3);
  engine::AnalyticsSqliteQueue queue(files.data);
  EXPECT_EQ(queue.Count(), 3u);
  EXPECT_EQ(log.ErrorCount(), 2);
  engine::DataFolder::SetOverride("");
}

}  // namespace
