/*
 * Copies log lines to a file through a listener. The folder is claimed before opening, because the
 * outcome decides which file is written.
 */
#include "app/log_file.h"

#include "engine/base/log.h"
#include "engine/platform/data_folder_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace app {

LogFile::LogFile(const std::string& path) : _path(path) {
  std::error_code ignored;
  const std::filesystem::path file(path);
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  std::filesystem::create_directories(folder, ignored);
  if (engine::DataFolderLock::ClaimForProcess(folder.string()) ==
      engine::DataFolderLock::Outcome::InUse) {
    _path = (folder / kSecondCopyName).string();
  }
  struct stat info {};
  // lstat looks at the link itself where stat would follow it; unlinking leaves its target
  // untouched.
  if (::lstat(_path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) ::unlink(_path.c_str());
  _out.open(_path, std::ios::binary | std::ios::trunc);
  if (!_out.is_open()) return;
  _listener = engine::Log::AddListener([this](engine::Log::Level level, const std::string& text) {
    if (_full) return;
    std::string line = level == engine::Log::Level::Error ? "error: " + text : text;
    line += '\n';
    // The closing notice is not counted, so the file can end slightly above the limit.
    if (_written + line.size() > kMaxBytes) {
      _full = true;
      _out << "(the log file is full; later lines are left out)\n";
      _out.flush();
      return;
    }
    _written += line.size();
    _out << line;
    _out.flush();
  });
}

LogFile::~LogFile() {
  // The listener captures this, so it must go before the members do; 0 means opening failed and
  // none was added.
  if (_listener != 0) engine::Log::RemoveListener(_listener);
}

}  // namespace app
