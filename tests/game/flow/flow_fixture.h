#pragma once

// A small headless world for the game flow's tests: a fresh data folder (preferences and the
// analytics queue in real SQLite), a real engine with scenes given as JSON text and built by the
// real scene-file loader, and captures of log lines and trace events.

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/trace.h"
#include "engine/data/scene_files.h"
#include "engine/platform/analytics.h"
#include "engine/platform/analytics_settings.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "game/flow/api/prefs_wrapper.h"
#include "game/flow/flow_components.h"
#include "game/flow/game_monitor.h"
#include "game/ui/show_fps.h"
#include "support/engine_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace flow_test {

/// Scenes given as JSON text, built by the real scene-file loader.
class TextScenes : public engine::SceneSource {
 public:
  bool HasScene(const std::string& name) const override { return texts.count(name) > 0; }
  std::optional<std::string> Build(const std::string& name, engine::Scene& scene) override {
    return files.BuildFromText(name + ".json", texts.at(name), scene);
  }
  /// A level scene with one root object named "<name>Root".
  void AddLevel(const std::string& name) {
    texts[name] = R"({"objects": [{"name": ")" + name + R"(Root"}]})";
  }
  std::map<std::string, std::string> texts;
  engine::data::SceneFiles files{"assets"};
};

/// A fresh data folder, analytics client, engine and captures for every test.
class FlowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cargoroad_flow_XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    _dir = made;
    engine::DataFolder::SetOverride(_dir);
    engine::Preferences::ResetShared();
    engine::AnalyticsSettings settings;
    settings.dataDir = _dir;
    engine::Analytics::SetShared(std::make_unique<engine::Analytics>(settings));
    game::ShowFPS::ClearCustomValues();
    game::RegisterFlowComponents();
    engine = std::make_unique<testing_support::EngineHarness>();
    engine->SetSceneSource(&scenes);
  }

  void TearDown() override {
    engine.reset();
    engine::Analytics::ResetShared();
    engine::Preferences::ResetShared();
    engine::DataFolder::SetOverride("");
    std::error_code ignored;
    std::filesystem::remove_all(_dir, ignored);
  }

  /// Sets both stored counters, the ceiling first.
  static void SetCounters(int level, int maxLevel) {
    game::PrefsWrapper::SetMaxLevelReached(maxLevel);
    game::PrefsWrapper::SetLevel(level);
  }

  /// One frame of 1/60 s.
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine->Frame(1.0 / 60.0);
  }

  /// Loads the main scene alone and runs frames until the level scene is in; its monitor.
  game::GameMonitor& StartMain() {
    EXPECT_TRUE(engine::SceneManager::LoadScene("Main"));
    Step(2);
    game::GameMonitor* monitor = game::GameMonitor::Instance();
    EXPECT_NE(monitor, nullptr);
    return *monitor;
  }

  /// Names of the loaded scenes, in load order.
  static std::vector<std::string> LoadedSceneNames() {
    std::vector<std::string> names;
    for (engine::Scene* scene : engine::SceneManager::LoadedScenes()) {
      names.push_back(scene->Name());
    }
    return names;
  }

  /// The "analytics" trace events of one event name.
  std::vector<engine::Trace::Fields> AnalyticsEvents(const std::string& name) const {
    std::vector<engine::Trace::Fields> out;
    for (const engine::Trace::Fields& event : trace.OfKind("analytics")) {
      if (event.value("name", std::string()) == name) out.push_back(event);
    }
    return out;
  }

  TextScenes scenes;
  engine::LogCapture log;
  engine::TraceCapture trace;
  std::unique_ptr<testing_support::EngineHarness> engine;

 private:
  std::string _dir;
};

}  // namespace flow_test
