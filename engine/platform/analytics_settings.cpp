#include "engine/platform/analytics_settings.h"

#include "engine/base/log.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/loopback_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>

namespace engine {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

struct EndpointParts {
  std::string scheme;
  // Without brackets for an IPv6 literal.
  std::string host;
  bool ipv6 = false;
  std::string port;
  std::string path;
};

// Splits an endpoint into its parts, or says why it cannot be used. The parser is strict on
// purpose: the URL that is finally sent is rebuilt from these parts, so no reading of the text
// by another parser (libcurl's, a browser's) can reach a host other than the one checked here.
std::string Split(const std::string& text, EndpointParts& parts) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f || c == '\\') return "it is not a valid URL";
  }
  size_t schemeEnd = text.find("://");
  if (schemeEnd == std::string::npos || schemeEnd == 0) return "it is not a valid URL";
  parts.scheme = Lower(text.substr(0, schemeEnd));
  for (char c : parts.scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return "it is not a valid URL";
    }
  }
  size_t authorityBegin = schemeEnd + 3;
  size_t authorityEnd = text.find_first_of("/?#", authorityBegin);
  if (authorityEnd == std::string::npos) authorityEnd = text.size();
  std::string authority = text.substr(authorityBegin, authorityEnd - authorityBegin);
  std::string rest = text.substr(authorityEnd);
  if (authority.find('@') != std::string::npos) return "it carries a user name or password";
  if (rest.find_first_of("?#") != std::string::npos) return "it has a query or a fragment";
  parts.path = rest;
  std::string portText;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) return "it is not a valid URL";
    parts.host = Lower(authority.substr(1, close - 1));
    parts.ipv6 = true;
    in6_addr address{};
    if (inet_pton(AF_INET6, parts.host.c_str(), &address) != 1) {
      return "it is not a valid URL";
    }
    std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return "it is not a valid URL";
      portText = after.substr(1);
      if (portText.empty()) return "it is not a valid URL";
    }
  } else {
    size_t colon = authority.find(':');
    parts.host = Lower(authority.substr(0, colon));
    if (colon != std::string::npos) {
      portText = authority.substr(colon + 1);
      if (portText.empty()) return "it is not a valid URL";
    }
    for (char c : parts.host) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') {
        return "it is not a valid URL";
      }
    }
  }
  if (parts.host.empty()) return "it names no host";
  if (!portText.empty()) {
    if (portText.size() > 5) return "it is not a valid URL";
    for (char c : portText) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return "it is not a valid URL";
    }
    long port = std::strtol(portText.c_str(), nullptr, 10);
    if (port < 1 || port > 65535) return "it is not a valid URL";
    parts.port = std::to_string(port);
  }
  if (parts.scheme == "http") {
    // Events and the key would cross the network in the clear; only a collector on this
    // machine (tests, local tools) may be spoken to without TLS.
    std::string host = parts.ipv6 ? "[" + parts.host + "]" : parts.host;
    if (!IsLoopbackHost(host)) {
      return "plain http is only allowed to this machine";
    }
  } else if (parts.scheme != "https") {
    return "only https URLs are allowed";
  }
  return std::string();
}

}  // namespace

std::string AnalyticsSettings::CheckEndpoint(const std::string& endpoint) {
  EndpointParts parts;
  return Split(endpoint, parts);
}

std::string AnalyticsSettings::BatchUrl(const std::string& endpoint) {
  EndpointParts parts;
  if (!Split(endpoint, parts).empty()) return std::string();
  std::string path = parts.path;
  while (!path.empty() && path.back() == '/') path.pop_back();
  const std::string batch = "/batch";
  if (path.size() < batch.size() || path.compare(path.size() - batch.size(), batch.size(), batch)) {
    path += batch;
  }
  std::string url = parts.scheme + "://" + (parts.ipv6 ? "[" + parts.host + "]" : parts.host);
  if (!parts.port.empty()) url += ":" + parts.port;
  return url + path + "/";
}

AnalyticsSettings AnalyticsSettings::FromDataFolder(const std::string& dataDir) {
  AnalyticsSettings settings;
  settings.dataDir = dataDir;
  std::string path = dataDir + "/analytics.json";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return settings;
  // Read with a cap: the file is outside input, and a huge one (or a device) must not take the
  // memory of every report that follows.
  Result<AtomicFile::Bytes> read = AtomicFile::Read(path, kMaxFileBytes);
  if (!read) {
    Log::Error("[analytics] " + read.Error() + "; ignoring it");
    return settings;
  }
  nlohmann::json parsed =
      nlohmann::json::parse(read.Value().begin(), read.Value().end(), nullptr, false);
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
  return settings;
}
}  // namespace engine
