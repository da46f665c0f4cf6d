/*
 * Layers the analytics settings and judges whether an endpoint may be used. FromEnvironment starts
 * from the struct's defaults, lays analytics.json over them and then the two environment
 * variables, so a later source wins for each value it supplies. CheckEndpoint is a separate call
 * that FromEnvironment does not make; it takes the URL apart with libcurl and returns the reason
 * for a refusal as text.
 */
#include "engine/platform/analytics_settings.h"

#include "engine/core/log.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace engine {
namespace {

// An unset and an empty variable both give an empty string, so an empty variable does not override
// the file.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool IsLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "[::1]" || host == "::1" || host.rfind("127.", 0) == 0;
}

}  // namespace

std::string AnalyticsSettings::CheckEndpoint(const std::string& endpoint) {
  CURLU* url = curl_url();
  if (url == nullptr) return "out of memory";
  std::string problem;
  if (curl_url_set(url, CURLUPART_URL, endpoint.c_str(), 0) != CURLUE_OK) {
    problem = "it is not a valid URL";
  } else {
    char* scheme = nullptr;
    char* host = nullptr;
    curl_url_get(url, CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(url, CURLUPART_HOST, &host, 0);
    std::string schemeText = scheme == nullptr ? "" : scheme;
    std::string hostText = host == nullptr ? "" : host;
    // The texts were copied above, so curl's own strings can go; curl_free does nothing on null.
    curl_free(scheme);
    curl_free(host);
    if (hostText.empty()) {
      problem = "it names no host";
    } else if (schemeText == "http") {
      // Events and the key would cross the network in the clear; only a collector on this
      // machine (tests, local tools) may be spoken to without TLS.
      if (!IsLoopbackHost(hostText)) problem = "plain http is only allowed to this machine";
    } else if (schemeText != "https") {
      problem = "only https URLs are allowed";
    }
  }
  curl_url_cleanup(url);
  return problem;
}

AnalyticsSettings AnalyticsSettings::FromEnvironment(const std::string& dataDir) {
  AnalyticsSettings settings;
  settings.dataDir = dataDir;
  std::string path = dataDir + "/analytics.json";
  std::ifstream file(path);
  if (file) {
    std::stringstream text;
    text << file.rdbuf();
    // The false turns exceptions off: broken JSON comes back as a discarded value, tested next.
    nlohmann::json parsed = nlohmann::json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
      Log::Error("[analytics] '" + path + "' is not a JSON object; ignoring it");
    } else {
      // get would throw on another type, so a mistyped value is skipped and the default stays.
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
  std::string url = Env("CARGOROAD_ANALYTICS_URL");
  if (!url.empty()) settings.endpoint = url;
  std::string key = Env("CARGOROAD_ANALYTICS_KEY");
  if (!key.empty()) settings.key = key;
  return settings;
}

}  // namespace engine
