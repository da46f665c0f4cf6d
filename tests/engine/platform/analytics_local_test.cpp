/*
 * Runs the analytics client on the desktop without a collector and checks what it leaves in its
 * data folder, the trace and the log. With no endpoint, events pass through the SQLite queue into
 * analytics.jsonl; with an endpoint that refuses connections they stay queued. Client tests get a
 * TempFolder of their own, and a block that closes one client before another opens on the same
 * folder stands for a restart. WaitUntilDelivered has to come before reading the local file, and
 * Pump or a frame before counting the sender's log lines, since both are produced on another
 * thread. Other tests check endpoint rules, batch text and Retry-After parsing with plain tables
 * of cases.
 */
#include "engine/base/log.h"
#include "engine/core/trace.h"
#include "engine/platform/analytics.h"
#include "engine/platform/http_post.h"
#include "engine/platform/loopback_host.h"
#include "engine/platform/platform_components.h"
#include "engine/platform/posthog_batch.h"
#include "engine/platform/sqlite_database.h"
#include "support/engine_harness.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

namespace {

using engine::Analytics;
using engine::AnalyticsSettings;
using engine::LogCapture;
using engine::TraceCapture;
using Json = nlohmann::ordered_json;
using platform_test::TempFolder;

// Nothing listens on port 9 of this machine: a request there is refused at once.
constexpr const char* kRefusedEndpoint = "http://127.0.0.1:9";

// Leaves the endpoint unset, which sends events to the local file. The version and platform are
// fixed because tests compare them with $app_version and $os in the written lines.
AnalyticsSettings LocalSettings(const TempFolder& folder) {
  AnalyticsSettings settings;
  settings.dataDir = folder.Path();
  settings.appVersion = "1.2.3";
  settings.platform = "test";
  return settings;
}

// Builds on LocalSettings, so a folder filled by an offline client can be reopened with
// LocalSettings to drain its queue. Tests that need quick failures lower both retry values after
// this call.
AnalyticsSettings OfflineSettings(const TempFolder& folder) {
  AnalyticsSettings settings = LocalSettings(folder);
  settings.endpoint = kRefusedEndpoint;
  // Long retry delays keep the events in the queue for the whole test.
  settings.retryBaseSeconds = 60.0;
  settings.retryMaxSeconds = 60.0;
  return settings;
}

// The text form of a random UUID: 8-4-4-4-12 lowercase hex digits, version 4, variant 10xx.
bool IsUuid4(const std::string& text) {
  // 32 hex digits and 4 dashes make 36 characters. Checking the length first also makes the fixed
  // indexes 14 and 19 below valid.
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    char c = text[i];
    // One comparison refuses both a missing dash and a dash where a digit belongs.
    if (dash != (c == '-')) return false;
    if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  // Index 14 opens the third group and holds the version; index 19 opens the fourth and holds the
  // variant. The bits 10xx run from 1000 to 1011, which is 8, 9, a or b.
  return text[14] == '4' && std::string("89ab").find(text[19]) != std::string::npos;
}

// Parses each line by itself, in file order. A missing file gives an empty list, while a torn or
// empty line makes Json::parse throw and so fails the calling test.
std::vector<Json> ReadLines(const std::string& path) {
  std::vector<Json> lines;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) lines.push_back(Json::parse(line));
  return lines;
}

// The parameter names are deliberately not in alphabetical order: comparing the dumped text then
// fails if anything on the way sorts them or changes how a number or bool is written.
TEST(Analytics, EventsGoToTheTraceWithTheirParametersInOrder) {
  TempFolder temp;
  Analytics analytics(LocalSettings(temp));
  TraceCapture trace;
  ASSERT_TRUE(analytics.LogEvent("level_start",
                                 Json{{"zeta", 1}, {"alpha", "x"}, {"mid", true}, {"ratio", 0.5}}));
  ASSERT_TRUE(analytics.LogEvent("level_finish"));
  auto events = trace.OfKind("analytics");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["name"], "level_start");
  EXPECT_EQ(events[0]["params"].dump(), R"({"zeta":1,"alpha":"x","mid":true,"ratio":0.5})");
  // Nothing random or timed may reach the trace, or two runs would differ.
  EXPECT_FALSE(events[0].contains("insert_id"));
  // An event logged without parameters still carries an empty object, so a reader of the trace can
  // rely on "params" being there.
  EXPECT_EQ(events[1]["params"].dump(), "{}");
}

// An ISO 8601 UTC time with milliseconds, as "2026-05-01T12:00:00.250Z", within a minute of now.
bool IsRecentTimestamp(const std::string& text) {
  // Starts zeroed because strptime sets just the fields its format names.
  std::tm parts{};
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &parts);
  // strptime stops after the seconds and returns the rest, such as ".250Z": five characters with
  // the dot at 0 and the Z at 4. The null test must come first, as a std::string cannot be built
  // from a null pointer.
  if (end == nullptr || std::string(end).size() != 5 || end[0] != '.' || end[4] != 'Z') {
    return false;
  }
  // timegm reads the fields as UTC. mktime would take them as local time and be off by the
  // machine's zone, far more than the minute allowed here.
  return std::abs(std::difftime(timegm(&parts), std::time(nullptr))) < 60.0;
}

