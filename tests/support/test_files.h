#pragma once

// Files the tests read: the assets folder, whole files and the game's executable; and folders
// of their own to write in.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace testing_support {

/// The assets folder: CARGOROAD_ASSETS (CTest sets it), else "assets".
inline std::string AssetsDir() {
  const char* dir = std::getenv("CARGOROAD_ASSETS");
  return dir != nullptr ? dir : "assets";
}

/// The bytes of a file, or empty text when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

/// The game's executable: it sits at the top of the build tree, above the running test's folder.
inline std::optional<std::filesystem::path> FindGame() {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path here = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  for (fs::path dir = here.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    fs::path candidate = dir / "cargoroad";
    if (fs::is_regular_file(candidate) && access(candidate.c_str(), X_OK) == 0) return candidate;
    if (dir == dir.root_path()) break;
  }
  return std::nullopt;
}

/// A fresh folder under the system's temporary folder (prefix-XXXXXX), removed with everything
/// in it when this goes.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "cargoroad") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
    _path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return _path; }

 private:
  std::filesystem::path _path;
};

}  // namespace testing_support
