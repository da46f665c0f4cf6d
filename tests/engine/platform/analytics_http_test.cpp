// The analytics client against a real HTTP collector on 127.0.0.1 that answers from a script and
// reads PostHog's batch contract.

#include "engine/base/log.h"
#include "engine/platform/analytics.h"
#include "engine/platform/http_post.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace {

using engine::Analytics;
using engine::AnalyticsSettings;
using engine::LogCapture;
using Json = nlohmann::ordered_json;
using platform_test::TempFolder;
using Clock = std::chrono::steady_clock;

/// One scripted answer; once the script runs out the collector answers 200.
struct Reply {
  int status = 200;
  std::string retryAfter;
  /// Waits this long before answering, past the client's timeout: counts as no answer. The
  /// collector's end cuts the wait short.
  double hangSeconds = 0.0;
};

class Collector {
 public:
  struct Request {
    Clock::time_point at;
    std::vector<std::string> ids;
    std::vector<int> ns;
    std::string apiKey;
    std::string path;
    int status = 0;
  };

  explicit Collector(std::vector<Reply> script = {}) : _script(std::move(script)) {
    _server.Post("/batch/", [this](const httplib::Request& request, httplib::Response& response) {
      Handle(request, response);
    });
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Collector() {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _closing = true;
    }
    _released.notify_all();
    _server.stop();
    _thread.join();
  }

  /// The host to configure: the client posts to its "/batch/".
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }
  int Port() const { return _port; }
  std::vector<Request> Requests() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
  }
  /// Times each insert id was taken with a 2xx answer.
  std::map<std::string, int> Accepted() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _accepted;
  }
  /// The "n" parameter of every accepted event, by insert id.
  std::map<std::string, int> AcceptedN() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _acceptedN;
  }

 private:
  void Handle(const httplib::Request& request, httplib::Response& response) {
    Request seen;
    seen.at = Clock::now();
    seen.path = request.path;
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_object() && body["batch"].is_array()) {
      seen.apiKey = body.value("api_key", "");
      for (const Json& event : body["batch"]) {
        seen.ids.push_back(event.value("uuid", ""));
        seen.ns.push_back(event["properties"].value("n", -1));
      }
    }
    Reply reply;
    size_t index = 0;
    {
      // Recorded on arrival, so that the order of requests is the order they came in.
      std::lock_guard<std::mutex> lock(_mutex);
      if (_next < _script.size()) reply = _script[_next++];
      index = _requests.size();
      _requests.push_back(seen);
    }
    std::unique_lock<std::mutex> lock(_mutex);
    if (reply.hangSeconds > 0.0) {
      _released.wait_for(lock, std::chrono::duration<double>(reply.hangSeconds),
                         [&] { return _closing; });
    }
    int status = reply.hangSeconds > 0.0 ? 0 : reply.status;
    _requests[index].status = status;
    if (status >= 200 && status < 300) {
      for (size_t i = 0; i < seen.ids.size(); ++i) {
        ++_accepted[seen.ids[i]];
        _acceptedN[seen.ids[i]] = seen.ns[i];
      }
    }
    response.status = reply.status;
    if (!reply.retryAfter.empty()) response.set_header("Retry-After", reply.retryAfter);
    response.set_content(R"({"status": 1})", "application/json");
  }

  httplib::Server _server;
  std::thread _thread;
  int _port = 0;
  mutable std::mutex _mutex;
  std::condition_variable _released;
  bool _closing = false;
  std::vector<Reply> _script;
  size_t _next = 0;
  std::vector<Request> _requests;
  std::map<std::string, int> _accepted;
  std::map<std::string, int> _acceptedN;
};

