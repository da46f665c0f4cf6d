#pragma once

// Files the tests read: the assets folder and whole files.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

}  // namespace testing_support