// Two runs share one folder: the first writes n 0 to 2, the second n 3. Finding n equal to the
// line index over four lines shows that a later run appends to the file instead of replacing it.
TEST(Analytics, WithoutAnEndpointEventsAreAppendedToTheLocalFileAsPostHogEvents) {
  TempFolder temp;
  std::string deviceId;
  {
    Analytics analytics(LocalSettings(temp));
    EXPECT_FALSE(analytics.HasEndpoint());
    deviceId = analytics.DeviceId();
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(analytics.LogEvent("tick", Json{{"n", i}, {"level_name", "Level1"}}));
    }
    ASSERT_TRUE(analytics.WaitUntilDelivered(5.0));
    EXPECT_EQ(analytics.GetStats().delivered, 3u);
  }
  {
    Analytics again(LocalSettings(temp));
    EXPECT_EQ(again.DeviceId(), deviceId);
    ASSERT_TRUE(again.LogEvent("tick", Json{{"n", 3}, {"level_name", "Level1"}}));
    ASSERT_TRUE(again.WaitUntilDelivered(5.0));
  }
  EXPECT_TRUE(IsUuid4(deviceId));
  auto lines = ReadLines(temp.File("analytics.jsonl"));
  ASSERT_EQ(lines.size(), 4u);
  std::set<std::string> ids;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    const Json& line = lines[i];
    std::vector<std::string> keys;
    for (const auto& [key, value] : line.items()) keys.push_back(key);
    // Json is the ordered variant, so items() walks the keys as they stand in the file and this
    // pins their order as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"event", "distinct_id", "properties", "timestamp",
                                              "uuid"}));
    EXPECT_EQ(line["event"], "tick");
    EXPECT_EQ(line["distinct_id"], deviceId);
    // The report's parameters first, in their order, then what every event carries.
    std::vector<std::string> properties;
    for (const auto& [key, value] : line["properties"].items()) properties.push_back(key);
    EXPECT_EQ(properties, (std::vector<std::string>{"n", "level_name", "$session_id",
                                                    "$app_version", "$os", "$lib"}));
    EXPECT_EQ(line["properties"]["n"], static_cast<int>(i));
    EXPECT_TRUE(IsUuid4(line["properties"]["$session_id"].get<std::string>())) << line;
    EXPECT_EQ(line["properties"]["$app_version"], "1.2.3");
    EXPECT_EQ(line["properties"]["$os"], "test");
    EXPECT_TRUE(IsRecentTimestamp(line["timestamp"].get<std::string>())) << line;
    EXPECT_TRUE(IsUuid4(line["uuid"].get<std::string>())) << line;
    ids.insert(line["uuid"].get<std::string>());
  }
  // A set keeps one copy of each value, so four entries from four lines mean that no uuid was
  // repeated, within a run or across the restart.
  EXPECT_EQ(ids.size(), 4u);
  // A new run is a new session.
  EXPECT_NE(lines[0]["properties"]["$session_id"], lines[3]["properties"]["$session_id"]);
  EXPECT_EQ(lines[0]["properties"]["$session_id"], lines[2]["properties"]["$session_id"]);
}

TEST(Analytics, TheInstallIdLivesInItsOwnFileAndOutlivesACorruptQueue) {
  TempFolder temp;
  std::string first;
  {
    Analytics analytics(LocalSettings(temp));
    first = analytics.DeviceId();
  }
  auto bytes = platform_test::ReadBytes(temp.File("install_id"));
  // The file holds the 36 characters of the id and a newline, nothing else.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), first + "\n");
  // Overwrites the queue with bytes that are no SQLite database, so that the id read next can come
  // only from install_id.
  platform_test::WriteBytes(temp.File("analytics.sqlite3"), std::vector<uint8_t>(4096, 0x5A));
  {
    LogCapture log;
    Analytics analytics(LocalSettings(temp));
    EXPECT_EQ(analytics.DeviceId(), first);
  }
  // A damaged id file is replaced with a new id, and the error names the file.
  platform_test::WriteBytes(temp.File("install_id"), {'x', 'y'});
  LogCapture log;
  Analytics analytics(LocalSettings(temp));
  EXPECT_TRUE(IsUuid4(analytics.DeviceId()));
  EXPECT_NE(analytics.DeviceId(), first);
  // One error, not two: the queue was already replaced in the block above, so this start has just
  // the id file to report.
  ASSERT_EQ(log.ErrorCount(), 1);
  EXPECT_NE(log.Texts().front().find(temp.File("install_id")), std::string::npos);
}

