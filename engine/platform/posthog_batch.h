#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// PostHog's batch capture format, the wire format of the analytics client, kept apart from any
/// transport so that every sender (libcurl, a browser's fetch) posts the same bytes.
///
/// A request is a POST to <host>/batch/ of {"api_key": key, "batch": [event, ...]}. An event is
/// {"event", "distinct_id", "properties", "timestamp", "uuid"}: the properties are the report's
/// parameters in their order, followed by "$session_id", "$app_version", "$os" and "$lib"; the
/// timestamp is the UTC time of the report in ISO 8601 with milliseconds; the uuid is the insert
/// id, the same on every resend, so that the service keeps one copy. Each line of the local
/// analytics.jsonl is one such event.
class PostHogBatch {
 public:
  /// What every event of one run carries beside its own parameters.
  struct Context {
    /// The random install id.
    std::string distinctId;
    /// The random id of this run.
    std::string sessionId;
    /// The game's version.
    std::string appVersion;
    /// The platform's name ("linux", "web").
    std::string platform;
  };

  /// The value of "$lib" in every event.
  static constexpr const char* kLibrary = "cargoroad";

  /// One event, as it is queued, sent and written to analytics.jsonl.
  static nlohmann::ordered_json Event(const std::string& name, const nlohmann::ordered_json& params,
                                      const Context& context, int64_t utcMilliseconds,
                                      const std::string& uuid);
  /// utcMilliseconds since 1970 as "2026-05-01T12:00:00.250Z".
  static std::string Timestamp(int64_t utcMilliseconds);
  /// The request body for events, each the compact JSON text of an Event.
  static std::string Body(const std::string& apiKey, const std::vector<std::string>& events);
  /// How many bytes Body adds to the events and their separating commas for this key.
  static size_t EnvelopeBytes(const std::string& apiKey);
  /// An event queued by an earlier version of the client ({"insert_id", "name", "params",
  /// "device_id", "session_id", "time_ms", ...}) rewritten as an Event with the same insert id;
  /// any other text comes back as it is.
  static std::string Upgrade(const std::string& stored);
};

}  // namespace engine