// The short times keep the failure cases quick, and the tests lean on them: a hang of 1.0 s must
// exceed the 0.5 s timeout, and a Retry-After of 1 s must exceed the longest backoff of 0.2 s.
AnalyticsSettings Settings(const TempFolder& folder, const std::string& url) {
  AnalyticsSettings settings;
  settings.dataDir = folder.Path();
  settings.endpoint = url;
  settings.key = "test-key";
  settings.timeoutSeconds = 0.5;
  settings.retryBaseSeconds = 0.05;
  settings.retryMaxSeconds = 0.2;
  return settings;
}

// Logs the numbers first to first + count - 1, so (analytics, 2, 5) logs 5 and 6. The return type
// has to be void for ASSERT_TRUE, which on failure leaves only this helper and not the calling
// test.
void LogNumbered(Analytics& analytics, int count, int first = 0) {
  for (int i = first; i < first + count; ++i) {
    ASSERT_TRUE(analytics.LogEvent("numbered", Json{{"n", i}}));
  }
}

// Every event 0..count-1 was taken exactly once, under one insert id each.
void ExpectExactlyOnce(const Collector& collector, int count) {
  std::set<int> numbers;
  for (const auto& [id, times] : collector.Accepted()) {
    EXPECT_EQ(times, 1) << "insert id " << id << " was accepted " << times << " times";
  }
  for (const auto& [id, n] : collector.AcceptedN()) {
    // An event resent under a fresh id would pass the first loop, since each id was taken once;
    // the repeated number gives it away.
    EXPECT_TRUE(numbers.insert(n).second) << "event " << n << " came under two insert ids";
  }
  // Distinct numbers, the right count and the right ends together leave no gap: 40 different
  // integers from 0 to 39 must be all of them.
  EXPECT_EQ(numbers.size(), static_cast<size_t>(count));
  if (!numbers.empty()) {
    EXPECT_EQ(*numbers.begin(), 0);
    EXPECT_EQ(*numbers.rbegin(), count - 1);
  }
}

TEST(AnalyticsDelivery, EachKindOfFailureEndsInExactlyOnceDelivery) {
  struct Case {
    const char* label;
    std::vector<Reply> script;
    int events;
  };
  const Case cases[] = {
      {"200", {}, 30},
      {"500 then 200", {{500}}, 30},
      {"503 twice then 200", {{503}, {503}}, 30},
      {"429 with Retry-After", {{429, "0"}}, 30},
      {"413 splits the batch", {{413}}, 40},
      {"a hang past the timeout", {{200, "", 1.0}}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder temp;
    Collector collector(c.script);
    {
      Analytics analytics(Settings(temp, collector.Url()));
      LogNumbered(analytics, c.events);
      ASSERT_TRUE(analytics.WaitUntilDelivered(10.0));
      EXPECT_EQ(analytics.GetStats().delivered, static_cast<uint64_t>(c.events));
      // Retried and split batches must not be counted as refused; refusal means that the events
      // were given up.
      EXPECT_EQ(analytics.GetStats().refused, 0u);
    }
    ExpectExactlyOnce(collector, c.events);
    auto requests = collector.Requests();
    // Each scripted failure uses up one request, and at least one more is needed to deliver. This
    // also guards the indexing below.
    ASSERT_GE(requests.size(), c.script.size() + 1);
    // A batch that failed is sent again with the same insert ids, first thing.
    if (!c.script.empty() && c.script.front().status != 413) {
      // A 413 is left out because its second request carries only half of the ids.
      EXPECT_EQ(requests[0].ids, requests[1].ids);
    }
  }
}

TEST(AnalyticsDelivery, BatchesHoldAtMostFiftyEventsInOrderWithTheKeyInTheBody) {
  TempFolder temp;
  Collector collector;
  {
    Analytics analytics(Settings(temp, collector.Url()));
    LogNumbered(analytics, 120);
    ASSERT_TRUE(analytics.WaitUntilDelivered(10.0));
  }
  ExpectExactlyOnce(collector, 120);
  int expected = 0;
  for (const auto& request : collector.Requests()) {
    EXPECT_LE(request.ids.size(), 50u);
    EXPECT_EQ(request.apiKey, "test-key");
    EXPECT_EQ(request.path, "/batch/");
    for (int n : request.ns) EXPECT_EQ(n, expected++);
  }
  EXPECT_EQ(expected, 120);
}

TEST(AnalyticsDelivery, BatchesStayUnderTheByteLimit) {
  TempFolder temp;
  Collector collector;
  AnalyticsSettings settings = Settings(temp, collector.Url());
  settings.maxBatchBytes = 4000;
  {
    Analytics analytics(settings);
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(analytics.LogEvent("padded", Json{{"n", i}, {"pad", std::string(500, 'p')}}));
    }
    ASSERT_TRUE(analytics.WaitUntilDelivered(10.0));
  }
  ExpectExactlyOnce(collector, 20);
  for (const auto& request : collector.Requests()) {
    // The padding alone takes 500 bytes per event, so no more than 8 events can fit in 4000 bytes,
    // whatever the other fields add.
    EXPECT_LE(request.ids.size(), 4000u / 500u);
    EXPECT_GE(request.ids.size(), 1u);
  }
}