// Builds by hand the folder an earlier install left: the id in the queue's meta table, no
// install_id file, and one queued event in the earlier payload shape. The client must take over
// the id and convert the event when it delivers it.
TEST(Analytics, AnInstallFromBeforeKeepsItsIdAndItsQueuedEvents) {
  TempFolder temp;
  const std::string oldId = "0b7d9d1c-3f1e-4c55-9a53-6c1e2f0a9b11";
  const std::string oldEvent =
      R"({"insert_id":"5f0e8a52-4b3d-4e0f-8c8e-2d6f1e0b9a77","session_id":"s-1",)"
      R"("device_id":"0b7d9d1c-3f1e-4c55-9a53-6c1e2f0a9b11","time_ms":1777636800250,)"
      R"("app_version":"0.0.9","platform":"linux","name":"level_start",)"
      R"("params":{"level_number":"2","level_count":2}})";
  {
    // The block ends this connection before the client opens the same database.
    engine::SqliteDatabase db;
    ASSERT_TRUE(db.Open(temp.File("analytics.sqlite3"), engine::SqliteDatabase::Sync::Normal,
                        "CREATE TABLE events (seq INTEGER PRIMARY KEY AUTOINCREMENT, payload TEXT "
                        "NOT NULL); CREATE TABLE meta (key TEXT PRIMARY KEY NOT NULL, value TEXT "
                        "NOT NULL);",
                        "[test]"));
    ASSERT_TRUE(db.Exec("INSERT INTO meta VALUES ('device_id', '" + oldId + "')"));
    // The payload can stand between single quotes as it is because it contains none itself.
    ASSERT_TRUE(db.Exec("INSERT INTO events (payload) VALUES ('" + oldEvent + "')"));
  }
  {
    Analytics analytics(LocalSettings(temp));
    EXPECT_EQ(analytics.DeviceId(), oldId);
    ASSERT_TRUE(analytics.WaitUntilDelivered(5.0));
  }
  auto lines = ReadLines(temp.File("analytics.jsonl"));
  ASSERT_EQ(lines.size(), 1u);
  // The values come from the stored event, not from the running client: insert_id becomes uuid,
  // device_id becomes distinct_id, and time_ms 1777636800250 becomes 12:00:00.250 UTC. Version
  // 0.0.9 and "linux" must survive although LocalSettings says 1.2.3 and "test".
  EXPECT_EQ(lines[0].dump(),
            R"({"event":"level_start","distinct_id":"0b7d9d1c-3f1e-4c55-9a53-6c1e2f0a9b11",)"
            R"("properties":{"level_number":"2","level_count":2,"$session_id":"s-1",)"
            R"("$app_version":"0.0.9","$os":"linux","$lib":"cargoroad"},)"
            R"("timestamp":"2026-05-01T12:00:00.250Z",)"
            R"("uuid":"5f0e8a52-4b3d-4e0f-8c8e-2d6f1e0b9a77"})");
}

TEST(Analytics, TheLocalFileIsRotatedAtItsSizeLimit) {
  TempFolder temp;
  AnalyticsSettings settings = LocalSettings(temp);
  // Each line carries 300 bytes of padding, so at most 13 fit in 4000 bytes and the two files
  // together hold at most 26. With 40 events the file has to rotate more than once and the oldest
  // lines must go.
  settings.maxLocalFileBytes = 4000;
  LogCapture log;
  Analytics analytics(settings);
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(analytics.LogEvent("padded", Json{{"n", i}, {"pad", std::string(300, 'p')}}));
    // Waiting inside the loop delivers the events one at a time, so the file grows line by line up
    // to its limit instead of taking them in one large batch.
    ASSERT_TRUE(analytics.WaitUntilDelivered(5.0));
  }
  // Brings the sender's waiting lines into the log, where the rotations are counted below.
  analytics.Pump();
  auto current = ReadLines(temp.File("analytics.jsonl"));
  auto older = ReadLines(temp.File("analytics.jsonl.1"));
  EXPECT_LE(std::filesystem::file_size(temp.File("analytics.jsonl")), 4000u);
  EXPECT_LE(std::filesystem::file_size(temp.File("analytics.jsonl.1")), 4000u);
  ASSERT_FALSE(current.empty());
  ASSERT_FALSE(older.empty());
  // The newest events, whole lines, in order across the two files, the last one last.
  std::vector<int> kept;
  for (const Json& line : older) kept.push_back(line["properties"]["n"]);
  for (const Json& line : current) kept.push_back(line["properties"]["n"]);
  // Steps of exactly one show that no event was lost or doubled where the older file ends and the
  // current one begins. The first number kept is left open, since it depends on the line length.
  for (size_t i = 1; i < kept.size(); ++i) EXPECT_EQ(kept[i], kept[i - 1] + 1);
  EXPECT_EQ(kept.back(), 39);
  EXPECT_GE(log.Count("moved it to"), 2);
  EXPECT_EQ(log.ErrorCount(), 0);
}

