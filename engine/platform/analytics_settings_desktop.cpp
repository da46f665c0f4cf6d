// The desktop's analytics settings: the environment wins over the data folder's analytics.json
// (the browser's come from the page, web/analytics_settings_web.cpp).
#include "engine/platform/analytics_settings.h"

#include <cstdlib>

namespace engine {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

AnalyticsSettings AnalyticsSettings::FromEnvironment(const std::string& dataDir) {
  AnalyticsSettings settings = FromDataFolder(dataDir);
  std::string url = Env("CARGOROAD_ANALYTICS_URL");
  if (!url.empty()) settings.endpoint = url;
  std::string key = Env("CARGOROAD_ANALYTICS_KEY");
  if (!key.empty()) settings.key = key;
  return settings;
}

}  // namespace engine
