#pragma once

// A disk that stops answering, for the program that links stalled_flush.cpp: that file gives the
// program its own fsync and fdatasync, which every flush of the process goes through (SQLite's,
// the data file's), and which wait at a gate while it is shut. Link it into a test program of
// its own: every other program keeps the system's calls.

#include <chrono>

namespace app_test {

class StalledFlush {
 public:
  /// Shuts the gate: every flush from now on waits.
  static void Stall();
  /// Opens the gate: the flushes that wait go on.
  static void Release();
  /// Waits until some flush waits at the gate; false when none came within timeout.
  static bool WaitForAStalledFlush(std::chrono::milliseconds timeout);
};

}  // namespace app_test