// A run killed inside its append can leave the file ending in a part of an event. The next
// append must not run on from it: the fragment goes, whole lines stay.
TEST(Analytics, AHalfWrittenLastLineIsCutBeforeTheNextAppend) {
  // The uuid "u-1" marks lines that were there before the client started, so the check below can
  // tell them from the new event.
  const std::string whole =
      R"({"event":"level_start","distinct_id":"d","properties":{},"timestamp":"t","uuid":"u-1"})";
  struct Case {
    const char* label;
    std::string before;
    size_t wholeLinesKept;
  };
  const Case cases[] = {
      {"a whole line, then a short fragment", whole + "\n" + R"({"event":"level_fin)", 1},
      // Longer than one read of the backward scan.
      {"a whole line, then a long fragment", whole + "\n" + R"({"pad":")" + std::string(10000, 'p'),
       1},
      {"only a fragment", R"({"event":"lev)", 0},
      {"two whole lines", whole + "\n" + whole + "\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder temp;
    {
      // The inner block closes the stream, so the text is on disk before the client looks at the
      // end of the file.
      std::ofstream file(temp.File("analytics.jsonl"), std::ios::binary);
      file << c.before;
    }
    LogCapture log;
    {
      Analytics analytics(LocalSettings(temp));
      ASSERT_TRUE(analytics.LogEvent("level_finish", Json{{"n", 7}}));
      ASSERT_TRUE(analytics.WaitUntilDelivered(5.0));
      analytics.Pump();
    }
    std::ifstream file(temp.File("analytics.jsonl"), std::ios::binary);
    // The extra parentheses around the first iterator make this a variable; without them C++ reads
    // the line as a function declaration.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    auto lines = ReadLines(temp.File("analytics.jsonl"));
    // The extra line is the event just logged. Had it been joined to a fragment, ReadLines would
    // have thrown on the mixed text.
    ASSERT_EQ(lines.size(), c.wholeLinesKept + 1);
    for (size_t i = 0; i < c.wholeLinesKept; ++i) EXPECT_EQ(lines[i]["uuid"], "u-1");
    EXPECT_EQ(lines.back()["event"], "level_finish");
    EXPECT_EQ(lines.back()["properties"]["n"], 7);
    // A file is torn when its last byte is not a newline. The row with two whole lines therefore
    // also checks that an intact file is neither cut nor reported.
    bool torn = c.before.back() != '\n';
    EXPECT_EQ(log.Count("ended in a part of a line"), torn ? 1 : 0);
    EXPECT_EQ(log.ErrorCount(), 0);
  }
}

// Each refusal must return false, give exactly one error that names the offending parameter or
// rule, and leave no mark on the trace or the queue.
TEST(Analytics, ParametersOtherThanTextNumbersAndBoolsAreRefused) {
  TempFolder temp;
  Analytics analytics(LocalSettings(temp));
  struct Case {
    const char* label;
    std::string name;
    Json params;
    const char* mentions;
  };
  const Case cases[] = {
      {"empty name", "", Json::object(), "needs a name"},
      {"nested object", "e", Json{{"inner", Json{{"a", 1}}}}, "'inner'"},
      {"list", "e", Json{{"list", Json::array({1, 2})}}, "'list'"},
      {"null", "e", Json{{"none", nullptr}}, "'none'"},
      {"not an object", "e", Json::array({1}), "must be an object"},
  };
  // Stands outside the loop so that it covers all the cases; the final checks then speak for every
  // refused event at once.
  TraceCapture trace;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LogCapture log;
    EXPECT_FALSE(analytics.LogEvent(c.name, c.params));
    ASSERT_EQ(log.ErrorCount(), 1);
    EXPECT_NE(log.Texts().front().find(c.mentions), std::string::npos) << log.Texts().front();
  }
  EXPECT_TRUE(trace.OfKind("analytics").empty());
  EXPECT_EQ(analytics.QueuedCount(), 0u);
}

TEST(Analytics, TheQueueOutlivesTheProcessWhileOffline) {
  TempFolder temp;
  {
    Analytics analytics(OfflineSettings(temp));
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(analytics.LogEvent("offline", Json{{"n", i}}));
    // Asks for a send at once. The attempt cannot succeed on the refused port, and the events must
    // still be counted afterwards, here and by the next client on the folder.
    analytics.UploadEvents();
    EXPECT_EQ(analytics.QueuedCount(), 7u);
  }
  Analytics later(OfflineSettings(temp));
  EXPECT_EQ(later.QueuedCount(), 7u);
}

TEST(Analytics, AFullQueueDropsTheOldestAndSaysSo) {
  TempFolder temp;
  AnalyticsSettings settings = OfflineSettings(temp);
  settings.maxQueuedEvents = 5;
  Analytics analytics(settings);
  LogCapture log;
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(analytics.LogEvent("e", Json{{"n", i}}));
  EXPECT_EQ(analytics.QueuedCount(), 5u);
  // Eight events into room for five: the last three each push out the oldest one.
  EXPECT_EQ(analytics.GetStats().evicted, 3u);
  analytics.Pump();
  // Three evictions share a single log line, so a long time offline does not fill the log with one
  // line per lost event.
  EXPECT_EQ(log.Count("the queue is full"), 1);
}

