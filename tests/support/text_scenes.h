#pragma once

// Scenes given as JSON text in a test, built by the real scene-file loader over the real assets
// folder, so that committed templates are the ones used.

#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/data/scene_files.h"
#include "support/test_files.h"

#include <map>
#include <optional>
#include <string>

namespace testing_support {

/// A scene source whose scenes are texts by name; templates come from the assets folder.
class TextScenes : public engine::SceneSource {
 public:
  explicit TextScenes(const std::string& assets = AssetsDir()) : files(assets) {}
  bool HasScene(const std::string& name) const override { return texts.count(name) > 0; }
  std::optional<std::string> Build(const std::string& name, engine::Scene& scene) override {
    return files.BuildFromText(name + ".json", texts.at(name), scene);
  }
  std::map<std::string, std::string> texts;
  engine::data::SceneFiles files;
};

}  // namespace testing_support
