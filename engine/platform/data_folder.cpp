/*
 * Picks the data folder from the override or the environment and creates it on demand. File builds
 * on Path, which runs Resolve and then Ensure; a failure at either step is passed up as a Result.
 * The override and the memory-only flag are process-wide state.
 */
#include "engine/platform/data_folder.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace engine {
namespace {

std::string& OverridePath() {
  static std::string path;
  return path;
}

// Path and File do not consult this flag, so a store has to check MemoryOnly itself before it
// touches the disk.
std::atomic<bool>& MemoryOnlyFlag() {
  static std::atomic<bool> memoryOnly{false};
  return memoryOnly;
}

// Unset and empty variables both come back as an empty string, which Resolve skips.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

void DataFolder::SetMemoryOnly(bool memoryOnly) { MemoryOnlyFlag() = memoryOnly; }

bool DataFolder::MemoryOnly() { return MemoryOnlyFlag(); }

void DataFolder::SetOverride(const std::string& path) { OverridePath() = path; }

Result<std::string> DataFolder::Resolve() {
  // The command line is the most specific request, then the environment.
  if (!OverridePath().empty()) return OverridePath();
  // Taken as it stands, with no "/cargoroad" added, unlike the two fallbacks below.
  std::string fromEnv = Env("CARGOROAD_DATA_DIR");
  if (!fromEnv.empty()) return fromEnv;
  std::string xdg = Env("XDG_DATA_HOME");
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (!xdg.empty() && xdg.front() == '/') return xdg + "/cargoroad";
  // With XDG_DATA_HOME=data and HOME=/home/u, the relative value is skipped and the result is
  // /home/u/.local/share/cargoroad.
  std::string home = Env("HOME");
  if (!home.empty()) return home + "/.local/share/cargoroad";
  return Result<std::string>::Failure(
      "no data folder: none of --data-dir, CARGOROAD_DATA_DIR, XDG_DATA_HOME or HOME "
      "is set");
}

Result<bool> DataFolder::Ensure(const std::string& folder) {
  std::error_code error;
  // Returns false for a folder that already exists, so the error code decides, not the return
  // value.
  std::filesystem::create_directories(folder, error);
  if (error) {
    return Result<bool>::Failure("cannot create the data folder '" + folder +
                                 "': " + error.message());
  }
  if (!std::filesystem::is_directory(folder, error)) {
    return Result<bool>::Failure("the data folder '" + folder + "' exists but is not a folder");
  }
  return true;
}

Result<std::string> DataFolder::Path() {
  Result<std::string> folder = Resolve();
  if (!folder) return folder;
  Result<bool> made = Ensure(folder.Value());
  if (!made) return Result<std::string>::Failure(made.Error());
  return folder;
}

Result<std::string> DataFolder::File(const std::string& name) {
  Result<std::string> folder = Path();
  if (!folder) return folder;
  return folder.Value() + "/" + name;
}

}  // namespace engine