// Numbers 0 to 7 go into a queue of five, so 0, 1 and 2 are dropped and 3 to 7 must come out. The
// queue is read through a second client because only its local file shows which events were kept.
TEST(Analytics, TheEventsKeptInAFullQueueAreTheNewest) {
  TempFolder temp;
  {
    AnalyticsSettings settings = OfflineSettings(temp);
    settings.maxQueuedEvents = 5;
    Analytics analytics(settings);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(analytics.LogEvent("e", Json{{"n", i}}));
  }
  // The next start has no endpoint: the queue drains into the local file, oldest first.
  Analytics local(LocalSettings(temp));
  ASSERT_TRUE(local.WaitUntilDelivered(5.0));
  std::vector<int> kept;
  for (const Json& line : ReadLines(temp.File("analytics.jsonl")))
    kept.push_back(line["properties"]["n"]);
  EXPECT_EQ(kept, (std::vector<int>{3, 4, 5, 6, 7}));
}

TEST(Analytics, OptingOutEmptiesTheQueueAndStopsCollectionForGood) {
  TempFolder temp;
  {
    Analytics analytics(OfflineSettings(temp));
    ASSERT_TRUE(analytics.LogEvent("before"));
    ASSERT_TRUE(analytics.LogEvent("before"));
    analytics.SetOptOut(true);
    EXPECT_EQ(analytics.QueuedCount(), 0u);
    TraceCapture trace;
    EXPECT_FALSE(analytics.LogEvent("after"));
    EXPECT_TRUE(trace.OfKind("analytics").empty());
    EXPECT_EQ(analytics.QueuedCount(), 0u);
  }
  {
    // These settings do not ask for an opt-out, so the state found here was stored in the folder
    // by the run before.
    Analytics restarted(OfflineSettings(temp));
    EXPECT_TRUE(restarted.IsOptedOut());
    EXPECT_FALSE(restarted.LogEvent("after"));
    restarted.SetOptOut(false);
    EXPECT_TRUE(restarted.LogEvent("back"));
    EXPECT_EQ(restarted.QueuedCount(), 1u);
  }
  // The previous block opted back in and left one event queued. The flag in the settings must win
  // over that stored choice and empty the queue at the start.
  AnalyticsSettings optedOut = OfflineSettings(temp);
  optedOut.optOut = true;
  Analytics fromSettings(optedOut);
  EXPECT_TRUE(fromSettings.IsOptedOut());
  EXPECT_EQ(fromSettings.QueuedCount(), 0u);
}

