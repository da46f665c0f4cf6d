#include "app/log_file.h"

#include "engine/core/log.h"

#include <filesystem>
#include <system_error>

namespace app {

LogFile::LogFile(const std::string& path) {
  std::error_code ignored;
  const std::filesystem::path file(path);
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
  _out.open(path, std::ios::binary | std::ios::trunc);
  if (!_out.is_open()) return;
  _listener = engine::Log::AddListener([this](engine::Log::Level level, const std::string& text) {
    if (_full) return;
    std::string line = level == engine::Log::Level::Error ? "error: " + text : text;
    line += '\n';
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
  if (_listener != 0) engine::Log::RemoveListener(_listener);
}

}  // namespace app
