#include "engine/platform/background_writer.h"

#include <cstdio>
#include <utility>

// A web build without pthreads has no second thread to give the disk to.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define CARGOROAD_WRITER_INLINE 1
#else
#define CARGOROAD_WRITER_INLINE 0
#endif

namespace engine {
namespace {

// The end of the process for the shared writer: what it still holds gets the exit's bound, not
// a wait without end for a disk that may never answer. Runs among the static destructors, when
// the log may be gone already: a write left unconfirmed is told on the standard error stream.
struct SharedWriterAtExit {
  BackgroundWriter* writer = nullptr;
  ~SharedWriterAtExit() {
    // The end of the run gave up on the disk and said so already.
    if (writer->LeftToProcessEnd()) return;
    std::vector<std::string> unfinished;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(BackgroundWriter::kExitWaitMilliseconds);
    if (!writer->FlushBeforeExit(deadline, &unfinished)) {
      std::fprintf(stderr,
                   "[storage] the process ends before the disk confirmed %s; each file keeps its "
                   "last whole content\n",
                   BackgroundWriter::Quoted(unfinished, "the last writes").c_str());
    }
  }
};

}  // namespace

BackgroundWriter::~BackgroundWriter() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _stop = true;
  }
  _wake.notify_all();
  if (_thread.joinable()) _thread.join();
}

BackgroundWriter& BackgroundWriter::Shared() {
  // Made once and never destroyed: a destructor at the end of the process would join a thread
  // that may be stuck in a flush. Reachable from here to the end, so it is no leak either.
  static BackgroundWriter* shared = new BackgroundWriter();
  static SharedWriterAtExit atExit{shared};
  return *shared;
}

void BackgroundWriter::Submit(const std::string& key, std::function<void()> job) {
  if (CARGOROAD_WRITER_INLINE) {
    job();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(_mutex);
    ++_submitted;
    bool replaced = false;
    if (!key.empty()) {
      for (Job& waiting : _jobs) {
        if (waiting.key == key) {
          waiting.run = std::move(job);
          ++_finished;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) _jobs.push_back(Job{key, std::move(job)});
    if (!_thread.joinable()) _thread = std::thread([this] { Loop(); });
  }
  _wake.notify_one();
}

void BackgroundWriter::Flush() {
  std::unique_lock<std::mutex> lock(_mutex);
  uint64_t target = _submitted;
  _done.wait(lock, [&] { return _finished >= target; });
}

bool BackgroundWriter::FlushWithin(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(_mutex);
  uint64_t target = _submitted;
  return _done.wait_for(lock, timeout, [&] { return _finished >= target; });
}

bool BackgroundWriter::FlushBeforeExit(std::chrono::steady_clock::time_point deadline,
                                       std::vector<std::string>* unfinished) {
  std::unique_lock<std::mutex> lock(_mutex);
  uint64_t target = _submitted;
  // An end of run that gave up already found the writer stuck: a second end does not wait.
  if (_leftToProcessEnd) deadline = std::chrono::steady_clock::now();
  if (_done.wait_until(lock, deadline, [&] { return _finished >= target; })) return true;
  _leftToProcessEnd = true;
  if (unfinished != nullptr) {
    unfinished->clear();
    if (!_running.empty()) unfinished->push_back(_running);
    for (const Job& job : _jobs) {
      if (!job.key.empty()) unfinished->push_back(job.key);
    }
  }
  return false;
}

std::string BackgroundWriter::Quoted(const std::vector<std::string>& keys,
                                     const std::string& fallback) {
  std::string text;
  for (const std::string& key : keys) text += (text.empty() ? "'" : ", '") + key + "'";
  return text.empty() ? fallback : text;
}

bool BackgroundWriter::LeftToProcessEnd() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _leftToProcessEnd;
}

bool BackgroundWriter::Idle() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _finished >= _submitted;
}

void BackgroundWriter::Loop() {
  std::unique_lock<std::mutex> lock(_mutex);
  for (;;) {
    _wake.wait(lock, [&] { return _stop || !_jobs.empty(); });
    // At a stop the jobs still waiting run first, so that a normal quit keeps everything.
    if (_jobs.empty()) break;
    Job job = std::move(_jobs.front());
    _jobs.pop_front();
    _running = job.key;
    lock.unlock();
    job.run();
    // The job's captures go before it counts as finished: a flush that returns leaves nothing of
    // the job alive on this thread.
    job.run = nullptr;
    lock.lock();
    _running.clear();
    ++_finished;
    _done.notify_all();
  }
}

}  // namespace engine