TEST(AnalyticsSettings, OnlyHttpsOrPlainHttpToThisMachineIsAccepted) {
  struct Case {
    const char* url;
    // Empty when accepted, else a part of the reason.
    const char* refusal;
    // Where batches go when accepted.
    const char* batchUrl;
  };
  // The accepted rows also pin the normal form: scheme and host in lower case, trailing slashes
  // removed, and "batch" not added twice. In the refused rows the host is what follows an "@", not
  // what precedes it, and shortened, octal or single-number forms do not count as loopback:
  // 2130706433 is 127 * 2^24 + 1, the number behind 127.0.0.1. A missing host is reported before a
  // wrong scheme, as the file row shows.
  const Case cases[] = {
      {"https://eu.i.posthog.com", "", "https://eu.i.posthog.com/batch/"},
      {"https://posthog.example.com/", "", "https://posthog.example.com/batch/"},
      {"https://example.com/ph/batch", "", "https://example.com/ph/batch/"},
      {"HTTPS://Example.COM:8443/ph//", "", "https://example.com:8443/ph/batch/"},
      {"http://127.0.0.1:8080", "", "http://127.0.0.1:8080/batch/"},
      {"http://127.255.3.4", "", "http://127.255.3.4/batch/"},
      {"http://localhost/collect", "", "http://localhost/collect/batch/"},
      {"http://LOCALHOST:9", "", "http://localhost:9/batch/"},
      {"http://[::1]:9000", "", "http://[::1]:9000/batch/"},
      {"http://127.attacker.example/e", "plain http", ""},
      {"http://127.0.0.1.attacker.example", "plain http", ""},
      {"http://localhost.attacker.example", "plain http", ""},
      {"http://127.1", "plain http", ""},
      {"http://0177.0.0.1", "plain http", ""},
      {"http://2130706433", "plain http", ""},
      {"http://[::ffff:127.0.0.1]", "plain http", ""},
      {"http://128.0.0.1", "plain http", ""},
      {"http://collector.example.com/collect", "plain http", ""},
      {"http://10.0.0.2/collect", "plain http", ""},
      {"http://127.0.0.1@attacker.example/", "user name", ""},
      {"http://attacker.example#@127.0.0.1/", "query or a fragment", ""},
      {"http://attacker.example?@127.0.0.1/", "query or a fragment", ""},
      {"http://127.0.0.1\\@attacker.example/", "not a valid URL", ""},
      {"http://127.0.0.1%2f@attacker.example/", "user name", ""},
      {"http://127.0.0.1:99999", "not a valid URL", ""},
      {"http://127.0.0.1:", "not a valid URL", ""},
      {"http://[::1", "not a valid URL", ""},
      {"http:// 127.0.0.1", "not a valid URL", ""},
      {"http://", "no host", ""},
      {"ftp://collector.example.com/", "only https", ""},
      {"file:///etc/passwd", "no host", ""},
      {"not a url", "not a valid URL", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::string refusal = AnalyticsSettings::CheckEndpoint(c.url);
    if (std::string(c.refusal).empty()) {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    }
    // Checked for refused rows too: BatchUrl must give no address to post to when CheckEndpoint
    // gives a reason.
    EXPECT_EQ(AnalyticsSettings::BatchUrl(c.url), c.batchUrl);
  }
}

TEST(AnalyticsSettings, OnlyLiteralLoopbackAddressesAndLocalhostAreLoopback) {
  struct Case {
    const char* host;
    bool loopback;
  };
  const Case cases[] = {
      {"localhost", true},
      {"LocalHost", true},
      {"127.0.0.1", true},
      {"127.0.0.0", true},
      {"127.255.255.255", true},
      {"127.12.0.9", true},
      {"::1", true},
      {"[::1]", true},
      {"[0:0:0:0:0:0:0:1]", true},
      {"127.attacker.example", false},
      {"127.0.0.1.attacker.example", false},
      {"localhost.attacker.example", false},
      {"attacker.example", false},
      {"127.1", false},
      {"127.0.0.1.", false},
      {"0177.0.0.1", false},
      {"0x7f.0.0.1", false},
      {"2130706433", false},
      {"127.0.0.256", false},
      {"128.0.0.1", false},
      {"126.255.255.255", false},
      {"0.0.0.0", false},
      {"[::]", false},
      {"[::2]", false},
      {"[::ffff:127.0.0.1]", false},
      {"::1]", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(engine::IsLoopbackHost(c.host), c.loopback);
  }
}

TEST(PostHogBatch, TheBodyCarriesTheKeyAndTheEventsAsTheyAre) {
  std::vector<std::string> events = {R"({"event":"a"})", R"({"event":"b"})"};
  std::string body = engine::PostHogBatch::Body("phc_\"quoted\"", events);
  // The key is escaped as a JSON string while the events are joined as the text they already are,
  // so an event must be complete JSON before it gets here.
  EXPECT_EQ(body, R"({"api_key":"phc_\"quoted\"","batch":[{"event":"a"},{"event":"b"}]})");
  // The envelope is the body without events and the commas between them. Two events need one
  // comma: 66 bytes in all, less 13 and 13 for the events and 1 for the comma, leaves 39. The
  // escaped quotes in the key count with their backslashes.
  EXPECT_EQ(engine::PostHogBatch::EnvelopeBytes("phc_\"quoted\""),
            body.size() - events[0].size() - events[1].size() - 1);
  EXPECT_EQ(Json::parse(engine::PostHogBatch::Body("k", {})),
            Json({{"api_key", "k"}, {"batch", Json::array()}}));
}

TEST(PostHogBatch, TimestampsAreUtcIso8601WithMilliseconds) {
  struct Case {
    int64_t ms;
    const char* text;
  };
  // The two dates in 2000 lie a day and 2 ms apart, which leaves room for 29 February of that leap
  // year. For -1 the division must round down, to second -1 and 999 ms; rounding toward zero would
  // give second 0 and -1 ms.
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1777636800250, "2026-05-01T12:00:00.250Z"},
      {951782399999, "2000-02-28T23:59:59.999Z"},
      {951868800001, "2000-03-01T00:00:00.001Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(engine::PostHogBatch::Timestamp(c.ms), c.text);
  }
}

TEST(Analytics, ARefusedEndpointFallsBackToTheLocalFileWithAnError) {
  TempFolder temp;
  AnalyticsSettings settings = LocalSettings(temp);
  settings.endpoint = "http://collector.example.com";
  // Set up before the client, because the endpoint is checked and the error written while the
  // client is constructed.
  LogCapture log;
  Analytics analytics(settings);
  EXPECT_FALSE(analytics.HasEndpoint());
  ASSERT_EQ(log.ErrorCount(), 1);
  EXPECT_NE(log.Texts().front().find("plain http"), std::string::npos) << log.Texts().front();
  ASSERT_TRUE(analytics.LogEvent("e"));
  ASSERT_TRUE(analytics.WaitUntilDelivered(5.0));
  EXPECT_EQ(ReadLines(temp.File("analytics.jsonl")).size(), 1u);
}

