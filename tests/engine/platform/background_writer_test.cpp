// The writer thread of the stores: jobs in order, a newer job of the same key in the place of the
// waiting one, and an end of run that waits for a stuck job only as long as it was given.

#include "engine/platform/background_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using engine::BackgroundWriter;
using Clock = std::chrono::steady_clock;

// A job that waits, as a write inside a flush the disk does not finish, until released.
struct Stuck {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;

  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered; });
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      released = true;
    }
    changed.notify_all();
  }
};

TEST(BackgroundWriter, AnEndOfRunGivesUpOnAStuckJobOnceAndSaysWhatItLeft) {
  BackgroundWriter writer;
  Stuck stuck;
  std::vector<std::string> ran;
  std::mutex ranMutex;
  writer.Submit("data.dt", [&] { stuck.Run(); });
  ASSERT_TRUE(stuck.WaitEntered());
  writer.Submit("prefs", [&] {
    std::lock_guard<std::mutex> lock(ranMutex);
    ran.push_back("prefs 1");
  });
  // A newer content of the same file takes the waiting one's place.
  writer.Submit("prefs", [&] {
    std::lock_guard<std::mutex> lock(ranMutex);
    ran.push_back("prefs 2");
  });
  std::vector<std::string> unfinished;
  Clock::time_point started = Clock::now();
  EXPECT_FALSE(writer.FlushBeforeExit(started + std::chrono::milliseconds(100), &unfinished));
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(100));
  EXPECT_EQ(unfinished, (std::vector<std::string>{"data.dt", "prefs"}));
  EXPECT_TRUE(writer.LeftToProcessEnd());
  // A second end (the end of the process) finds it stuck already and does not wait again,
  // however long it would allow.
  started = Clock::now();
  EXPECT_FALSE(writer.FlushBeforeExit(started + std::chrono::seconds(30)));
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
  // The disk answers: what was left runs, in order, the newest content only.
  stuck.Release();
  writer.Flush();
  EXPECT_TRUE(writer.Idle());
  std::lock_guard<std::mutex> lock(ranMutex);
  EXPECT_EQ(ran, (std::vector<std::string>{"prefs 2"}));
}

TEST(BackgroundWriter, AnEndOfRunOnAWriterThatKeepsUpReturnsOnceEverythingRan) {
  BackgroundWriter writer;
  int ran = 0;
  for (int i = 0; i < 20; ++i) writer.Submit(std::string(), [&ran] { ++ran; });
  EXPECT_TRUE(writer.FlushBeforeExit(Clock::now() + std::chrono::seconds(30)));
  EXPECT_EQ(ran, 20);
  EXPECT_FALSE(writer.LeftToProcessEnd());
}

}  // namespace
