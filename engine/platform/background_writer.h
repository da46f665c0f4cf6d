#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

/// Runs durable writes (a data file replaced, a preferences transaction) on a thread of its own,
/// one after another in the order they were given, so that the game thread never waits for the
/// disk. A job given with the key of a job still waiting replaces that job in its place in the
/// queue: only the newest content of a file matters. Where the build has no threads (the web)
/// every job runs at once, inside Submit. Submit and the flushes are for one thread, the game's.
class BackgroundWriter {
 public:
  /// How long the end of a run waits for the disk to confirm the stores' last writes: the
  /// preferences' writer and the data file's (this class's shared one) are waited for together,
  /// within the one bound. A healthy disk takes them in milliseconds; a phone that ends an app
  /// a few seconds after it went to the background must not find it still waiting. Past it the
  /// writes are left to their threads, which the end of the process stops as a kill would:
  /// every file keeps the last content it committed.
  static constexpr int kExitWaitMilliseconds = 1500;

  /// A writer with no thread yet; the thread starts with the first job.
  BackgroundWriter() = default;
  /// Runs every job still waiting, then stops the thread: nothing given is lost on a normal quit.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  /// The writer shared by the platform's stores. It is never destroyed, since its thread may
  /// still be inside a write the disk has not finished when the process ends; the end of the
  /// process waits for it at most kExitWaitMilliseconds, unless FlushBeforeExit gave up already.
  static BackgroundWriter& Shared();

  /// Queues job under key (an empty key never replaces anything). The job runs on the writer's
  /// thread and must not touch the log or game state: it reports through what it captured.
  void Submit(const std::string& key, std::function<void()> job);
  /// Returns once every job given before the call has run.
  void Flush();
  /// Flush, waiting at most timeout; false when jobs given before the call still wait or run.
  bool FlushWithin(std::chrono::milliseconds timeout);
  /// Flush, waiting at most until deadline, at the end of a run. False when jobs still wait or
  /// run; unfinished (when given) then gets their keys, and the end of the process does not
  /// wait for them again.
  bool FlushBeforeExit(std::chrono::steady_clock::time_point deadline,
                       std::vector<std::string>* unfinished = nullptr);
  /// True when no job waits or runs.
  bool Idle() const;
  /// True once FlushBeforeExit gave up: the end of the process does not wait again.
  bool LeftToProcessEnd() const;
  /// The keys FlushBeforeExit left, quoted for a log line ("'a', 'b'"); fallback when none.
  static std::string Quoted(const std::vector<std::string>& keys, const std::string& fallback);

 private:
  struct Job {
    std::string key;
    std::function<void()> run;
  };
  void Loop();

  mutable std::mutex _mutex;
  std::condition_variable _wake;
  std::condition_variable _done;
  std::deque<Job> _jobs;
  // The key of the job that runs now, empty between jobs.
  std::string _running;
  // Jobs handed to Submit and jobs finished; Flush waits for the second to reach the first. A
  // replaced job counts as finished.
  uint64_t _submitted = 0;
  uint64_t _finished = 0;
  bool _stop = false;
  // Set once an end of run stopped waiting: the end of the process does not wait again.
  bool _leftToProcessEnd = false;
  std::thread _thread;
};

}  // namespace engine