TEST(AnalyticsSettings, TheEnvironmentWinsOverTheSettingsFile) {
  TempFolder temp;
  std::ofstream(temp.File("analytics.json"))
      << R"({"url": "https://file.example.com/e", "key": "file-key", "opt_out": true})";
  {
    // Without values in the environment, all three settings have to come from the file.
    platform_test::ScopedEnv url("CARGOROAD_ANALYTICS_URL", nullptr);
    platform_test::ScopedEnv key("CARGOROAD_ANALYTICS_KEY", nullptr);
    AnalyticsSettings settings = AnalyticsSettings::FromEnvironment(temp.Path());
    EXPECT_EQ(settings.endpoint, "https://file.example.com/e");
    EXPECT_EQ(settings.key, "file-key");
    EXPECT_TRUE(settings.optOut);
    EXPECT_EQ(settings.dataDir, temp.Path());
  }
  // The file still exists with its own url and key, so these values show precedence and not just
  // that the variables are read. The block above has ended, so the two sets of scoped variables do
  // not overlap.
  platform_test::ScopedEnv url("CARGOROAD_ANALYTICS_URL", "https://env.example.com/e");
  platform_test::ScopedEnv key("CARGOROAD_ANALYTICS_KEY", "env-key");
  AnalyticsSettings settings = AnalyticsSettings::FromEnvironment(temp.Path());
  EXPECT_EQ(settings.endpoint, "https://env.example.com/e");
  EXPECT_EQ(settings.key, "env-key");
}

TEST(AnalyticsSettings, ABrokenSettingsFileIsIgnoredWithAnErrorNamingIt) {
  TempFolder temp;
  std::ofstream(temp.File("analytics.json")) << "{not json";
  // A url from the environment would win over the file and hide whether the broken file left the
  // endpoint empty.
  platform_test::ScopedEnv url("CARGOROAD_ANALYTICS_URL", nullptr);
  LogCapture log;
  AnalyticsSettings settings = AnalyticsSettings::FromEnvironment(temp.Path());
  EXPECT_TRUE(settings.endpoint.empty());
  ASSERT_EQ(log.ErrorCount(), 1);
  EXPECT_NE(log.Texts().front().find(temp.File("analytics.json")), std::string::npos);
}

TEST(Analytics, TheKeyAppearsInNoLogLineAndNoFile) {
  TempFolder temp;
  const std::string secret = "sk-test-0123456789abcdef";
  LogCapture log;
  {
    AnalyticsSettings settings = OfflineSettings(temp);
    settings.key = secret;
    // Replaces the 60-second delays of OfflineSettings, so that three failures happen within the
    // second that the loop below allows.
    settings.retryBaseSeconds = 0.01;
    settings.retryMaxSeconds = 0.02;
    Analytics analytics(settings);
    ASSERT_TRUE(analytics.LogEvent("e", Json{{"n", 1}}));
    analytics.UploadEvents();
    // Let it fail a few times, so that the failure lines are written.
    for (int i = 0; i < 100 && analytics.GetStats().retries < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    analytics.Pump();
    EXPECT_GE(analytics.GetStats().retries, 3u);
    EXPECT_EQ(analytics.QueuedCount(), 1u);
  }
  // Shows that the failure lines really are among the texts searched next; an empty log would pass
  // that search without proving anything.
  EXPECT_GE(log.Count("[analytics] sending 1 events failed"), 1);
  for (const std::string& line : log.Texts()) EXPECT_EQ(line.find(secret), std::string::npos);
  // Runs after the client has closed, over each file left in the folder, the queue database
  // included. The bytes are searched raw, so the key would be found in binary files as well.
  for (const auto& entry : std::filesystem::directory_iterator(temp.Path())) {
    auto bytes = platform_test::ReadBytes(entry.path().string());
    std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find(secret), std::string::npos) << entry.path();
  }
}

TEST(Analytics, ACorruptQueueIsMovedAsideAndCollectionGoesOn) {
  TempFolder temp;
  std::vector<uint8_t> noise(4096, 0x5A);
  platform_test::WriteBytes(temp.File("analytics.sqlite3"), noise);
  LogCapture log;
  Analytics analytics(OfflineSettings(temp));
  ASSERT_EQ(log.ErrorCount(), 1);
  // rfind with position 0 can match only at the start, which makes this a test for the prefix.
  EXPECT_EQ(log.Texts().front().rfind("[analytics] ", 0), 0u) << log.Texts().front();
  // The unreadable database is kept under a new name rather than deleted, and a fresh one takes
  // its place for the event logged next.
  EXPECT_EQ(platform_test::FilesStartingWith(temp.Path(), "analytics.sqlite3.corrupt-").size(), 1u);
  EXPECT_TRUE(analytics.LogEvent("e"));
  EXPECT_EQ(analytics.QueuedCount(), 1u);
}

TEST(Analytics, TheSharedClientUsesTheDataFolder) {
  TempFolder temp;
  platform_test::ScopedEnv dataDir("CARGOROAD_DATA_DIR", temp.Path().c_str());
  platform_test::ScopedEnv url("CARGOROAD_ANALYTICS_URL", nullptr);
  // Drops a client that an earlier test may have left, since it would still use that test's
  // folder. The variables must be set before the first call to Shared, which creates the new
  // client from them; TryShared only looks and creates nothing.
  Analytics::ResetShared();
  EXPECT_EQ(Analytics::TryShared(), nullptr);
  ASSERT_TRUE(Analytics::Shared().LogEvent("shared"));
  EXPECT_EQ(Analytics::TryShared(), &Analytics::Shared());
  ASSERT_TRUE(Analytics::Shared().WaitUntilDelivered(5.0));
  // Closes the client while the temporary folder still exists; the shared client would otherwise
  // outlive this test.
  Analytics::ResetShared();
  EXPECT_EQ(ReadLines(temp.File("analytics.jsonl")).size(), 1u);
}

}  // namespace

