#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace app {

/// Writes every log line to a file while it lives, errors marked "error: " as on the console.
/// The file is started afresh at each run and stops growing at kMaxBytes, with a last line that
/// says so, so that a long session cannot fill the disk. Each line is flushed, so a crash keeps
/// what came before it. The file belongs to the copy of the game that holds its folder
/// (DataFolderLock): a second copy on the same folder writes kSecondCopyName beside it instead,
/// leaving the first one's log alone. A link in the file's place is removed, never written
/// through.
class LogFile {
 public:
  /// Stop writing past this size.
  static constexpr uint64_t kMaxBytes = 8u << 20;
  /// The file a second copy of the game on the same folder writes.
  static constexpr const char* kSecondCopyName = "cargoroad.second-copy.log";

  /// Opens (truncates) path, making its folder if needed, and starts listening to the log.
  explicit LogFile(const std::string& path);
  /// Stops listening and closes the file.
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  /// Whether the file could be opened.
  bool IsOpen() const { return _out.is_open(); }
  /// The file written (the path given, or the second copy's file beside it).
  const std::string& Path() const { return _path; }

 private:
  std::string _path;
  std::ofstream _out;
  uint64_t _written = 0;
  bool _full = false;
  int _listener = 0;
};

}  // namespace app
