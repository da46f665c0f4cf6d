#pragma once

#include <cstddef>
#include <string>

namespace engine {

/// How the analytics client stores and sends events. The key is PostHog's project key: public by
/// design, yet it is sent only inside the request body and never written to a log line, the
/// trace or a file of the game.
struct AnalyticsSettings {
  /// The most analytics.json may hold: a few lines of settings; a larger file is refused unread.
  static constexpr size_t kMaxFileBytes = size_t{1} << 20;

  /// The folder of the queue (analytics.sqlite3), the install id (install_id) and the local file
  /// (analytics.jsonl).
  std::string dataDir;
  /// The analytics host that batches are posted to, at its path "/batch/": an https URL (plain
  /// http only to this machine), with an optional path prefix. Empty: events go to
  /// analytics.jsonl instead.
  std::string endpoint;
  /// The project key, sent as "api_key" in every request body.
  std::string key;
  /// Starts the client opted out (the stored choice of SetOptOut also counts).
  bool optOut = false;
  /// Carried by every event as "$app_version".
  std::string appVersion = "0.1.0";
  /// Carried by every event as "$os".
  std::string platform = "linux";
  /// The most events in one request.
  size_t maxBatchEvents = 50;
  /// The most bytes of one request body.
  size_t maxBatchBytes = 500 * 1024;
  /// The most events the queue keeps; beyond it the oldest go.
  size_t maxQueuedEvents = 10000;
  /// The size at which analytics.jsonl is moved to analytics.jsonl.1 (replacing it) and started
  /// again, so that the two files together stay near twice this; 0 lets it grow.
  size_t maxLocalFileBytes = 4u << 20;
  /// How long one request may take before it counts as no answer.
  double timeoutSeconds = 10.0;
  /// The first retry delay; each further failure doubles it, up to retryMaxSeconds.
  double retryBaseSeconds = 1.0;
  /// The longest delay between retries (a server's Retry-After may ask for more).
  double retryMaxSeconds = 300.0;
  /// Queued events are sent on their own after this long even without UploadEvents.
  double sendIntervalSeconds = 30.0;

  /// The settings of a normal run: host and key from $CARGOROAD_ANALYTICS_URL and
  /// $CARGOROAD_ANALYTICS_KEY, else from analytics.json in dataDir ({"url", "key", "opt_out"}).
  static AnalyticsSettings FromEnvironment(const std::string& dataDir);
  /// The settings that analytics.json in dataDir gives ({"url", "key", "opt_out"}); defaults
  /// where it is missing, and an error line for a file that is not a JSON object.
  static AnalyticsSettings FromDataFolder(const std::string& dataDir);
  /// Empty when endpoint may be used; otherwise why not (plain http to another machine, no
  /// host, another scheme, a user name, a query, characters a URL may not hold).
  static std::string CheckEndpoint(const std::string& endpoint);
  /// The URL that batches go to: the checked endpoint rebuilt from its parts with "/batch/" after
  /// its path (kept when the path already ends in "/batch"); empty when CheckEndpoint refuses it.
  static std::string BatchUrl(const std::string& endpoint);
};

}  // namespace engine
