/*
 * Turns the autopilot options into two callbacks on the run and a set of files at its end. Attach
 * checks the options and reads the level's text before an engine exists; beforeLoad then swaps the
 * scene source, and afterFrame steps the autopilot and decides whether the run goes on. Finish
 * comes after the run and turns what was gathered into output. The callbacks hold a plain pointer
 * to the object, so the caller must keep the returned shared pointer until the run is over.
 */
#include "app/autopilot_run.h"

#include "autopilot/level_map.h"
#include "autopilot/verify.h"

#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/data/json_file.h"
#include "engine/data/scene_files.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace app {

namespace fs = std::filesystem;
using R = engine::Result<std::shared_ptr<AutopilotRun>>;

namespace {

// The file of a level scene: in the level folder (its scenes/ or itself), else the assets'.
std::optional<fs::path> LevelFile(const std::string& name, const std::string& levelDir,
                                  const std::string& assetsDir) {
  std::vector<fs::path> places;
  if (!levelDir.empty()) {
    places.push_back(fs::path(levelDir) / "scenes" / (name + ".json"));
    places.push_back(fs::path(levelDir) / (name + ".json"));
  }
  places.push_back(fs::path(assetsDir) / "scenes" / (name + ".json"));
  for (const fs::path& place : places) {
    // With an error code the check does not throw, so a place that cannot be examined counts as
    // absent and the next one is tried.
    std::error_code error;
    if (fs::is_regular_file(place, error)) return place;
  }
  return std::nullopt;
}

}  // namespace

R AutopilotRun::Attach(RunOptions& run, const autopilot::AutopilotOptions& options,
                       const std::string& recordFile, bool window) {
  // A record file, a level folder or endWithLevel alone does not count as a wish for this object.
  const bool wanted = options.autopilot || !options.map.empty() || !options.levelScene.empty() ||
                      !options.resultFile.empty();
  // The null pointer is a success and leaves run untouched; callers must tell it from a Failure.
  if (!wanted) return std::shared_ptr<AutopilotRun>();
  auto self = std::make_shared<AutopilotRun>();
  self->_options = options;
  self->_recordFile = recordFile;
  self->_window = window;
  self->_autopilot = std::make_unique<autopilot::Autopilot>(options.autopilot);
  // The recorder is stored in an object that self owns, so capturing the shared pointer would form
  // a cycle and nothing would be freed.
  AutopilotRun* recorder = self.get();
  self->_autopilot->SetRecorder([recorder](double t, const engine::InputEvent& event) {
    recorder->_recorded.push_back(
        {t, ToReplayScreen(event, engine::Screen::Width(), engine::Screen::Height())});
  });
  if (!options.levelScene.empty()) {
    // The name becomes part of a file path in LevelFile, so it is checked before any path is built
    // from it.
    if (!engine::data::SceneFiles::IsPlainName(options.levelScene)) {
      return R::Failure("--level-scene wants a scene name, got '" + options.levelScene + "'");
    }
    auto file = LevelFile(options.levelScene, options.levelDir, run.assetsDir);
    if (!file) {
      return R::Failure("no level scene '" + options.levelScene + "' in " +
                        (options.levelDir.empty() ? run.assetsDir : options.levelDir));
    }
    auto text = engine::data::ReadTextFile(file->string());
    if (!text) return R::Failure(text.Error());
    self->_levelText = text.Value();
    self->_levelLabel = file->string();
    if (!options.levelDir.empty()) {
      std::error_code error;
      fs::path templates = fs::path(options.levelDir) / "templates";
      // Without a templates folder the member stays empty, and beforeLoad skips the loading of
      // templates.
      if (fs::is_directory(templates, error)) self->_templatesDir = templates.string();
    }
    // With a level scene, a level outside 1 to 9 becomes 1: both 0 and 12 do. The change is made
    // in run itself, so the level counter and the alias name built below agree on the number.
    if (run.level < 1 || run.level > 9) run.level = 1;
    self->_autopilot->SetSceneName(options.levelScene);
  }
  AutopilotRun* raw = self.get();
  const int level = run.level;
  run.beforeLoad = [raw, level](engine::Engine& engine, engine::data::SceneFiles& scenes) {
    // No level text means no level scene was asked for, so the run keeps the scene source it
    // already has.
    if (raw->_levelText.empty()) return;
    if (!raw->_templatesDir.empty()) {
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(raw->_templatesDir, error)) {
        if (entry.path().extension() != ".json") continue;
        auto text = engine::data::ReadTextFile(entry.path().string());
        // The file's stem is the template's name, so Truck.json is added as "Truck"; a file that
        // cannot be read is passed over.
        if (text) scenes.AddTemplateText(entry.path().stem().string(), text.Value());
      }
    }
    raw->_alias = std::make_unique<autopilot::LevelAliasSource>(
        scenes, "Level" + std::to_string(level), raw->_levelText, raw->_levelLabel);
    // The engine gets a plain pointer, and _alias keeps the source alive behind it.
    engine.SetSceneSource(raw->_alias.get());
  };
  run.afterFrame = [raw]() {
    raw->_autopilot->AfterFrame();
    // True lets the run continue, so without endWithLevel only the run's own limits stop it.
    if (!raw->_options.endWithLevel || !raw->_autopilot->LevelEnded()) return true;
    const double now = engine::Time::UnscaledTimeSinceStart();
    // A negative value means the end has not been seen yet. Only the first frame after the end
    // sets it: an end seen at 12.00 s stops the run at the first frame whose clock reads 12.25 s
    // or more.
    if (raw->_endedAt < 0.0) raw->_endedAt = now;
    // A moment more, so that what follows the end (the reports) still happens.
    return now - raw->_endedAt < 0.25;
  };
  return self;
}

int AutopilotRun::Finish(int exitCode) {
  // A failed output sets this to 1 and the later ones are still tried, so one bad path does not
  // cost the other files.
  int code = exitCode;
  // In a window the session's recorder writes the file, with these events in it.
  if (!_window && _options.autopilot && !_recordFile.empty()) {
    std::ofstream out(_recordFile, std::ios::binary | std::ios::trunc);
    out << WriteInputScript(_recorded);
    // Buffered text may only fail to reach the file here, and a stream that never opened is still
    // in its failed state, so this one test covers both.
    if (!out.flush()) {
      std::fprintf(stderr, "error: cannot write the recorded input to %s\n", _recordFile.c_str());
      code = 1;
    }
  }
  const autopilot::AutopilotReport& report = _autopilot->Report();
  if (!_options.map.empty()) {
    autopilot::LevelMap map(_autopilot->Scan(), report.path, report.lossPoint);
    if (!map.WritePng(_options.map)) {
      std::fprintf(stderr, "error: cannot write the map %s\n", _options.map.c_str());
      code = 1;
    } else {
      std::printf("%s\n", map.Describe(_options.map).c_str());
    }
  }
  if (!_options.resultFile.empty()) {
    std::ofstream out(_options.resultFile, std::ios::binary | std::ios::trunc);
    out << autopilot::ReportRowJson(report) << "\n";
    if (!out.flush()) {
      std::fprintf(stderr, "error: cannot write %s\n", _options.resultFile.c_str());
      code = 1;
    }
  }
  if (_options.autopilot) {
    std::printf("Autopilot on scene '%s': %s", report.scene.c_str(),
                report.won ? "won" : (report.lost ? "lost" : "not ended"));
    if (report.won) std::printf(" in %.2f s", report.time);
    std::printf(".\n");
  }
  return code;
}

}  // namespace app
