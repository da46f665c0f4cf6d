// The browser's analytics settings (the checks of the endpoint are the desktop's own, in
// engine/platform/analytics_settings.cpp). The endpoint comes from analytics.json in the data
// folder, or from the page (window.cargoroadAnalytics = {url, key}), since a page has no
// environment.
#include "engine/platform/analytics_settings.h"

#include <emscripten/emscripten.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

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
  AnalyticsSettings settings = FromDataFolder(dataDir);
  settings.platform = "web";
  nlohmann::json page = nlohmann::json::parse(Take(cargoroad_page_analytics()), nullptr, false);
  if (page.is_object()) {
    if (!page.value("url", "").empty()) settings.endpoint = page.value("url", "");
    if (!page.value("key", "").empty()) settings.key = page.value("key", "");
  }
  return settings;
}

}  // namespace engine
