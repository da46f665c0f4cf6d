#pragma once

#include <cstddef>
#include <string>

namespace engine {

/// How the analytics client stores and sends events. The key is a secret: it is sent only as a
/// request header and never written to a log line or a file of the game.
struct AnalyticsSettings {
  /// The folder of the queue (analytics.sqlite3) and of the local file (analytics.jsonl).
  std::string dataDir;
  /// Where batches are posted: an https URL (plain http only to this machine). Empty: events go
  /// to analytics.jsonl instead.
  std::string endpoint;
  /// Sent as "Authorization: Bearer <key>" when not empty.
  std::string key;
  /// Starts the client opted out (the stored choice of SetOptOut also counts).
  bool optOut = false;
  /// Carried by every event.
  std::string appVersion = "0.1.0";
  /// Carried by every event.
  std::string platform = "linux";
  /// The most events in one request.
  size_t maxBatchEvents = 50;
  /// The most bytes of events in one request.
  size_t maxBatchBytes = 500 * 1024;
  /// The most events the queue keeps; beyond it the oldest go.
  size_t maxQueuedEvents = 10000;
  /// How long one request may take before it counts as no answer.
  double timeoutSeconds = 10.0;
  /// The first retry delay; each further failure doubles it, up to retryMaxSeconds.
  double retryBaseSeconds = 1.0;
  /// The longest delay between retries (a server's Retry-After may ask for more).
  double retryMaxSeconds = 300.0;
  /// Queued events are sent on their own after this long even without UploadEvents.
  double sendIntervalSeconds = 30.0;

  /// The settings of a normal run: endpoint and key from $CARGOROAD_ANALYTICS_URL and
  /// $CARGOROAD_ANALYTICS_KEY, else from analytics.json in dataDir ({"url", "key", "opt_out"}).
  static AnalyticsSettings FromEnvironment(const std::string& dataDir);
  /// Empty when endpoint may be used; otherwise why not (plain http to another machine, no
  /// host, another scheme).
  static std::string CheckEndpoint(const std::string& endpoint);
};

}  // namespace engine
