// The browser's analytics settings (the checks of the endpoint are the desktop's own, in
// engine/platform/analytics_settings.cpp). The endpoint comes from analytics.json in the data
// folder, or from the page (window.cargoroadAnalytics = {url, key}), since a page has no
// environment.
#include "engine/core/log.h"
#include "engine/platform/analytics_settings.h"

#include <emscripten/emscripten.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace engine {
namespace {

// clang-format off
EM_JS(char*, cargoroad_page_analytics, (), {
  var settings = (typeof window !== "undefined" && window.cargoroadAnalytics) || {};
  var out = JSON.stringify({url: String(settings.url || ""), key: String(settings.key || "")});
  var size = lengthBytesUTF8(out) + 1;
  var memory = _malloc(size);
  stringToUTF8(out, memory, size);
  return memory;
});
// clang-format on

std::string Take(char* text) {
  std::string out = text == nullptr ? "" : text;
  std::free(text);
  return out;
}

}  // namespace

AnalyticsSettings AnalyticsSettings::FromEnvironment(const std::string& dataDir) {
  AnalyticsSettings settings;
  settings.dataDir = dataDir;
  settings.platform = "web";
  std::string path = dataDir + "/analytics.json";
  std::ifstream file(path);
  if (file) {
    std::stringstream text;
    text << file.rdbuf();
    nlohmann::json parsed = nlohmann::json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
      Log::Error("[analytics] '" + path + "' is not a JSON object; ignoring it");
    } else {
      if (parsed.contains("url") && parsed["url"].is_string()) {
        settings.endpoint = parsed["url"].get<std::string>();
      }
      if (parsed.contains("key") && parsed["key"].is_string()) {
        settings.key = parsed["key"].get<std::string>();
      }
      if (parsed.contains("opt_out") && parsed["opt_out"].is_boolean()) {
        settings.optOut = parsed["opt_out"].get<bool>();
      }
    }
  }
  nlohmann::json page = nlohmann::json::parse(Take(cargoroad_page_analytics()), nullptr, false);
  if (page.is_object()) {
    if (!page.value("url", "").empty()) settings.endpoint = page.value("url", "");
    if (!page.value("key", "").empty()) settings.key = page.value("key", "");
  }
  return settings;
}

}  // namespace engine
