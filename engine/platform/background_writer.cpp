#include "engine/platform/background_writer.h"

#include <utility>

// A web build without pthreads has no second thread to give the disk to.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define CARGOROAD_WRITER_INLINE 1
#else
#define CARGOROAD_WRITER_INLINE 0
#endif

namespace engine {

BackgroundWriter::~BackgroundWriter() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _stop = true;
  }
  _wake.notify_all();
  if (_thread.joinable()) _thread.join();
}

BackgroundWriter& BackgroundWriter::Shared() {
  static BackgroundWriter shared;
  return shared;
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
    lock.unlock();
    job.run();
    lock.lock();
    ++_finished;
    _done.notify_all();
  }
}

}  // namespace engine
