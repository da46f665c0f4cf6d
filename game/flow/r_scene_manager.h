#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/data/field_builder_fwd.h"
#include "game/flow/api/scene_flow_api.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace game {

class LevelSystem;

/// Decides which level scene to load and drives the loading beside the main scene: at start-up,
/// after a win (the next level) and after a loss (the same level again). Levels 1 to 9 have fixed
/// scenes; from level 10 on the level selector names the scene.
class RSceneManager : public engine::Component, public ISceneFlow {
 public:
  /// The fixed levels; the name of a value is its scene's name.
  enum class Scenes : int32_t {
    Level1 = 0,
    Level2 = 1,
    Level3 = 2,
    Level4 = 3,
    Level5 = 4,
    Level6 = 5,
    Level7 = 6,
    Level8 = 7,
    Level9 = 8,
  };

  /// The scene loaded instead of a requested name that no scene file has.
  static constexpr const char* kFallbackScene = "Level1";

  /// Scene fields: "_DEBUG", "_LOAD_LEVEL", "_debugLevel", "_randomLevelSelector".
  static void DeclareFields(engine::data::FieldBuilder<RSceneManager>& f);

  /// The registered scene flow, or nullptr once its scene object is gone.
  static RSceneManager* Instance();

  /// Name of the level scene loaded last (empty before the first load).
  const std::string& LoadedLevel() const override { return _loadedLevel; }
  /// Name of the level scene chosen by the latest run of the loading routine.
  const std::string& NextSceneName() const { return _nextSceneName; }
  /// Level index (level number - 1) at the latest run of the loading routine.
  int LevelEnumIndex() const { return _levelEnumIndex; }

  /// The level-loading routine; start it on this component. Its first step runs at once.
  engine::Routine LoadAppropriateScene();
  /// Starts LoadAppropriateScene on this component.
  void StartLoadAppropriateScene() override;
  /// Asks for the additive load of sceneName, then remembers it as the loaded level.
  void Load(const std::string& sceneName);
  /// Asks for the additive load of sceneName, unloads the previous level, remembers the new one.
  void LoadNextUnloadPrevious(const std::string& sceneName);
  /// Starts unloading sceneName when a scene of that name is loaded; otherwise nothing.
  void UnLoad(const std::string& sceneName);
  /// The restart after a loss: unloads the level and starts the loading routine for it again.
  void ReloadGame() override;
  /// Loads the active scene again by name, replacing every loaded scene.
  void ReloadMainScene();
  /// Moves the root object obj into the scene of the loaded level, when that scene is loaded.
  void MoveObjectToCurrentScene(engine::SceneObject& obj);

  /// True when the level index is one of the fixed levels.
  static bool IsFixedLevel(int levelIndex) { return levelIndex >= 0 && levelIndex <= 8; }

  /// Debug counters, registration, and the start-up load when "_LOAD_LEVEL" is set.
  void Awake() override;

 private:
  engine::Routine SetSceneActive(std::string scene);
  engine::Routine SendLevelInfoToAnalytics();
  /// The name to request: sceneName itself when a scene file has it, else the fallback level
  /// with one error line.
  std::string Resolve(const std::string& sceneName) const;
  void RequestAdditive(const std::string& sceneName);

  bool _debug = false;
  bool _loadLevel = true;
  int _debugLevel = 1;
  engine::Ref<LevelSystem> _randomLevelSelector;
  bool _hasPrevious = false;
  std::string _previousSceneName;
  std::string _loadedLevel;
  bool _reloading = false;
  std::string _nextSceneName;
  int _levelEnumIndex = 0;
  bool _lastRequestAccepted = false;
};

}  // namespace game

namespace engine::data {

/// Scene names of the fixed levels.
template <>
struct EnumNames<game::RSceneManager::Scenes> {
  static constexpr bool defined = true;
  static const std::array<std::string_view, 9>& Names() {
    static const std::array<std::string_view, 9> names = {
        "Level1", "Level2", "Level3", "Level4", "Level5", "Level6", "Level7", "Level8", "Level9"};
    return names;
  }
};

}  // namespace engine::data
