#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace game {

/// The parameters of the level reports sent to the analytics client: "level_start" when a level
/// scene is chosen, "level_finish" when a level ends.
class LevelReports {
 public:
  /// The first run of decimal digits in sceneName ("Level12" gives "12"), or the empty text.
  static std::string LevelNumber(const std::string& sceneName);
  /// The eight entries every report carries, in order, for the scene sceneName at level index
  /// levelIndex; "level_count" is the stored level now.
  static nlohmann::ordered_json StartParams(const std::string& sceneName, int levelIndex);
  /// StartParams followed by "result", "time" (spentTime truncated toward zero), "progress" and
  /// "continue".
  static nlohmann::ordered_json FinishParams(const std::string& sceneName, int levelIndex,
                                             const std::string& result, float spentTime);
  /// Reports name with params to the shared analytics client and asks it to send now.
  static void Send(const std::string& name, const nlohmann::ordered_json& params);
};

}  // namespace game
