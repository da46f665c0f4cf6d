// The browser's analytics queue (engine/platform/web/analytics_file_queue.cpp) is plain C++ over
// the data folder's files: it is tested here on the desktop, alone and under the client as the
// browser runs it (sending from Pump, on the main thread).

#include "engine/platform/web/analytics_file_queue.h"
#include "engine/base/log.h"
#include "engine/platform/analytics.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using engine::Analytics;
using engine::AnalyticsFileQueue;
using engine::AnalyticsQueueStore;
using engine::AnalyticsSettings;
using engine::LogCapture;
using Json = nlohmann::ordered_json;
using platform_test::TempFolder;

std::vector<int64_t> Seqs(AnalyticsQueueStore& queue) {
  std::vector<AnalyticsQueueStore::Entry> entries;
  std::string error;
  EXPECT_TRUE(queue.ReadOldest(100, entries, error));
  std::vector<int64_t> seqs;
  for (const auto& entry : entries) seqs.push_back(entry.seq);
  return seqs;
}

TEST(AnalyticsFileQueue, EventsAndSettingsOutliveTheTabInOrder) {
  TempFolder temp;
  std::string error;
  {
    AnalyticsFileQueue queue(temp.Path());
    for (const char* payload : {"a", "b", "c", "d", "e"}) ASSERT_TRUE(queue.Append(payload, error));
    size_t removed = 0;
    ASSERT_TRUE(queue.RemoveRange(2, 3, removed, error));
    EXPECT_EQ(removed, 2u);
    EXPECT_EQ(queue.DropOldest(1), 1u);
    ASSERT_TRUE(queue.SetMeta("opt_out", "1", error));
  }
  AnalyticsFileQueue reopened(temp.Path());
  EXPECT_EQ(reopened.Count(), 2u);
  EXPECT_EQ(Seqs(reopened), (std::vector<int64_t>{4, 5}));
  EXPECT_EQ(reopened.Meta("opt_out"), "1");
  // Sequence numbers go on from where they were, never reused.
  ASSERT_TRUE(reopened.Append("f", error));
  EXPECT_EQ(Seqs(reopened), (std::vector<int64_t>{4, 5, 6}));
  std::vector<AnalyticsQueueStore::Entry> oldest;
  ASSERT_TRUE(reopened.ReadOldest(1, oldest, error));
  ASSERT_EQ(oldest.size(), 1u);
  EXPECT_EQ(oldest[0].payload, "d");
}

TEST(AnalyticsFileQueue, AnUnreadableQueueFileStartsANewQueueWithAnErrorLine) {
  TempFolder temp;
  std::ofstream(temp.File("analytics_queue.json")) << "{\"events\": [[1, \"a\"";
  LogCapture log;
  AnalyticsFileQueue queue(temp.Path());
  EXPECT_EQ(queue.Count(), 0u);
  EXPECT_EQ(log.ErrorCount(), 1);
  EXPECT_EQ(log.Count("is not readable JSON; starting a new queue"), 1);
}

TEST(AnalyticsFileQueue, TheClientOnItSendsFromPumpAsTheBrowserDoes) {
  TempFolder temp;
  AnalyticsSettings settings;
  settings.dataDir = temp.Path();
  // An install from before the install_id file kept its id in the queue file.
  std::ofstream(temp.File("analytics_queue.json"))
      << R"({"device_id": "0b7d9d1c-3f1e-4c55-9a53-6c1e2f0a9b11", "next_seq": 1, "events": []})";
  {
    Analytics::Backends backends;
    backends.store = std::make_unique<AnalyticsFileQueue>(temp.Path());
    backends.senderThread = false;
    Analytics analytics(settings, std::move(backends));
    EXPECT_EQ(analytics.DeviceId(), "0b7d9d1c-3f1e-4c55-9a53-6c1e2f0a9b11");
    ASSERT_TRUE(analytics.LogEvent("level_start", Json{{"level_number", "1"}}));
    ASSERT_TRUE(analytics.LogEvent("level_finish", Json{{"result", "win"}}));
    // Each report first pumps, which wrote what was queued before it; without an endpoint the
    // rest goes to the local file at the next Pump.
    EXPECT_EQ(analytics.QueuedCount(), 1u);
    analytics.Pump();
    EXPECT_EQ(analytics.QueuedCount(), 0u);
    EXPECT_TRUE(analytics.WaitUntilDelivered(0.0));
  }
  std::ifstream lines(temp.File("analytics.jsonl"));
  std::vector<std::string> events;
  for (std::string line; std::getline(lines, line);) {
    events.push_back(Json::parse(line)["event"].get<std::string>());
  }
  EXPECT_EQ(events, (std::vector<std::string>{"level_start", "level_finish"}));
  AnalyticsFileQueue after(temp.Path());
  EXPECT_EQ(after.Count(), 0u);
}

}  // namespace
