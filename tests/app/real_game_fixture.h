#pragma once

// The game's own scenes on a real engine with every service the game installs, headless, in a
// data folder of the test's own: for tests of what the real scenes show and do.

#include "app/engine_setup.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/data/project.h"
#include "engine/data/scene_files.h"
#include "support/engine_harness.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace app_test {

class RealGameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    app::RegisterAllComponents();
    auto project = engine::data::Project::LoadFile(testing_support::AssetsDir() + "/project.json");
    ASSERT_TRUE(project) << project.Error();
    engine::data::Project::SetCurrent(project.Value());
  }
  void TearDown() override { Stop(); }

  /// A fresh engine of the given screen on the same data folder, as the next run would be.
  void Start(int width = 1080, int height = 1920, engine::Vec4 safeArea = engine::Vec4{0.0f}) {
    Stop();
    engine::EngineSettings settings;
    settings.screenWidth = width;
    settings.screenHeight = height;
    settings.safeArea = safeArea;
    settings.fixedDeltaTime = engine::data::Project::Current().fixedTimestep;
    engine = std::make_unique<testing_support::EngineHarness>(settings);
    files = std::make_unique<engine::data::SceneFiles>(testing_support::AssetsDir());
    engine->SetSceneSource(files.get());
    app::InstallServices(engine->Get(),
                         app::ServiceOptions{.headless = true, .dataDir = dir.string()});
    app::InstallInterface(engine->Get());
  }
  void Stop() {
    if (!engine) return;
    engine.reset();
    files.reset();
    app::ShutdownServices();
  }
  /// Loads scene alone and lets half a second pass.
  void Load(const std::string& scene) {
    ASSERT_TRUE(engine::SceneManager::LoadScene(scene, engine::LoadSceneMode::Single));
    engine->RunFor(0.5, 1.0 / 60.0);
  }
  /// The object at "Root/child/grandchild", or nullptr.
  engine::SceneObject* At(const std::string& path) const {
    const size_t slash = path.find('/');
    engine::SceneObject* root = engine->Find(path.substr(0, slash));
    if (root == nullptr || slash == std::string::npos) return root;
    engine::Transform* found = root->GetTransform().Find(path.substr(slash + 1));
    return found != nullptr ? &found->GetSceneObject() : nullptr;
  }

  testing_support::TempDir temp{"cargoroad-game"};
  std::filesystem::path dir = temp.Path();
  std::unique_ptr<testing_support::EngineHarness> engine;
  std::unique_ptr<engine::data::SceneFiles> files;
};

}  // namespace app_test
