#include "app/autopilot_run.h"
#include "app/command_line.h"
#include "app/engine_setup.h"
#include "app/headless_runner.h"
#include "app/log_file.h"
#include "app/window_runner.h"
#include "autopilot/verify.h"
#include "engine/base/log.h"
#include "engine/base/profile.h"
#include "engine/data/scene_files.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>

namespace {
// A check of the option's text, run before CLI11 converts it.
CLI::Validator Check(std::function<std::string(const std::string&)> check) {
  return CLI::Validator([check](std::string& text) { return check(text); }, "");
}

int Run(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
  // Every reader of outside input keeps to a cap, so running out of memory is not expected; if it
  // happens anyway the run ends with a line that says so, never with an uncaught exception.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    app::command_line::PrintError("out of memory");
    return 1;
  }
}

namespace {

int Run(int argc, char** argv) {
  namespace cl = app::command_line;
  CLI::App cli{"Cargo Road"};
  app::RunOptions options;
  bool headless = false;
  std::string screen = "1080x1920";
  cli.add_flag("--headless", headless, "Run without a window at a fixed frame delta");
  cli.add_option("--scene", options.scene, "Scene to start")->capture_default_str();
  cli.add_option("--seconds", options.seconds, "Seconds of run time")
      ->check(Check([](const std::string& text) {
        return cl::CheckPositive(text, 1e12, "a number of seconds");
      }))
      ->capture_default_str();
  cli.add_option("--dt", options.dt, "Frame delta in seconds (at most 1/3 s, the frame cap)")
      ->check(Check([](const std::string& text) {
        return cl::CheckNumber(text, 1e-4, cl::kMaxFrameDelta, "a frame delta in seconds");
      }))
      ->capture_default_str();
  cli.add_option("--seed", options.seed, "Random seed")
      ->check(Check(cl::CheckSeed))
      ->capture_default_str();
  cli.add_option("--input", options.inputFile, "Scripted input (JSON list of events)");
  cli.add_option("--trace", options.traceFile, "Write a trace of the run (JSON lines)");
  cli.add_option("--data-dir", options.dataDir, "Folder for saved data")
      ->check(Check(cl::CheckPath));
  cli.add_option("--screen", screen, "Screen size WxH in pixels")->capture_default_str();
  std::string safeArea;
  cli.add_option("--safe-area", safeArea,
                 "Safe-area insets L,B,R,T in pixels, as a phone with a notch reports them");
  cli.add_option("--assets", options.assetsDir, "Assets folder")->check(Check(cl::CheckPath));
  std::string screenshot;
  double screenshotAt = 0.0;
  bool noVsync = false;
  cli.add_option("--screenshot", screenshot, "Write a PNG of the frame at --at seconds");
  cli.add_option("--at", screenshotAt, "Seconds into the run for --screenshot")
      ->check(Check([](const std::string& text) {
        return cl::CheckNumber(text, 0.0, 1e12, "a number of seconds");
      }))
      ->capture_default_str();
  cli.add_flag("--no-vsync", noVsync, "Pace the window by the target frame rate only");
  cli.add_option("--level", options.level, "Set both level counters to N before the scene loads")
      ->check(Check(cl::CheckLevel));
  std::string record;
  cli.add_option("--record", record, "Write the session's input to FILE (input format)");
  bool developer = false;
  cli.add_flag(
      "--dev", developer,
      "Developer profile in the window: the overlay, the debug keys, the log on the console");
  bool noSave = false;
  cli.add_flag("--no-save", noSave,
               "Keep saved data in memory only, for checks that need none (headless or --dev)");
  bool player = false;
  cli.add_flag("--player", player,
               "Player profile in a headless run: the summary alone on the console, the log in "
               "cargoroad.log of the data folder, no debug keys")
      ->excludes("--dev");
  autopilot::AutopilotOptions autopilotOptions;
  autopilot::AddAutopilotOptions(cli, autopilotOptions);
  CLI11_PARSE(cli, argc, argv);
  if (cli.count("--seconds") > 0) {
    std::string tooShort = cl::CheckRunLength(options.seconds, options.dt);
    if (!tooShort.empty()) {
      cl::PrintError(tooShort);
      return 2;
    }
  }
  // Headless runs are the developer's own; a window is the player's unless --dev says otherwise.
  // --player gives a headless run (the demo without a display) the player's console.
  engine::SetProfile((headless && !player) || developer ? engine::Profile::Developer
                                                        : engine::Profile::Player);
  // A player's run always saves.
  if (noSave && !engine::IsDeveloperProfile()) {
    cl::PrintError("--no-save is for headless runs and --dev only");
    return 2;
  }
  app::ChooseStores(noSave ? app::StoreChoice::Memory : app::StoreChoice::DataFolder);
  // A window opens portrait at phone size in screen units unless told otherwise.
  if (!headless && cli.count("--screen") == 0) screen = "540x960";

  auto size = app::ParseScreenSize(screen);
  if (!size) {
    cl::PrintError("--screen wants WxH in pixels, got '" + engine::Log::Escape(screen) + "'");
    return 2;
  }
  options.screenWidth = size->first;
  options.screenHeight = size->second;
  if (!safeArea.empty()) {
    auto insets = app::ParseSafeArea(safeArea);
    if (!insets) {
      cl::PrintError("--safe-area wants L,B,R,T in whole pixels (left, bottom, right, top), got '" +
                     engine::Log::Escape(safeArea) + "'");
      return 2;
    }
    options.safeArea = *insets;
  }
  if (options.dataDir.empty()) options.dataDir = app::DefaultDataDir();
  if (options.assetsDir.empty()) options.assetsDir = engine::data::FindAssetsDir(argv[0]);

  app::RegisterAllComponents();
  if (autopilotOptions.verify) {
    const autopilot::VerifySettings settings{options.assetsDir, options.dt, options.seed};
    return autopilot::RunVerify(autopilotOptions, settings, argv[0],
                                cli.count("--assets") > 0 ? options.assetsDir : std::string());
  }
  auto driven = app::AutopilotRun::Attach(options, autopilotOptions, record, !headless);
  if (!driven) {
    cl::PrintError(driven.Error());
    return 2;
  }
  std::shared_ptr<app::AutopilotRun> driver = driven.Value();
  if (!headless) {
    app::WindowOptions window;
    window.run = options;
    window.width = size->first;
    window.height = size->second;
    window.vsync = !noVsync;
    window.seconds = cli.count("--seconds") > 0 ? options.seconds : 0.0;
    window.screenshot = screenshot;
    window.screenshotAt = screenshotAt;
    window.recordFile = record;
    if (driver) window.drivenInput = [driver] { return driver->Recorded(); };
    const std::string dataDir = options.dataDir;
    const int level = options.level;
    window.installServices = [dataDir, level](engine::Engine& engine) {
      app::InstallServices(engine, app::ServiceOptions{.headless = false, .dataDir = dataDir});
      app::InstallInterface(engine);
      app::StartAtLevel(level);
    };
    window.shutdownServices = [] { app::ShutdownServices(); };
    window.onFocusLost = [] { app::PauseForFocusLoss(); };
    // The console stays quiet for a player; the log goes to the data folder instead.
    window.logFile = (std::filesystem::path(options.dataDir) / "cargoroad.log").string();
    int code = app::RunWindowed(window);
    return driver ? driver->Finish(code) : code;
  }
  if (!screenshot.empty()) {
    // Only a headless run with a screenshot renders; it runs at least until the shot is due.
    if (options.seconds < screenshotAt + options.dt) options.seconds = screenshotAt + options.dt;
    int width = options.screenWidth;
    int height = options.screenHeight;
    options.attachRenderer = [=](engine::Engine& engine) {
      return app::AttachOffscreenRenderer(engine, width, height, screenshot, screenshotAt);
    };
  }
  // One copy writes a data folder; a headless second one stops before it plays.
  if (!app::ClaimDataFolder(options.dataDir)) return app::kExitDataFolderInUse;
  // A player's headless run keeps its log lines in the data folder, as the window does.
  std::unique_ptr<app::LogFile> logFile;
  if (!engine::IsDeveloperProfile()) {
    logFile = std::make_unique<app::LogFile>(
        (std::filesystem::path(options.dataDir) / "cargoroad.log").string());
  }
  int code = app::RunHeadless(options);
  return driver ? driver->Finish(code) : code;
}

}  // namespace
