#pragma once

#include "engine/core/scene_manager.h"

#include <string>

namespace engine::data {
class SceneFiles;
}

namespace autopilot {

/// The assets folder's scenes, with one level scene name standing for another scene's file: the
/// main scene's level flow asks for "Level1" and gets the level under test, wherever its file
/// lies. Everything else comes from the assets folder unchanged.
class LevelAliasSource : public engine::SceneSource {
 public:
  /// slot is the name the flow asks for; text is the scene file's JSON, label its name in errors.
  LevelAliasSource(engine::data::SceneFiles& base, std::string slot, std::string text,
                   std::string label);
  /// True for the slot and for every scene of the assets folder.
  bool HasScene(const std::string& name) const override;
  /// Builds the aliased text for the slot, any other name from the assets folder.
  std::optional<std::string> Build(const std::string& name, engine::Scene& scene) override;

 private:
  engine::data::SceneFiles& _base;
  std::string _slot;
  std::string _text;
  std::string _label;
};

}  // namespace autopilot
