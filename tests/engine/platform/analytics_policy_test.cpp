// The analytics client's reply policy against a transport that answers what each test says, on
// an in-memory queue and a clock of the test's own: every answer's meaning, the backoff and its
// jitter, and the log lines, without a network or a thread.

#include "engine/base/log.h"
#include "engine/platform/analytics.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

using engine::Analytics;
using engine::AnalyticsQueueStore;
using engine::AnalyticsSettings;
using engine::AnalyticsTransport;
using engine::LogCapture;
using Json = nlohmann::ordered_json;
using platform_test::TempFolder;

// Entries stay in append order with rising seq, so the front of the deque is the oldest event;
// ReadOldest and DropOldest both rely on that. The fields are public so that a test can look at
// what is still queued, or make appends fail, behind the client's back.
class MemoryQueue : public AnalyticsQueueStore {
 public:
  bool IsOpen() const override { return true; }
  size_t Count() const override { return events.size(); }
  bool Append(const std::string& payload, std::string& error) override {
    if (full) {
      error = "database or disk is full";
      return false;
    }
    // A seq is used up by each stored event and never handed out again, not even after Clear or
    // RemoveRange, so a range taken from one batch cannot match an event appended later.
    events.push_back({nextSeq++, payload});
    return true;
  }
  // Reading leaves the events in the queue; only RemoveRange, DropOldest and Clear take them out.
  // The limit counts whatever the caller's vector already holds, because entries is not cleared
  // here.
  bool ReadOldest(size_t limit, std::vector<Entry>& entries, std::string&) override {
    for (const Entry& entry : events) {
      if (entries.size() >= limit) break;
      entries.push_back(entry);
    }
    return true;
  }
  // Both ends are inclusive: with seqs 1 to 5 queued, first 2 and last 4 remove three events and
  // leave 1 and 5. A range that matches nothing still succeeds, with removed set to 0.
  bool RemoveRange(int64_t first, int64_t last, size_t& removed, std::string&) override {
    size_t before = events.size();
    std::erase_if(events, [&](const Entry& e) { return e.seq >= first && e.seq <= last; });
    removed = before - events.size();
    return true;
  }
  // Asking for more than is queued empties the queue and returns the number really removed, which
  // is 0 for an empty queue.
  size_t DropOldest(size_t count) override {
    size_t removed = 0;
    for (; removed < count && !events.empty(); ++removed) events.pop_front();
    return removed;
  }
  bool Clear(std::string&) override {
    events.clear();
    return true;
  }
  // An unknown key reads as an empty string, and the lookup also inserts it into the map, so an
  // unset key looks the same as one set to an empty value.
  std::string Meta(const std::string& key) override { return meta[key]; }
  bool SetMeta(const std::string& key, const std::string& value, std::string&) override {
    meta[key] = value;
    return true;
  }

  std::deque<Entry> events;
  bool full = false;  // every append fails, as on a full disk
  int64_t nextSeq = 1;
  std::map<std::string, std::string> meta;
};

// Keeps each request and its answer callback until the test answers it.
class ScriptedTransport : public AnalyticsTransport {
 public:
  struct Sent {
    Request request;
    Done done;
  };
  // Returns without calling done, so from the client's side the request stays in flight until the
  // test calls Answer.
  void Send(const Request& request, Done done) override {
    sent.push_back({request, std::move(done)});
  }
  /// Answers the oldest request not answered yet.
  void Answer(long status, double retryAfter = -1.0, std::string error = "") {
    // This leaves only Answer, not the calling test, but it does so before the index below could
    // run past the end of sent.
    ASSERT_LT(answered, sent.size()) << "no request is waiting for an answer";
    Reply reply;
    reply.status = status;
    reply.retryAfterSeconds = retryAfter;
    reply.error = std::move(error);
    // The index has already moved on when the callback runs, so anything that looks at Waiting
    // from inside it sees this request as answered.
    sent[answered++].done(reply);
  }
  size_t Waiting() const { return sent.size() - answered; }

