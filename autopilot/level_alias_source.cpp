/*
 * Answers one slot name from scene text held in memory and passes other names to the wrapped scene
 * files, which it holds by reference, so they must outlive it.
 */
#include "autopilot/level_alias_source.h"

#include "engine/data/scene_files.h"

namespace autopilot {

LevelAliasSource::LevelAliasSource(engine::data::SceneFiles& base, std::string slot,
                                   std::string text, std::string label)
    : _base(base), _slot(std::move(slot)), _text(std::move(text)), _label(std::move(label)) {}

bool LevelAliasSource::HasScene(const std::string& name) const {
  return name == _slot || _base.HasScene(name);
}

std::optional<std::string> LevelAliasSource::Build(const std::string& name, engine::Scene& scene) {
  // The slot comes first, hiding any base scene of that name.
  if (name == _slot) return _base.BuildFromText(_label, _text, scene);
  return _base.Build(name, scene);
}

}  // namespace autopilot