TEST(AnalyticsDelivery, RetryAfterIsHonoured) {
  TempFolder temp;
  Collector collector(std::vector<Reply>{{429, "1"}});
  Analytics analytics(Settings(temp, collector.Url()));
  LogNumbered(analytics, 3);
  ASSERT_TRUE(analytics.WaitUntilDelivered(10.0));
  auto requests = collector.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Measured between arrivals at the collector, on a steady clock that changes of the system time
  // do not disturb.
  double waited = std::chrono::duration<double>(requests[1].at - requests[0].at).count();
  // The client's own backoff is at most 0.2 s here; only the server's request explains a second.
  EXPECT_GE(waited, 0.95);
  EXPECT_EQ(requests[0].ids, requests[1].ids);
}

TEST(AnalyticsDelivery, ATooLargeBatchIsSplitInHalves) {
  TempFolder temp;
  Collector collector(std::vector<Reply>{{413}, {413}});
  {
    Analytics analytics(Settings(temp, collector.Url()));
    LogNumbered(analytics, 40);
    ASSERT_TRUE(analytics.WaitUntilDelivered(10.0));
    // Two 413 answers mean two splits: 40 events become 20, then 10, and the 10 are taken. The
    // remaining events follow in later requests.
    EXPECT_EQ(analytics.GetStats().splits, 2u);
  }
  auto requests = collector.Requests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[0].ids.size(), 40u);
  EXPECT_EQ(requests[1].ids.size(), 20u);
  EXPECT_EQ(requests[2].ids.size(), 10u);
  ExpectExactlyOnce(collector, 40);
}

TEST(AnalyticsDelivery, OtherClientErrorsDropTheBatchWithOneErrorLine) {
  TempFolder temp;
  Collector collector(std::vector<Reply>{{400}});
  LogCapture log;
  {
    Analytics analytics(Settings(temp, collector.Url()));
    LogNumbered(analytics, 5);
    // The wait succeeds although nothing was delivered: it ends when no event is left to send, and
    // refused events have left the queue.
    ASSERT_TRUE(analytics.WaitUntilDelivered(10.0));
    EXPECT_EQ(analytics.GetStats().refused, 5u);
    LogNumbered(analytics, 2, 5);
    ASSERT_TRUE(analytics.WaitUntilDelivered(10.0));
    EXPECT_EQ(analytics.GetStats().delivered, 2u);
  }
  EXPECT_EQ(log.ErrorCount(), 1);
  EXPECT_EQ(log.Count("refused 5 events with HTTP 400"), 1);
  std::set<int> accepted;
  // The refused request is in Requests() as well, but only 2xx answers fill AcceptedN(), so 0 to 4
  // must be missing here.
  for (const auto& [id, n] : collector.AcceptedN()) accepted.insert(n);
  EXPECT_EQ(accepted, (std::set<int>{5, 6}));
}

