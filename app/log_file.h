#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace app {

/// Writes every log line to a file while it lives, errors marked "error: " as on the console.
/// The file is started afresh at each run and stops growing at kMaxBytes, with a last line that
/// says so, so that a long session cannot fill the disk. Each line is flushed, so a crash keeps
/// what came before it.
class LogFile {
 public:
  /// Stop writing past this size.
  static constexpr uint64_t kMaxBytes = 8u << 20;

  /// Opens (truncates) path, making its folder if needed, and starts listening to the log.
  explicit LogFile(const std::string& path);
  /// Stops listening and closes the file.
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  /// Whether the file could be opened.
  bool IsOpen() const { return _out.is_open(); }

 private:
  std::ofstream _out;
  uint64_t _written = 0;
  bool _full = false;
  int _listener = 0;
};

}  // namespace app
