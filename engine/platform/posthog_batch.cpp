/*
 * Turns analytics reports into JSON text and joins them into one request body. Event builds the
 * object, with its time from Timestamp; Body splices already serialized events between a fixed
 * head and tail. Upgrade feeds the fields of an older stored record through Event, so both kinds
 * end up in one shape. Nothing here keeps state between calls.
 */
#include "engine/platform/posthog_batch.h"

#include <cstdio>
#include <ctime>

namespace engine {
namespace {

using Json = nlohmann::ordered_json;

// Invalid UTF-8 becomes the replacement character; the default handler would throw.
std::string Dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Json PostHogBatch::Event(const std::string& name, const Json& params, const Context& context,
                         int64_t utcMilliseconds, const std::string& uuid) {
  Json event = Json::object();
  event["event"] = name;
  event["distinct_id"] = context.distinctId;
  Json properties = params.is_object() ? params : Json::object();
  // Set after the parameters, so a parameter of the same name is overwritten but keeps its place.
  properties["$session_id"] = context.sessionId;
  properties["$app_version"] = context.appVersion;
  properties["$os"] = context.platform;
  properties["$lib"] = kLibrary;
  event["properties"] = std::move(properties);
  event["timestamp"] = Timestamp(utcMilliseconds);
  event["uuid"] = uuid;
  return event;
}

std::string PostHogBatch::Timestamp(int64_t utcMilliseconds) {
  int64_t seconds = utcMilliseconds / 1000;
  int64_t millis = utcMilliseconds % 1000;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 gives 0 s and -1 ms,
  // then -1 s and 999 ms, printed as 1969-12-31T23:59:59.999Z.
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  std::time_t when = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&when, &parts);
  // Room for any year gmtime can give, so the text is never cut.
  char text[96];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<int>(millis));
  return text;
}

std::string PostHogBatch::Body(const std::string& apiKey, const std::vector<std::string>& events) {
  std::string body = "{\"api_key\":" + Dump(Json(apiKey)) + ",\"batch\":[";
  for (size_t i = 0; i < events.size(); ++i) {
    if (i > 0) body += ',';
    // Spliced in unparsed: a malformed event would spoil the whole body.
    body += events[i];
  }
  body += "]}";
  return body;
}

size_t PostHogBatch::EnvelopeBytes(const std::string& apiKey) { return Body(apiKey, {}).size(); }

std::string PostHogBatch::Upgrade(const std::string& stored) {
  // Every event queued by this version starts so; only older ones need parsing.
  if (stored.rfind("{\"event\":", 0) == 0) return stored;
  Json old = Json::parse(stored, nullptr, false);
  if (old.is_discarded() || !old.is_object() || old.contains("event") || !old.contains("name")) {
    return stored;
  }
  Context context;
  context.distinctId = old.value("device_id", "");
  context.sessionId = old.value("session_id", "");
  context.appVersion = old.value("app_version", "");
  context.platform = old.value("platform", "");
  // A missing or non-integer time becomes 0, the start of 1970.
  int64_t time = old.contains("time_ms") && old["time_ms"].is_number_integer()
                     ? old["time_ms"].get<int64_t>()
                     : 0;
  Json params = old.contains("params") ? old["params"] : Json::object();
  return Dump(Event(old.value("name", ""), params, context, time, old.value("insert_id", "")));
}

}  // namespace engine