namespace {

TEST(Analytics, TheSenderFoldsTheJournalIntoTheQueueFile) {
  TempFolder temp;
  Analytics analytics(OfflineSettings(temp));
  std::string file = temp.File("analytics.sqlite3");
  // Measured once the client has created its tables, so the growth seen later comes from events
  // alone.
  auto before = std::filesystem::file_size(file);
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(analytics.LogEvent("padded", Json{{"n", i}, {"pad", std::string(200, 'p')}}));
  }
  // The game thread never checkpoints: until the sender does, the events live in the journal
  // and the file keeps its size.
  for (int i = 0; i < 300 && std::filesystem::file_size(file) < before + 60000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // 300 events with 200 bytes of padding each bring at least 60000 bytes into the file. The count
  // below must not change, because folding the journal moves events between files without
  // delivering them.
  EXPECT_GE(std::filesystem::file_size(file), before + 60000);
  EXPECT_EQ(analytics.QueuedCount(), 300u);
}

}  // namespace

namespace {

TEST(HttpPost, RetryAfterReadsSecondsAndDates) {
  // Two minutes ahead. The case below accepts 110 to 121 seconds, because the date is cut to whole
  // seconds and some time passes before it is parsed.
  std::time_t later = std::time(nullptr) + 120;
  std::tm parts{};
  gmtime_r(&later, &parts);
  char date[64];
  std::strftime(date, sizeof(date), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  struct Case {
    std::string value;
    double low;
    double high;
  };
  // Zero or more is a usable wait, and a date already past gives 0 rather than a negative number.
  // A result of -1 means the header says nothing usable, so "-3" must give -1 and not be passed on
  // as -3.
  const Case cases[] = {
      {" 5\r\n", 5.0, 5.0}, {"0", 0.0, 0.0},      {"Wed, 21 Oct 2015 07:28:00 GMT", 0.0, 0.0},
      {date, 110.0, 121.0}, {"soon", -1.0, -1.0}, {"", -1.0, -1.0},
      {"-3", -1.0, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    double seconds = engine::HttpPost::ParseRetryAfter(c.value);
    EXPECT_GE(seconds, c.low);
    EXPECT_LE(seconds, c.high);
  }
}

}  // namespace

namespace {

TEST(PlatformSystem, WritesTheSendersLogLinesAtTheEndOfAFrame) {
  TempFolder temp;
  testing_support::EngineHarness engine;
  engine.AddSystem(std::make_unique<engine::PlatformSystem>());
  AnalyticsSettings settings = OfflineSettings(temp);
  settings.retryBaseSeconds = 0.01;
  settings.retryMaxSeconds = 0.01;
  Analytics::SetShared(std::make_unique<Analytics>(settings));
  ASSERT_TRUE(Analytics::Shared().LogEvent("e"));
  Analytics::Shared().UploadEvents();
  // Waits up to a second for the first failure. From then on the sender has a line to report, and
  // the capture set up below can show that it appears only with the frame.
  for (int i = 0; i < 500 && Analytics::Shared().GetStats().retries == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GE(Analytics::Shared().GetStats().retries, 1u);
  // The sender thread never writes the log itself; its lines wait for the main thread.
  LogCapture log;
  EXPECT_EQ(log.Count("[analytics] sending 1 events failed"), 0);
  engine.Frame(1.0 / 60.0);
  EXPECT_GE(log.Count("[analytics] sending 1 events failed"), 1);
  // Ends the shared client before temp is destroyed, as it works on files in that folder.
  Analytics::ResetShared();
}

}  // namespace

namespace {

TEST(Analytics, TwoRunsWithTheSameEventsWriteTheSameTrace) {
  // Each call has its own folder, engine and client, so nothing carries over. It returns the trace
  // together with the device id, to show that the ids differ while the traces do not.
  auto run = [] {
    TempFolder temp;
    testing_support::EngineHarness engine;
    Analytics analytics(LocalSettings(temp));
    TraceCapture trace;
    engine.Frame(1.0 / 60.0);
    analytics.LogEvent("level_start", Json{{"level", 4}, {"mode", "normal"}});
    engine.Frame(1.0 / 60.0);
    analytics.LogEvent("level_finish", Json{{"level", 4}, {"result", "win"}, {"time", 12.5}});
    EXPECT_TRUE(analytics.WaitUntilDelivered(5.0));
    // Each run has its own install and session ids, and the local file shows them.
    EXPECT_EQ(ReadLines(temp.File("analytics.jsonl")).size(), 2u);
    return std::make_pair(trace.Lines(), analytics.DeviceId());
  };
  auto first = run();
  auto second = run();
  EXPECT_NE(first.second, second.second);
  // Without this count two empty traces would pass as equal. It also shows that the frames add no
  // lines of their own.
  ASSERT_EQ(first.first.size(), 2u);
  EXPECT_EQ(first.first, second.first);
}

}  // namespace