  // Answered requests are kept, so an index into sent is the order of sending over the whole test;
  // answered marks where the unanswered ones begin.
  std::vector<Sent> sent;
  size_t answered = 0;
};

// A client on the scripted transport and a clock that moves only when the test says.
struct Fixture {
  // The raw pointers are taken before the backends are moved into the client, which owns them from
  // then on, so queue and transport are valid only while client lives. With no sender thread, the
  // tests drive sending by calling Pump. The clock lambda holds this, so a Fixture has to stay at
  // its address.
  explicit Fixture(AnalyticsSettings settings = Settings()) {
    Analytics::Backends backends;
    auto queueOwned = std::make_unique<MemoryQueue>();
    auto transportOwned = std::make_unique<ScriptedTransport>();
    queue = queueOwned.get();
    transport = transportOwned.get();
    backends.store = std::move(queueOwned);
    backends.transport = std::move(transportOwned);
    backends.senderThread = false;
    backends.now = [this] { return now; };
    settings.dataDir = temp.Path();
    client = std::make_unique<Analytics>(settings, std::move(backends));
  }

  // The 1000 s send interval is far longer than the retry delays of at most 20 s, so a test that
  // advances past a few retries does not also trigger an interval send.
  static AnalyticsSettings Settings() {
    AnalyticsSettings settings;
    settings.endpoint = "https://collector.example";
    settings.key = "test-key";
    settings.retryBaseSeconds = 2.0;
    settings.retryMaxSeconds = 20.0;
    settings.sendIntervalSeconds = 1000.0;
    return settings;
  }

  // The numbers run on across calls, so each event logged here has its own n and a test can tell
  // exactly which events a request carried.
  void Log(int count) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(client->LogEvent("numbered", Json{{"n", next++}}));
  }
  void Advance(double seconds) {
    now += std::chrono::duration_cast<Analytics::Clock::duration>(
        std::chrono::duration<double>(seconds));
  }
  // The "n" of each event of a request.
  std::vector<int> Numbers(size_t request) const {
    std::vector<int> numbers;
    for (const std::string& line : transport->sent.at(request).request.lines) {
      numbers.push_back(Json::parse(line)["properties"]["n"].get<int>());
    }
    return numbers;
  }

  TempFolder temp;
  Analytics::Clock::time_point now{std::chrono::hours(1)};
  MemoryQueue* queue = nullptr;
  ScriptedTransport* transport = nullptr;
  // Declared after temp and now, so it is destroyed before them, and the data folder and the clock
  // are still there while the client shuts down.
  std::unique_ptr<Analytics> client;
  int next = 0;
};

// The delay of the retry line "retrying in X s", or -1.
double RetryDelay(const LogCapture& log) {
  // The first matching line wins, so a test that reads several delays needs a new LogCapture for
  // each one.
  for (const std::string& text : log.Texts()) {
    size_t at = text.find("retrying in ");
    // 12 is the length of "retrying in "; atof then reads the number and stops at the space before
    // the "s".
    if (at != std::string::npos) return std::atof(text.c_str() + at + 12);
  }
  return -1.0;
}

