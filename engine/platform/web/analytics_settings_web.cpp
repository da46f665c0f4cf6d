// The browser's analytics settings: the same rules as the desktop, with the browser's URL parser
// in place of libcurl's. The endpoint comes from analytics.json in the data folder, or from the
// page (window.cargoroadAnalytics = {url, key}), since a page has no environment.
#include "engine/core/log.h"
#include "engine/platform/analytics_settings.h"

#include <emscripten/emscripten.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace engine {
namespace {

bool IsLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "[::1]" || host == "::1" || host.rfind("127.", 0) == 0;
}

// "scheme host" of url, or "" when the browser cannot parse it.
// clang-format off
EM_JS(char*, cargoroad_parse_url, (const char* text), {
  var out = "";
  try {
    var url = new URL(UTF8ToString(text));
    out = url.protocol.slice(0, -1) + " " + url.hostname;
  } catch (e) {
    out = "";
  }
  var size = lengthBytesUTF8(out) + 1;
  var memory = _malloc(size);
  stringToUTF8(out, memory, size);
  return memory;
});
// clang-format on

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

std::string AnalyticsSettings::CheckEndpoint(const std::string& endpoint) {
  std::string parsed = Take(cargoroad_parse_url(endpoint.c_str()));
  if (parsed.empty()) return "it is not a valid URL";
  const size_t space = parsed.find(' ');
  const std::string scheme = parsed.substr(0, space);
  const std::string host = space == std::string::npos ? "" : parsed.substr(space + 1);
  if (host.empty()) return "it names no host";
  if (scheme == "http") {
    // Events and the key would cross the network in the clear; only a collector on this
    // machine (tests, local tools) may be spoken to without TLS.
    if (!IsLoopbackHost(host)) return "plain http is only allowed to this machine";
    return "";
  }
  if (scheme != "https") return "only https URLs are allowed";
  return "";
}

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
