/*
 * Finds the assets folder by trying places in a fixed order, most of them worked out from the
 * executable's own path. Filesystem queries report into an error_code, so a failed one counts as a
 * miss and the search moves on.
 */
#include "engine/data/assets_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace engine::data {

namespace fs = std::filesystem;

std::string ExecutablePath(const std::string& fallback) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !self.empty()) return self.string();
  if (fallback.empty()) return "";
  fs::path given = fs::weakly_canonical(fs::path(fallback), ec);
  return ec ? "" : given.string();
}

std::string FindAssetsDir(const std::string& executablePath) {
  if (const char* env = std::getenv("CARGOROAD_ASSETS")) {
    // An empty variable counts as unset; any other value is returned without looking for
    // project.json.
    if (*env) return env;
  }
  std::error_code ec;
  const std::string exe = ExecutablePath(executablePath);
  if (!exe.empty()) {
    const fs::path bin = fs::path(exe).parent_path();
    // For /opt/x/bin/game these are /opt/x/bin/assets, /opt/x/assets and /opt/x/share/cargoroad.
    for (const fs::path& dir : {bin / "assets", bin.parent_path() / "assets",
                                bin.parent_path() / "share" / "cargoroad"}) {
      if (fs::is_regular_file(dir / "project.json", ec)) return dir.lexically_normal().string();
    }
  }
  const fs::path here = fs::current_path(ec) / "assets";
  if (!ec && fs::is_regular_file(here / "project.json", ec)) return here.string();
  return "assets";
}

}  // namespace engine::data
