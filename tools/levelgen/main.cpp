// The level generator: writes the level scenes of assets/scenes from the compact descriptions in
// tools/levels, checks that the written files are current, and drives a level along its route to
// record a replay. See docs/levels.md.

#include "autopilot/level_map.h"
#include "level_builder.h"
#include "level_picture.h"
#include "route_driver.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads in binary so that the check compares the exact bytes on disk. A file that cannot be opened
// gives an empty string, which Load then reports as invalid JSON.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

/// The descriptions of a folder, by file name order.
std::vector<fs::path> Descriptions(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception, and main reports that no descriptions were found.
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting keeps the messages in the same order on each machine.
  std::sort(files.begin(), files.end());
  return files;
}

// Throws on bad input, so callers wrap it in a try block and add the file name to the message.
levelgen::BuiltLevel Load(const fs::path& file) {
  // The last argument turns off the parser's exceptions: a syntax error gives a discarded value,
  // which becomes the short message below.
  nlohmann::json description = nlohmann::json::parse(ReadAll(file), nullptr, false);
  if (description.is_discarded()) throw std::runtime_error("not valid JSON");
  return levelgen::BuildLevel(description);
}

// Both write and check use this text, so the one-space indent and the final newline are part of
// the file format. Changing either makes the existing scene files stale until write runs again.
std::string SceneText(const levelgen::BuiltLevel& level) { return level.scene.dump(1) + "\n"; }

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Cargo Road level generator"};
  // Exactly one subcommand must be given. The code after the map and write/check branches relies
  // on this: what reaches it can only be drive.
  cli.require_subcommand(1);
  std::string levels = "tools/levels";
  std::string scenes = "assets/scenes";

  CLI::App* write = cli.add_subcommand("write", "Write every described level's scene file");
  CLI::App* check =
      cli.add_subcommand("check", "Fail when a scene file differs from its description");
  // Both subcommands bind the same two variables, which is fine because only one of them can run.
  for (CLI::App* sub : {write, check}) {
    sub->add_option("--levels", levels, "Folder of level descriptions")->capture_default_str();
    sub->add_option("--scenes", scenes, "Folder of scene files")->capture_default_str();
  }

  CLI::App* drive =
      cli.add_subcommand("drive", "Drive a level along its route and record the input");
  std::string description;
  std::string assets = "assets";
  std::string out;
  std::string dataDir;
  int level = 1;
  double seconds = 60.0;
  double swerve = 0.0;
  drive->add_option("description", description, "The level's description file")->required();
  drive->add_option("--level", level, "Level number the main scene starts at")->required();
  drive->add_option("--assets", assets, "Assets folder")->capture_default_str();
  drive->add_option("--out", out, "Write the recorded input here (replay format)");
  drive->add_option("--data-dir", dataDir, "Data folder for the run (a fresh one by default)");
  drive->add_option("--seconds", seconds, "Game seconds to run")->capture_default_str();
  drive->add_option("--swerve-at", swerve,
                    "Steer hard right off the road from this time (a losing replay)");
  CLI::App* map = cli.add_subcommand("map", "Draw a level's top view as an SVG or PNG picture");
  std::string mapDescription;
  std::string svg;
  std::string png;
  float scale = 4.0f;
  map->add_option("description", mapDescription, "The level's description file")->required();
  map->add_option("--svg", svg, "Write the picture as SVG here");
  map->add_option("--png", png, "Write the picture as PNG here");
  map->add_option("--scale", scale, "Pixels per unit")->capture_default_str();
  CLI11_PARSE(cli, argc, argv);

  if (*map) {
    if (svg.empty() && png.empty()) {
      std::fprintf(stderr, "error: map wants --svg FILE or --png FILE\n");
      return 2;
    }
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(scale > 0.0f)) {
      std::fprintf(stderr, "error: --scale must be above 0\n");
      return 2;
    }
    try {
      const autopilot::LevelMap picture(levelgen::LevelPicture(Load(mapDescription)), scale);
      if (!svg.empty()) {
        std::ofstream file(svg, std::ios::binary);
        file << picture.Svg();
        // Flushing here brings a failed open or write to light while it can still be reported; the
        // destructor would drop the error silently.
        if (!file.flush()) throw std::runtime_error("cannot write " + svg);
      }
      if (!png.empty() && !picture.WritePng(png)) throw std::runtime_error("cannot write " + png);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "error: %s: %s\n", mapDescription.c_str(), error.what());
      return 1;
    }
    return 0;
  }

  if (*write || *check) {
    int stale = 0;
    int count = 0;
    for (const fs::path& file : Descriptions(levels)) {
      levelgen::BuiltLevel built;
      try {
        built = Load(file);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "error: %s: %s\n", file.string().c_str(), error.what());
        return 1;
      }
      // The scene's file name comes from the built name. If a.json were named "b", it would write
      // b.json and could overwrite the scene of another description.
      if (built.name != file.stem().string()) {
        std::fprintf(stderr, "error: %s: its name is '%s'; a description is named after its file\n",
                     file.string().c_str(), built.name.c_str());
        return 1;
      }
      ++count;
      const fs::path target = fs::path(scenes) / (built.name + ".json");
      const std::string text = SceneText(built);
      if (*check) {
        // A missing scene counts as stale, and so does a difference in whitespace alone. The loop
        // goes on after a stale file, so one check lists them all, while a description that fails
        // to load ends the run at once.
        if (!fs::exists(target) || ReadAll(target) != text) {
          std::fprintf(stderr, "stale: %s does not match %s; run tools/levelgen write\n",
                       target.string().c_str(), file.string().c_str());
          ++stale;
        }
      } else {
        std::ofstream(target, std::ios::binary) << text;
      }
    }
    // An empty or mistyped folder must not pass as a successful check of nothing.
    if (count == 0) {
      std::fprintf(stderr, "error: no level descriptions in %s\n", levels.c_str());
      return 1;
    }
    std::printf("%d level descriptions, %d stale scene files\n", count, stale);
    // Write never raises the stale count, so it returns 0 here; check returns 1 when at least one
    // scene differs.
    return stale == 0 ? 0 : 1;
  }

  levelgen::BuiltLevel built;
  try {
    built = Load(description);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s: %s\n", description.c_str(), error.what());
    return 1;
  }
  levelgen::DriveOptions options;
  options.assetsDir = assets;
  options.level = level;
  options.route = built.route;
  options.seconds = seconds;
  options.swerveAt = swerve;
  // Stays empty when the user names a data folder, so the cleanup below removes only a folder
  // chosen here. The process id keeps drives running at the same time apart.
  fs::path temp;
  if (dataDir.empty()) {
    temp = fs::temp_directory_path() / ("levelgen-" + std::to_string(::getpid()));
    dataDir = temp.string();
  }
  options.dataDir = dataDir;
  levelgen::DriveResult result;
  try {
    result = levelgen::DriveRoute(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    return 1;
  }
  // The run is over by now and its result is held in memory, so the data folder is no longer
  // needed. A failed removal is ignored because it does not affect the recording.
  if (!temp.empty()) {
    std::error_code ignored;
    fs::remove_all(temp, ignored);
  }
  std::printf("%s: scene %s, end '%s' at %.2f s, %zu input events, %d diamonds left\n",
              built.name.c_str(), result.sceneName.c_str(), result.end.c_str(), result.endTime,
              result.events.size(), result.diamondsLeft);
  if (!out.empty()) {
    // One event a line: a replay stays short and reads as a list of touches.
    std::ofstream file(out, std::ios::binary);
    file << "[\n";
    for (size_t i = 0; i < result.events.size(); ++i) {
      // The comma follows each event but the last, as JSON allows no trailing one. Without events
      // the file is still a valid empty array.
      file << " " << result.events[i].dump() << (i + 1 < result.events.size() ? ",\n" : "\n");
    }
    file << "]\n";
  }
  // A lost level also counts as success, since a losing replay can be what was asked for. Only a
  // run that ends with the level undecided returns 1, and its recording is still written.
  return result.end.empty() ? 1 : 0;
}
