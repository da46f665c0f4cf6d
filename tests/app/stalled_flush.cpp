#include "stalled_flush.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace {

struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool stalled = false;
  int waiting = 0;
};

// Never destroyed: a writer thread may still wait here when the program ends.
Gate& TheGate() {
  static Gate* gate = new Gate();
  return *gate;
}

void Pass() {
  Gate& gate = TheGate();
  std::unique_lock<std::mutex> lock(gate.mutex);
  ++gate.waiting;
  gate.changed.notify_all();
  gate.changed.wait(lock, [&] { return !gate.stalled; });
  --gate.waiting;
}

}  // namespace

// The program's own flushes: the shared libraries it links (SQLite) take these instead of the C
// library's, since the program defines them.
extern "C" int fsync(int fd) {
  Pass();
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
  Pass();
  return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

namespace app_test {

void StalledFlush::Stall() {
  std::lock_guard<std::mutex> lock(TheGate().mutex);
  TheGate().stalled = true;
}

void StalledFlush::Release() {
  {
    std::lock_guard<std::mutex> lock(TheGate().mutex);
    TheGate().stalled = false;
  }
  TheGate().changed.notify_all();
}

bool StalledFlush::WaitForAStalledFlush(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(TheGate().mutex);
  return TheGate().changed.wait_for(lock, timeout, [] { return TheGate().waiting > 0; });
}

}  // namespace app_test