TEST(AnalyticsReplyPolicy, EachAnswerIsDoneSplitRetriedOrDropped) {
  enum class Outcome { Done, Retry, Drop };
  struct Case {
    long status;
    std::string error;
    Outcome outcome;
    std::string line;
  };
  // The retry lines stop just before the delay, since jitter makes that number unpredictable. 299
  // and 499 pin the upper ends of the done and drop ranges, while 101 and 302 show that a status
  // outside 2xx and 4xx is retried. 413 has its own test below.
  const Case cases[] = {
      {200, "", Outcome::Done, ""},
      {204, "", Outcome::Done, ""},
      {299, "", Outcome::Done, ""},
      {0, "no answer: timed out", Outcome::Retry,
       "[analytics] sending 4 events failed (no answer: timed out); retrying in "},
      {0, "no answer", Outcome::Retry,
       "[analytics] sending 4 events failed (no answer); retrying in "},
      {429, "", Outcome::Retry, "[analytics] sending 4 events failed (HTTP 429); retrying in "},
      {500, "", Outcome::Retry, "[analytics] sending 4 events failed (HTTP 500); retrying in "},
      {503, "", Outcome::Retry, "[analytics] sending 4 events failed (HTTP 503); retrying in "},
      {302, "", Outcome::Retry, "[analytics] sending 4 events failed (HTTP 302); retrying in "},
      {101, "", Outcome::Retry, "[analytics] sending 4 events failed (HTTP 101); retrying in "},
      {400, "", Outcome::Drop,
       "[analytics] the endpoint refused 4 events with HTTP 400; dropped them"},
      {401, "", Outcome::Drop,
       "[analytics] the endpoint refused 4 events with HTTP 401; dropped them"},
      {404, "", Outcome::Drop,
       "[analytics] the endpoint refused 4 events with HTTP 404; dropped them"},
      {499, "", Outcome::Drop,
       "[analytics] the endpoint refused 4 events with HTTP 499; dropped them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Fixture f;
    LogCapture log;
    f.Log(4);
    f.client->UploadEvents();
    f.client->Pump();
    ASSERT_EQ(f.transport->Waiting(), 1u);
    EXPECT_EQ(f.Numbers(0), (std::vector<int>{0, 1, 2, 3}));
    f.transport->Answer(c.status, -1.0, c.error);
    f.client->Pump();
    Analytics::Stats stats = f.client->GetStats();
    switch (c.outcome) {
      case Outcome::Done:
        EXPECT_EQ(stats.delivered, 4u);
        EXPECT_EQ(f.client->QueuedCount(), 0u);
        EXPECT_TRUE(f.queue->events.empty());
        EXPECT_TRUE(log.Texts().empty());
        break;
      case Outcome::Retry:
        EXPECT_EQ(stats.retries, 1u);
        EXPECT_EQ(stats.delivered, 0u);
        EXPECT_EQ(f.queue->events.size(), 4u);
        EXPECT_EQ(log.Count(c.line), 1);
        // A retry is not logged as an error because the events are still queued; a drop loses them
        // and counts as one error.
        EXPECT_EQ(log.ErrorCount(), 0);
        break;
      case Outcome::Drop:
        EXPECT_EQ(stats.refused, 4u);
        EXPECT_TRUE(f.queue->events.empty());
        EXPECT_EQ(log.Count(c.line), 1);
        EXPECT_EQ(log.ErrorCount(), 1);
        break;
    }
    // Nothing else goes out until the next send is due.
    f.client->Pump();
    // The clock has not moved, so a retry is still waiting out its delay, and in the other two
    // outcomes the queue is empty.
    EXPECT_EQ(f.transport->Waiting(), 0u);
  }
}

TEST(AnalyticsReplyPolicy, ARetryResendsTheSameEventsOnlyOnceItsDelayHasPassed) {
  Fixture f;
  LogCapture log;
  f.Log(3);
  f.client->UploadEvents();
  f.client->Pump();
  f.transport->Answer(503);
  f.client->Pump();
  double delay = RetryDelay(log);
  // The first delay is the base (2 s) times a jitter from 0.5 to 1.
  ASSERT_GE(delay, 1.0);
  ASSERT_LE(delay, 2.0);
  // The delay comes from the rounded text of the log line, so the check steps 0.02 s to either
  // side of it: for 1.50 that means a Pump at 1.48, which must not send, and one at 1.52, which
  // must.
  f.Advance(delay - 0.02);
  f.client->Pump();
  EXPECT_EQ(f.transport->sent.size(), 1u) << "sent again before the delay was over";
  f.Advance(0.04);
  f.client->Pump();
  ASSERT_EQ(f.transport->sent.size(), 2u);
  EXPECT_EQ(f.transport->sent[1].request.body, f.transport->sent[0].request.body);
  f.transport->Answer(200);
  // There is no Pump after this answer, so the delivery has to show in the stats without one.
  EXPECT_EQ(f.client->GetStats().delivered, 3u);
}

TEST(AnalyticsReplyPolicy, TheBackoffDoublesWithJitterUpToItsLimit) {
  Fixture f;
  f.Log(1);
  f.client->UploadEvents();
  double base = 2.0;
  double limit = 20.0;
  for (int failure = 1; failure <= 7; ++failure) {
    SCOPED_TRACE(failure);
    // A new capture for each round, so that RetryDelay finds this round's line and not the first
    // one.
    LogCapture log;
    f.client->Pump();
    ASSERT_EQ(f.transport->Waiting(), 1u);
    f.transport->Answer(500);
    f.client->Pump();
    // Doubling gives 2, 4, 8 and 16 s; the fifth failure would give 32 and is cut to 20, as are
    // the sixth and seventh. Jitter may take off up to half, so the third delay lies between 4 and
    // 8 s.
    double full = std::min(base * (1 << (failure - 1)), limit);
    double delay = RetryDelay(log);
    EXPECT_GE(delay, 0.5 * full - 0.005);
    EXPECT_LE(delay, full + 0.005);
    // Moves past the longest delay this round could have drawn, so the next Pump sends whatever
    // the jitter was.
    f.Advance(full + 0.01);
  }
  EXPECT_EQ(f.client->GetStats().retries, 7u);
  // A success starts the backoff again from the base.
  f.client->Pump();
  f.transport->Answer(200);
  f.Log(1);
  f.client->UploadEvents();
  f.client->Pump();
  LogCapture log;
  f.transport->Answer(500);
  f.client->Pump();
  // Without the reset this would be the eighth failure in a row, with a delay of at least 10 s.
  EXPECT_LE(RetryDelay(log), base + 0.005);
}

TEST(AnalyticsReplyPolicy, RetryAfterLongerThanTheBackoffIsHonoured) {
  Fixture f;
  LogCapture log;
  f.Log(2);
  f.client->UploadEvents();
  f.client->Pump();
  f.transport->Answer(429, 9.0);
  f.client->Pump();
  // A first backoff is at most 2 s, so the 9 s from the reply wins, and it is used as given,
  // without jitter.
  EXPECT_NEAR(RetryDelay(log), 9.0, 0.005);
  f.Advance(8.9);
  f.client->Pump();
  EXPECT_EQ(f.transport->sent.size(), 1u);
  f.Advance(0.2);
  f.client->Pump();
  EXPECT_EQ(f.transport->sent.size(), 2u);
}

TEST(AnalyticsReplyPolicy, A413HalvesTheBatchUntilOneEventIsLeftThenDropsIt) {
  Fixture f;
  LogCapture log;
  f.Log(8);
  f.client->UploadEvents();
  std::vector<size_t> sizes;
  for (int i = 0; i < 4; ++i) {
    f.client->Pump();
    ASSERT_EQ(f.transport->Waiting(), 1u);
    sizes.push_back(f.transport->sent.back().request.lines.size());
    // A split needs no delay: the clock stands still here, yet the next Pump sends the smaller
    // batch. Sizes 8, 4 and 2 are split, which makes three splits, and the fourth answer meets a
    // single event and drops it.
    f.transport->Answer(413);
  }
  f.client->Pump();
  EXPECT_EQ(sizes, (std::vector<size_t>{8, 4, 2, 1}));
  EXPECT_EQ(f.client->GetStats().splits, 3u);
  EXPECT_EQ(f.client->GetStats().refused, 1u);
  EXPECT_EQ(
      log.Count("[analytics] the endpoint refused an event as too large (HTTP 413); dropped it"),
      1);
  // The oldest event went; the next batch holds the rest, still one at a time until a success.
  f.client->Pump();
  ASSERT_EQ(f.transport->Waiting(), 1u);
  EXPECT_EQ(f.Numbers(4), (std::vector<int>{1}));
  f.transport->Answer(200);
  f.client->Pump();
  ASSERT_EQ(f.transport->Waiting(), 1u);
  // One success lifts the reduced size, so the six remaining events go together. They need no
  // second UploadEvents call, although they are fewer than the eight that fitted into the first
  // batch.
  EXPECT_EQ(f.Numbers(5), (std::vector<int>{2, 3, 4, 5, 6, 7}));
}

TEST(AnalyticsReplyPolicy, AFailureThatRepeatsPerEventIsOneLineAndThenItsCount) {
  AnalyticsSettings settings = Fixture::Settings();
  // With one event per batch there is nothing to split, so each 413 drops its event at once.
  settings.maxBatchEvents = 1;
  Fixture f(settings);
  LogCapture log;
  // A full disk: every event fails to queue, and says so once.
  f.queue->full = true;
  // The two event names alternate but share one count: the first failure, at i = 0, is logged as
  // level_finish, and the other 6,010 are only counted.
  for (int i = 0; i < 6011; ++i) {
    EXPECT_FALSE(f.client->LogEvent(i % 2 ? "level_start" : "level_finish", Json{{"n", i}}));
  }
  EXPECT_EQ(log.Count("cannot queue"), 1);
  f.queue->full = false;
  // The first event that is queued again brings out the held-back count, hence the second "cannot
  // queue" line.
  f.Log(1);
  EXPECT_EQ(log.Count("cannot queue"), 2);
  EXPECT_EQ(log.Count("[analytics] cannot queue 'level_finish': database or disk is full (and "
                      "6,010 more)"),
            1);
  // An endpoint that refuses each of many events as too large: one line, then the count once a
  // batch goes through.
  f.Log(6);
  f.client->UploadEvents();
  for (int i = 0; i < 6; ++i) {
    f.client->Pump();
    ASSERT_EQ(f.transport->Waiting(), 1u);
    f.transport->Answer(413);
  }
  f.client->Pump();
  const char* dropped =
      "[analytics] the endpoint refused an event as too large (HTTP 413); dropped it";
  EXPECT_EQ(log.Count(dropped), 1);
  EXPECT_EQ(f.client->GetStats().refused, 6u);
  ASSERT_EQ(f.transport->Waiting(), 1u);
  f.transport->Answer(200);
  f.client->Pump();
  // The summary line begins with the same text as the first line, so it is counted here too; six
  // refusals make one line and "5 more".
  EXPECT_EQ(log.Count(dropped), 2);
  EXPECT_EQ(log.Count(std::string(dropped) + " (and 5 more)"), 1);
}

TEST(AnalyticsReplyPolicy, OneRequestIsInFlightAtATime) {
  AnalyticsSettings settings = Fixture::Settings();
  settings.maxBatchEvents = 5;
  Fixture f(settings);
  f.Log(12);
  // No UploadEvents is needed, because a full batch is due by itself. The second and third Pump
  // send nothing, although seven more events are queued, since the first request has no answer
  // yet.
  for (int i = 0; i < 3; ++i) f.client->Pump();
  ASSERT_EQ(f.transport->sent.size(), 1u);
  EXPECT_EQ(f.Numbers(0), (std::vector<int>{0, 1, 2, 3, 4}));
  f.transport->Answer(200);
  f.client->Pump();
  ASSERT_EQ(f.transport->sent.size(), 2u);
  EXPECT_EQ(f.Numbers(1), (std::vector<int>{5, 6, 7, 8, 9}));
  // The last two are fewer than a batch: they wait for an upload request or the interval.
  f.transport->Answer(200);
  f.client->Pump();
  EXPECT_EQ(f.transport->sent.size(), 2u);
  f.Advance(1000.0);
  f.client->Pump();
  ASSERT_EQ(f.transport->sent.size(), 3u);
  EXPECT_EQ(f.Numbers(2), (std::vector<int>{10, 11}));
}

}  // namespace
