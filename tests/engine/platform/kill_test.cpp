// A writer process killed with SIGKILL at random moments, over and over. Both stores are written
// by writer threads: after a kill the pair of preferences, always set together in one
// transaction, reads as one state set since the last flush, never split; the data file, saved
// on every round and replaced atomically, reads whole as one of the rounds since the last flush.

#include "engine/platform/atomic_file.h"
#include "engine/platform/background_writer.h"
#include "engine/platform/binary_dictionary.h"
#include "engine/platform/preferences.h"
#include "temp_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <thread>

namespace {

using engine::AtomicFile;
using engine::BackgroundWriter;
using engine::BinaryDictionary;
using engine::Preferences;
using platform_test::TempFolder;

std::string Payload(int64_t value) { return std::string(2000 + value % 97, 'a' + value % 26); }

// Rounds of changes between two flushes.
constexpr int64_t kBurst = 5;

// The child: continues the counter where the store left it. A round sets the pair and saves the
// data file, without waiting; after kBurst rounds it waits for both writers and reports the last
// value through the pipe.
[[noreturn]] void Writer(const std::string& folder, int reportFd) {
  Preferences prefs(folder + "/prefs.sqlite3");
  int64_t next = prefs.GetInt("counter", 0) + 1;
  std::string file = folder + "/save.bin";
  BackgroundWriter files;
  std::atomic<bool> saved{true};
  for (;;) {
    int64_t last = next + kBurst - 1;
    for (; next <= last; ++next) {
      {
        Preferences::Transaction pair = prefs.BeginTransaction();
        if (!prefs.SetInt("counter", static_cast<int>(next))) _exit(2);
        if (!prefs.SetInt("mirror", static_cast<int>(-next))) _exit(2);
      }
      BinaryDictionary save;
      save.SetInt("counter", next);
      save.SetString("payload", Payload(next));
      files.Submit(file, [file, &saved, bytes = save.Encode()] {
        if (!AtomicFile::Write(file, bytes).Ok()) saved = false;
      });
    }
    files.Flush();
    if (!saved) _exit(3);
    if (!prefs.Flush()) _exit(2);
    if (::write(reportFd, &last, sizeof(last)) != sizeof(last)) _exit(4);
  }
}

struct Observed {
  int64_t counter = 0;
  int64_t mirror = 0;
  int64_t file = 0;
};

Observed ReadBack(const std::string& folder) {
  Observed seen;
  Preferences prefs(folder + "/prefs.sqlite3");
  seen.counter = prefs.GetInt("counter", 0);
  seen.mirror = -prefs.GetInt("mirror", 0);
  auto save = BinaryDictionary::Load(folder + "/save.bin");
  if (save.Ok()) {
    EXPECT_EQ(save.Value().GetString("payload"),
              Payload(save.Value().GetInt("counter").value_or(-1)));
    seen.file = save.Value().GetInt("counter").value_or(-1);
  } else {
    // Only a file that was never written may be missing; a broken one is a failure.
    EXPECT_NE(save.Error().find("cannot open"), std::string::npos) << save.Error();
    seen.file = 0;
  }
  return seen;
}

TEST(KilledWriter, EveryValueIsWholeAndNoOlderThanTheLastFlush) {
  TempFolder temp;
  std::mt19937 random(20261223);
  Observed known;
  int64_t reportedTotal = 0;
  const int rounds = 150;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      Writer(temp.Path(), pipeFds[1]);
    }
    ::close(pipeFds[1]);
    // Half the rounds die at any moment after the start (also while opening the store), the
    // others some time after their first finished write.
    if (round % 2 == 1) {
      pollfd wait{pipeFds[0], POLLIN, 0};
      ::poll(&wait, 1, 5000);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself with " << WEXITSTATUS(status);
    int64_t reported = -1;
    int64_t value = 0;
    while (::read(pipeFds[0], &value, sizeof(value)) == sizeof(value)) reported = value;
    ::close(pipeFds[0]);

    // The child started at the counter it found plus one; it never got further than the end of
    // the burst after the last one it reported.
    int64_t base = reported >= 0 ? reported : known.counter;
    int64_t attempt = base + kBurst;
    Observed seen = ReadBack(temp.Path());
    EXPECT_GE(seen.counter, base);
    EXPECT_LE(seen.counter, attempt);
    EXPECT_EQ(seen.mirror, seen.counter) << "the pair was split";
    // The file of the last report, or one of the rounds after it.
    int64_t fileBefore = reported >= 0 ? reported : known.file;
    if (seen.file != fileBefore) {
      EXPECT_GT(seen.file, base);
      EXPECT_LE(seen.file, attempt);
    }
    if (reported >= 0) reportedTotal += 1;
    known = seen;
  }
  // The test only means something if the writers got going.
  EXPECT_GT(known.counter, rounds / 2);
  EXPECT_GT(reportedTotal, rounds / 4);
  std::printf("%d kills, counter reached %lld\n", rounds, static_cast<long long>(known.counter));
}

}  // namespace