TEST(AnalyticsDelivery, ARefusedConnectionKeepsTheEventsUntilTheCollectorIsBack) {
  TempFolder temp;
  int port = 0;
  {
    // A port that was just free: nothing listens on it once this collector is gone.
    Collector gone;
    port = gone.Port();
  }
  std::string url = "http://127.0.0.1:" + std::to_string(port);
  {
    Analytics analytics(Settings(temp, url));
    LogNumbered(analytics, 12);
    EXPECT_FALSE(analytics.WaitUntilDelivered(0.5));
    EXPECT_GE(analytics.GetStats().retries, 2u);
    EXPECT_EQ(analytics.QueuedCount(), 12u);
  }
  Collector collector;
  Analytics next(Settings(temp, collector.Url()));
  EXPECT_EQ(next.QueuedCount(), 12u);
  ASSERT_TRUE(next.WaitUntilDelivered(10.0));
  ExpectExactlyOnce(collector, 12);
}

TEST(AnalyticsDelivery, ABatchInFlightWhenTheClientDiesIsSentAgainWithTheSameIds) {
  TempFolder temp;
  Collector collector(std::vector<Reply>{{200, "", 3.0}});
  {
    AnalyticsSettings settings = Settings(temp, collector.Url());
    // The timeout is longer than the 3 s hang, so the request is still open when the client is
    // destroyed, instead of having already failed by itself.
    settings.timeoutSeconds = 5.0;
    Analytics analytics(settings);
    LogNumbered(analytics, 8);
    analytics.UploadEvents();
    // Waits about a second at most for the request to arrive; it is visible at once because the
    // collector records it before hanging.
    for (int i = 0; i < 500 && collector.Requests().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The collector has the request but has not answered: the client goes away now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  {
    Analytics restarted(Settings(temp, collector.Url()));
    EXPECT_EQ(restarted.QueuedCount(), 8u);
    ASSERT_TRUE(restarted.WaitUntilDelivered(10.0));
  }
  auto requests = collector.Requests();
  // The first request was recorded as unanswered, and the script is used up by then, so the
  // restarted client's request gets the 200.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].ids, requests[1].ids);
  ExpectExactlyOnce(collector, 8);
}

TEST(AnalyticsDelivery, EventsAreSentOnTheirOwnAfterTheInterval) {
  TempFolder temp;
  Collector collector;
  AnalyticsSettings settings = Settings(temp, collector.Url());
  // The wait below lasts about 2 s, ten times this interval, which leaves room for a slow machine.
  settings.sendIntervalSeconds = 0.2;
  Analytics analytics(settings);
  LogNumbered(analytics, 3);
  EXPECT_EQ(analytics.QueuedCount(), 3u);
  // No upload is asked for: the timed send alone must empty the queue.
  for (int i = 0; i < 1000 && analytics.QueuedCount() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(analytics.QueuedCount(), 0u);
  ExpectExactlyOnce(collector, 3);
}

// The end of a run gives the analytics client kExitWaitMilliseconds. These check it with room
// to spare (the tests run side by side on a loaded machine), on a thread of their own so that an
// end that waits without end fails instead of hanging the test.
constexpr std::chrono::milliseconds kExitSlack{3000};

bool EndsInTime(bool& closed, double& seconds) {
  const std::chrono::milliseconds bound(Analytics::kExitWaitMilliseconds);
  const Clock::time_point started = Clock::now();
  std::future<bool> ended =
      std::async(std::launch::async, [bound] { return Analytics::ResetSharedWithin(bound); });
  const bool inTime = ended.wait_for(bound + kExitSlack) == std::future_status::ready;
  seconds = std::chrono::duration<double>(Clock::now() - started).count();
  // Without an end in time the future's destructor would wait too: leave the test instead.
  if (!inTime) return false;
  closed = ended.get();
  return true;
}

TEST(AnalyticsExit, AServerThatAcceptsAndNeverAnswersDoesNotHoldTheEndOfTheRun) {
  TempFolder temp;
  Collector collector(std::vector<Reply>{{200, "", 600.0}});
  AnalyticsSettings settings = Settings(temp, collector.Url());
  // Only the end of the run can cut this request short.
  settings.timeoutSeconds = 600.0;
  Analytics::SetShared(std::make_unique<Analytics>(settings));
  LogNumbered(Analytics::Shared(), 6);
  Analytics::Shared().UploadEvents();
  for (int i = 0; i < 2500 && collector.Requests().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(collector.Requests().size(), 1u);
  LogCapture log;
  bool closed = false;
  double seconds = 0.0;
  if (!EndsInTime(closed, seconds)) {
    ADD_FAILURE() << "the end of the run waited " << seconds << " s for the server";
    std::quick_exit(1);
  }
  EXPECT_EQ(Analytics::TryShared(), nullptr);
  // The cut request counts as no answer: nothing is dropped or told as refused.
  EXPECT_EQ(log.ErrorCount(), 0);
  EXPECT_EQ(log.Count("stay queued for the next start"), closed ? 0 : 1);
  // The next start sends the same six events, under the same insert ids, once.
  Analytics next(Settings(temp, collector.Url()));
  EXPECT_EQ(next.QueuedCount(), 6u);
  ASSERT_TRUE(next.WaitUntilDelivered(10.0));
  auto requests = collector.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].ids, requests[1].ids);
  ExpectExactlyOnce(collector, 6);
}

TEST(AnalyticsExit, AWaitForARetryEndsAtOnce) {
  TempFolder temp;
  // The server asks for ten minutes before the next try.
  Collector collector(std::vector<Reply>{{503, "600"}});
  Analytics::SetShared(std::make_unique<Analytics>(Settings(temp, collector.Url())));
  LogNumbered(Analytics::Shared(), 4);
  Analytics::Shared().UploadEvents();
  for (int i = 0; i < 2500 && Analytics::Shared().GetStats().retries == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(Analytics::Shared().GetStats().retries, 1u);
  bool closed = false;
  double seconds = 0.0;
  if (!EndsInTime(closed, seconds)) {
    ADD_FAILURE() << "the end of the run waited " << seconds << " s for the retry";
    std::quick_exit(1);
  }
  Analytics next(Settings(temp, collector.Url()));
  EXPECT_EQ(next.QueuedCount(), 4u);
  ASSERT_TRUE(next.WaitUntilDelivered(10.0));
  ExpectExactlyOnce(collector, 4);
}

// A proxy on 127.0.0.1 that answers nothing: it records every connection and what came on it,
// then closes it.
class RecordingProxy {
 public:
  RecordingProxy() {
    _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (::bind(_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(_socket, 16) != 0 ||
        ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "the proxy cannot listen";
    }
    _port = ntohs(address.sin_port);
    _thread = std::thread([this] { Serve(); });
  }
  ~RecordingProxy() {
    _stop = true;
    _thread.join();
    ::close(_socket);
  }

  /// The value for http_proxy and its kin.
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }
  /// What came on each connection so far.
  std::vector<std::string> Connections() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _connections;
  }

 private:
  void Serve() {
    while (!_stop) {
      pollfd listening{_socket, POLLIN, 0};
      if (::poll(&listening, 1, 20) <= 0) continue;
      int client = ::accept4(_socket, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string received;
      char buffer[4096];
      // Whatever the client sends in its first moments: a request line, headers and a body.
      for (auto until = Clock::now() + std::chrono::milliseconds(300); Clock::now() < until;) {
        pollfd incoming{client, POLLIN, 0};
        if (::poll(&incoming, 1, 20) <= 0) continue;
        ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        received.append(buffer, static_cast<size_t>(n));
      }
      ::close(client);
      std::lock_guard<std::mutex> lock(_mutex);
      _connections.push_back(received);
    }
  }

  int _socket = -1;
  int _port = 0;
  std::atomic<bool> _stop{false};
  std::thread _thread;
  mutable std::mutex _mutex;
  std::vector<std::string> _connections;
};

// Sets environment variables for one test and puts back what was there.
class ScopedEnvironment {
 public:
  ~ScopedEnvironment() {
    for (const auto& [name, value] : _saved) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  void Set(const std::string& name, const char* value) {
    if (_saved.find(name) == _saved.end()) {
      const char* old = std::getenv(name.c_str());
      _saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value, 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> _saved;
};

TEST(AnalyticsProxy, NothingReachesAProxyForALoopbackEndpoint) {
  const std::vector<std::vector<std::string>> variableSets = {
      {"http_proxy"},
      {"HTTP_PROXY"},
      {"all_proxy"},
      {"ALL_PROXY"},
      {"https_proxy"},
      {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "https_proxy", "HTTPS_PROXY"},
  };
  RecordingProxy proxy;
  for (const auto& variables : variableSets) {
    for (const char* host : {"127.0.0.1", "localhost"}) {
      std::string label = std::string(host) + " with";
      for (const std::string& name : variables) label += " " + name;
      SCOPED_TRACE(label);
      ScopedEnvironment environment;
      environment.Set("no_proxy", nullptr);
      environment.Set("NO_PROXY", nullptr);
      for (const std::string& name : variables) environment.Set(name, proxy.Url().c_str());
      TempFolder temp;
      Collector collector;
      std::string url = "http://" + std::string(host) + ":" + std::to_string(collector.Port());
      {
        Analytics analytics(Settings(temp, url));
        LogNumbered(analytics, 5);
        ASSERT_TRUE(analytics.WaitUntilDelivered(10.0));
      }
      ExpectExactlyOnce(collector, 5);
      EXPECT_TRUE(proxy.Connections().empty());
    }
  }
}

TEST(AnalyticsProxy, AnHttpsEndpointTakesTheProxyOfTheEnvironmentThroughATunnel) {
  RecordingProxy proxy;
  ScopedEnvironment environment;
  environment.Set("no_proxy", nullptr);
  environment.Set("NO_PROXY", nullptr);
  environment.Set("https_proxy", proxy.Url().c_str());
  TempFolder temp;
  {
    Analytics analytics(Settings(temp, "https://collector.invalid"));
    LogNumbered(analytics, 2);
    analytics.UploadEvents();
    for (int i = 0; i < 1000 && proxy.Connections().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The proxy answered nothing: the events stay queued.
    EXPECT_EQ(analytics.QueuedCount(), 2u);
  }
  auto connections = proxy.Connections();
  ASSERT_FALSE(connections.empty());
  // The proxy is asked for a tunnel to the endpoint, inside which TLS checks the endpoint's
  // certificate; the body, and the key in it, never reach the proxy.
  EXPECT_EQ(connections[0].rfind("CONNECT collector.invalid:443 ", 0), 0u) << connections[0];
  for (const std::string& seen : connections) {
    EXPECT_EQ(seen.find("test-key"), std::string::npos);
    EXPECT_EQ(seen.find("\"batch\""), std::string::npos);
  }
}

TEST(HttpPost, OnlyRequestsToThisMachineSkipTheProxy) {
  struct Case {
    const char* url;
    bool proxied;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8000/batch/", false},  {"http://127.9.8.7/batch/", false},
      {"http://localhost:8000/batch/", false},  {"http://[::1]:8000/batch/", false},
      {"https://localhost/batch/", false},      {"https://eu.i.posthog.com/batch/", true},
      {"https://127.0.0.1.example.com/", true}, {"https://[2001:db8::1]:443/batch/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(engine::HttpPost::UsesProxy(c.url), c.proxied);
  }
}

}  // namespace
