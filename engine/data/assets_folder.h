#pragma once

#include <string>

namespace engine::data {

/// Finds the assets folder (the one that holds project.json), so that the working folder never
/// matters. In order: $CARGOROAD_ASSETS when set; then, beside the running executable (its real
/// path, whatever argv[0] says), "assets" (the build tree), "../assets", and "../share/cargoroad"
/// (an installed layout, bin/ beside share/); then "assets" in the working folder as a last
/// resort. executablePath (argv[0]) is used only where the system cannot name the executable.
/// A caller's own --assets option wins over all of this: it never calls here.
std::string FindAssetsDir(const std::string& executablePath);

/// The path of the running executable: /proc/self/exe where there is one, else fallback made
/// absolute; empty when neither gives one.
std::string ExecutablePath(const std::string& fallback);

}  // namespace engine::data
