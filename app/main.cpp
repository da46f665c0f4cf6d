#include "app/demo_components.h"
#include "app/headless_runner.h"
#include "engine/data/scene_files.h"

#include <CLI/CLI.hpp>

#include <cstdio>

int main(int argc, char** argv) {
  CLI::App cli{"Cargo Road"};
  app::RunOptions options;
  bool headless = false;
  std::string screen = "1080x1920";
  cli.add_flag("--headless", headless, "Run without a window at a fixed frame delta");
  cli.add_option("--scene", options.scene, "Scene to start")->capture_default_str();
  cli.add_option("--seconds", options.seconds, "Seconds of run time")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  cli.add_option("--dt", options.dt, "Frame delta in seconds")
      ->check(CLI::Range(1e-4, 1.0))
      ->capture_default_str();
  cli.add_option("--seed", options.seed, "Random seed")->capture_default_str();
  cli.add_option("--input", options.inputFile, "Scripted input (JSON list of events)");
  cli.add_option("--trace", options.traceFile, "Write a trace of the run (JSON lines)");
  cli.add_option("--data-dir", options.dataDir, "Folder for saved data");
  cli.add_option("--screen", screen, "Screen size WxH in pixels")->capture_default_str();
  cli.add_option("--assets", options.assetsDir, "Assets folder");
  CLI11_PARSE(cli, argc, argv);

  auto size = app::ParseScreenSize(screen);
  if (!size) {
    std::fprintf(stderr, "error: --screen wants WxH in pixels, got '%s'\n", screen.c_str());
    return 2;
  }
  options.screenWidth = size->first;
  options.screenHeight = size->second;
  if (options.dataDir.empty()) options.dataDir = app::DefaultDataDir();
  if (options.assetsDir.empty()) options.assetsDir = engine::data::FindAssetsDir(argv[0]);

  app::RegisterDemoComponents();
  if (!headless) {
    std::fprintf(stderr, "This build has no window yet; running headless.\n");
  }
  return app::RunHeadless(options);
}
