// Fuzz target: opening the preferences store on a file of outside bytes (a damaged or hostile
// prefs.sqlite3). Opening, reading and writing must never crash: the store either uses the file,
// moves it aside and starts clean, or keeps values in memory.

#include "engine/base/log.h"
#include "engine/platform/preferences.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path& Folder() {
  static const fs::path folder = [] {
    std::error_code ec;
    // Memory-backed where there is one: the store syncs every write, and a disk would make
    // each input take milliseconds.
    fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path(ec);
    fs::path made = base / ("cargoroad-fuzz-prefs-" + std::to_string(::getpid()));
    fs::create_directories(made, ec);
    return made;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    engine::Log::SetConsoleOutput(false);
    return true;
  }();
  (void)quiet;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(Folder(), ec)) fs::remove_all(entry.path(), ec);
  fs::path file = Folder() / engine::Preferences::kFileName;
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  {
    engine::Preferences prefs(file.string());
    prefs.GetInt("Level", 1);
    prefs.HasKey("MaxLevelReached");
    prefs.SetInt("Level", 7);
    prefs.DeleteKey("Sound");
  }
  // A second open reads whatever the first one left.
  engine::Preferences again(file.string());
  again.GetInt("Level", 1);
  return 0;
}
