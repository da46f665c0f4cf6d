/*
 * Builds the parameters of the level start and finish events and passes events to the analytics
 * service. FinishParams extends StartParams, so a field added to the start event also appears in
 * the finish event. The ordered JSON type keeps fields in the order they are assigned here.
 */
#include "game/flow/level_reports.h"

#include "engine/platform/analytics.h"
#include "game/flow/api/prefs_wrapper.h"
#include "game/flow/r_scene_manager.h"

#include <cmath>
#include <limits>
#include <regex>

namespace game {

std::string LevelReports::LevelNumber(const std::string& sceneName) {
  static const std::regex digits("\\d+");
  std::smatch match;
  // Takes the first run of digits only and keeps it as text: "Level_07_2" gives "07". A name
  // without digits gives an empty string.
  if (std::regex_search(sceneName, match, digits)) return match.str();
  return std::string();
}

nlohmann::ordered_json LevelReports::StartParams(const std::string& sceneName, int levelIndex) {
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  params["level_number"] = LevelNumber(sceneName);
  params["level_name"] = sceneName;
  // This is the player's stored progress, read at the time of the call, and can differ from the
  // number in the scene name.
  params["level_count"] = PrefsWrapper::Level();
  params["level_diff"] = "Game Does not have difficulty";
  params["level_loop"] = "Game Does not looped";
  params["level_random"] = !RSceneManager::IsFixedLevel(levelIndex);
  params["level_type"] = "normal";
  params["game_mode"] = "Game Does not have modes";
  return params;
}

nlohmann::ordered_json LevelReports::FinishParams(const std::string& sceneName, int levelIndex,
                                                  const std::string& result, float spentTime) {
  nlohmann::ordered_json params = StartParams(sceneName, levelIndex);
  params["result"] = result;
  // Dropping the fraction; a play time beyond the 32-bit range (or not a number) is held at the
  // nearest end rather than left to undefined conversion.
  const double truncated = std::trunc(static_cast<double>(spentTime));
  int seconds = 0;
  // NaN needs its own test first: it compares false with both limits and would otherwise reach the
  // cast. An ordinary 59.9 is reported as 59.
  if (std::isnan(truncated)) {
    seconds = 0;
  } else if (truncated >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    seconds = std::numeric_limits<int32_t>::max();
  } else if (truncated <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    seconds = std::numeric_limits<int32_t>::min();
  } else {
    seconds = static_cast<int>(truncated);
  }
  params["time"] = seconds;
  params["progress"] = "No need controll of level progress in this game";
  params["continue"] = "there is no ads";
  return params;
}

void LevelReports::Send(const std::string& name, const nlohmann::ordered_json& params) {
  engine::Analytics::Shared().LogEvent(name, params);
  // The upload is requested after logging, and for each event separately, so the new event does
  // not wait for a later call.
  engine::Analytics::Shared().UploadEvents();
}

}  // namespace game
