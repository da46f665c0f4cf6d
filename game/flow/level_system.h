#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"

#include <memory>
#include <string>
#include <vector>

namespace game {

/// The level selector: from the tenth level on, names the level scene to load. Groups cover
/// ranges of level indices (level number - 1) and list level scenes with weights; a group walks
/// its list in order or draws from it by weight, where a level just drawn is not drawn again soon.
class LevelSystem : public engine::Component {
 public:
  /// One level scene of a group and its weight in the draw.
  struct LevelItem {
    /// Name of the level scene, as the scene files know it.
    std::string level;
    /// Weight in the draw, 0 or more.
    float probability = 0.0f;
    /// Scene fields: "level", "probability".
    static void DeclareFields(engine::data::FieldBuilder<LevelItem>& f);
  };

  /// A range of level indices and its levels. Copies share one level list, and so its weights.
  struct GroupItem {
    /// Never read by the game.
    bool isFoldout = false;
    /// Lowest level index covered, included.
    int lowerRange = 0;
    /// Highest level index covered, included.
    int upperRange = 0;
    /// True: weighted draw; false: pick by position.
    bool randomSelection = false;
    /// The level list, shared by every copy of this group.
    std::shared_ptr<std::vector<LevelItem>> levels = std::make_shared<std::vector<LevelItem>>();
    /// Scene fields: "isFoldout", "lowerRange", "upperRange", "randomSelection", "levels".
    static void DeclareFields(engine::data::FieldBuilder<GroupItem>& f);
  };

  /// The scene to use when no group or entry answers for a level index.
  static constexpr const char* kFallbackScene = "Level1";

  /// Scene fields: "groups".
  static void DeclareFields(engine::data::FieldBuilder<LevelSystem>& f);

  /// The scene name for the current level: the selection for PrefsWrapper::Level() - 1.
  std::string GetRandomLevel();
  /// Copies each group into LevelData::groupsSaved; the copies share their level lists.
  void SaveLevelData();

  /// Sets every weight to 1.
  void Start() override;
  /// Saves the groups into LevelData.
  void OnDestroy() override;

  /// The groups, in priority order.
  std::vector<GroupItem> groups;

 private:
  std::string GetLevel(int currentLevel);
  int GetGroupIndex(int currentLevel) const;
  void SetLevelsProbability();
  std::string Draw(int currentLevel, int groupIndex, GroupItem& group);
};

/// What the selector leaves behind when it goes away. Nothing reads it back.
class LevelData {
 public:
  /// Copies of the last selector's groups; empty until a selector went away.
  static inline std::vector<LevelSystem::GroupItem> groupsSaved;
};

}  // namespace game
