// The analytics client against the development collector (tools/collector), a real Python HTTP
// server on 127.0.0.1 that keeps PostHog's batch contract and writes the events to SQLite: how a
// broken answer or a refusal is handled, and a whole play session of the game's executable that
// is killed and started again.

#include "engine/base/log.h"
#include "engine/platform/analytics.h"
#include "support/test_files.h"
#include "temp_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::Analytics;
using engine::AnalyticsSettings;
using engine::LogCapture;
using testing_support::FindGame;
using Json = nlohmann::ordered_json;
using platform_test::TempFolder;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const std::string kKey = "phc_collector_test_key";

/// A child process with its output in a pipe (or a file) that is read line by line.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
        const std::string& outputFile = "") {
    int fds[2] = {-1, -1};
    if (outputFile.empty() && pipe(fds) != 0) return;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const std::string& e : extraEnv) env.push_back(e);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    _pid = fork();
    if (_pid == 0) {
      int out = outputFile.empty() ? fds[1]
                                   : open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(out, 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (outputFile.empty()) {
      close(fds[1]);
      _out = fds[0];
    }
  }
  ~Child() {
    Stop(SIGKILL);
    if (_out >= 0) close(_out);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return _pid > 0; }
  /// Sends signal and reaps the child; the exit status, or -1 when it was gone already.
  int Stop(int signal) {
    if (_pid <= 0) return -1;
    kill(_pid, signal);
    int status = 0;
    waitpid(_pid, &status, 0);
    _pid = -1;
    return status;
  }
  /// The next line of output that contains text, waiting up to seconds; nullopt on timeout.
  std::optional<std::string> WaitForLine(const std::string& text, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(seconds));
    for (;;) {
      size_t newline;
      while ((newline = _buffer.find('\n')) != std::string::npos) {
        std::string line = _buffer.substr(0, newline);
        _buffer.erase(0, newline + 1);
        _lines.push_back(line);
        if (line.find(text) != std::string::npos) return line;
      }
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (left <= 0 || _out < 0) return std::nullopt;
      pollfd fd{_out, POLLIN, 0};
      if (poll(&fd, 1, left) <= 0) continue;
      char chunk[4096];
      ssize_t n = read(_out, chunk, sizeof(chunk));
      if (n <= 0) return std::nullopt;
      _buffer.append(chunk, static_cast<size_t>(n));
    }
  }
  /// Every line read so far.
  const std::vector<std::string>& Lines() const { return _lines; }

 private:
  pid_t _pid = -1;
  int _out = -1;
  std::string _buffer;
  std::vector<std::string> _lines;
};

/// One row of the collector's events table.
struct Stored {
  std::string uuid;
  std::string event;
  std::string distinctId;
  std::string timestamp;
  Json properties;
  int receipts = 0;
};

/// Rows of a query on an SQLite file another process writes; each column as text.
std::vector<std::vector<std::string>> Query(const std::string& path, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return rows;
  }
  sqlite3_busy_timeout(db, 2000);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        row.emplace_back(text == nullptr ? "" : reinterpret_cast<const char*>(text));
      }
      rows.push_back(std::move(row));
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

/// The development collector on a free port of 127.0.0.1.
class Collector {
 public:
  explicit Collector(const TempFolder& folder, const std::string& reply = "",
                     const std::string& holdFile = "")
      : _db(folder.File("collector.sqlite3")) {
    std::vector<std::string> args = {
        CARGOROAD_PYTHON, CARGOROAD_COLLECTOR, "--db", _db, "--port", "0", "--key", kKey};
    if (!reply.empty()) args.insert(args.end(), {"--reply", reply});
    if (!holdFile.empty()) args.insert(args.end(), {"--hold-file", holdFile});
    _process = std::make_unique<Child>(args, std::vector<std::string>{"PYTHONUNBUFFERED=1"});
    auto line = _process->WaitForLine("listening on http://127.0.0.1:", 30.0);
    if (line) {
      size_t at = line->find("127.0.0.1:") + 10;
      _url = "http://127.0.0.1:" + std::to_string(std::stoi(line->substr(at)));
    }
  }

  /// The host to configure; empty when the collector did not start.
  const std::string& Url() const { return _url; }
  Child& Process() { return *_process; }
  /// Every stored event in the order it was first stored.
  std::vector<Stored> Events() const {
    std::vector<Stored> out;
    for (auto& row : Query(_db,
                           "SELECT uuid, event, distinct_id, timestamp, properties, receipts "
                           "FROM events ORDER BY rowid")) {
      out.push_back({row[0], row[1], row[2], row[3], Json::parse(row[4]), std::stoi(row[5])});
    }
    return out;
  }
  /// The status of every request, in order.
  std::vector<int> Statuses() const {
    std::vector<int> out;
    for (auto& row : Query(_db, "SELECT status FROM requests ORDER BY id")) {
      out.push_back(std::stoi(row[0]));
    }
    return out;
  }

 private:
  std::string _db;
  std::string _url;
  std::unique_ptr<Child> _process;
};

AnalyticsSettings Settings(const TempFolder& folder, const std::string& url) {
  AnalyticsSettings settings;
  settings.dataDir = folder.File("client");
  fs::create_directories(settings.dataDir);
  settings.endpoint = url;
  settings.key = kKey;
  settings.timeoutSeconds = 5.0;
  settings.retryBaseSeconds = 0.05;
  settings.retryMaxSeconds = 0.2;
  return settings;
}

TEST(AnalyticsCollector, BrokenAnswersAndRefusalsAreHandledAsByAnyServer) {
  struct Case {
    const char* label;
    const char* reply;
    // Events stored in the end, out of the 6 logged in two rounds of 3.
    size_t stored;
    uint64_t refused;
    bool retried;
    // Statuses the collector logged, in order.
    std::vector<int> statuses;
  };
  const Case cases[] = {
      {"bytes that are not HTTP are no answer: sent again", "garbage", 6, 0, true, {0, 200, 200}},
      {"a 200 whose body is not JSON counts as taken", "bad-json", 6, 0, false, {200, 200}},
      {"a 400 drops the batch with an error line", "400", 3, 3, false, {400, 200}},
      {"a 401 drops the batch with an error line", "401", 3, 3, false, {401, 200}},
      {"a 503 is retried", "503", 6, 0, true, {503, 200, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder temp;
    Collector collector(temp, c.reply);
    ASSERT_FALSE(collector.Url().empty()) << "the collector did not start";
    LogCapture log;
    {
      Analytics analytics(Settings(temp, collector.Url()));
      for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3; ++i) {
          ASSERT_TRUE(analytics.LogEvent("numbered", Json{{"n", round * 3 + i}}));
        }
        ASSERT_TRUE(analytics.WaitUntilDelivered(20.0));
      }
      EXPECT_EQ(analytics.GetStats().refused, c.refused);
      EXPECT_EQ(analytics.GetStats().retries > 0, c.retried);
      EXPECT_EQ(analytics.QueuedCount(), 0u);
    }
    auto events = collector.Events();
    EXPECT_EQ(events.size(), c.stored);
    for (const Stored& event : events) EXPECT_EQ(event.receipts, 1) << event.uuid;
    EXPECT_EQ(collector.Statuses(), c.statuses);
    EXPECT_EQ(log.ErrorCount(), c.refused > 0 ? 1 : 0);
    if (c.refused > 0) {
      EXPECT_EQ(log.Count("refused 3 events with HTTP " + std::string(c.reply)), 1);
    }
  }
}

TEST(AnalyticsCollector, ATooLargeBodyIsSplitUntilTheCollectorTakesIt) {
  TempFolder temp;
  Collector collector(temp, "413,413");
  ASSERT_FALSE(collector.Url().empty());
  {
    Analytics analytics(Settings(temp, collector.Url()));
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(analytics.LogEvent("numbered", Json{{"n", i}}));
    ASSERT_TRUE(analytics.WaitUntilDelivered(20.0));
    EXPECT_EQ(analytics.GetStats().splits, 2u);
  }
  auto events = collector.Events();
  ASSERT_EQ(events.size(), 12u);
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].properties["n"], i);
}

size_t QueuedInGame(const std::string& dataDir) {
  auto rows = Query(dataDir + "/analytics.sqlite3", "SELECT COUNT(*) FROM events");
  return rows.empty() ? 0 : std::stoul(rows[0][0]);
}

int StoredLevel(const std::string& dataDir) {
  auto rows = Query(dataDir + "/prefs.sqlite3", "SELECT value FROM prefs WHERE key = 'Level'");
  return rows.empty() ? 0 : std::stoi(rows[0][0]);
}

bool WaitFor(const std::function<bool()>& done, double seconds) {
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(seconds));
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A session of the game with the W key and real losses: Level1 won with W, Level2 lost (no
// steering) and restarted from the fail panel, then won with W, Level3 won with W. The game is
// killed with the first batch in the collector's hands and every later event only in its disk
// queue; a second run goes on at level 4, wins it with W and sends everything.
TEST(AnalyticsCollector, APlaySessionReachesTheCollectorOncePerInsertIdAcrossAKill) {
  auto game = FindGame();
  ASSERT_TRUE(game.has_value()) << "build the target cargoroad first";
  TempFolder temp;
  const std::string hold = temp.File("hold");
  platform_test::WriteBytes(hold, {'1'});
  Collector collector(temp, "", hold);
  ASSERT_FALSE(collector.Url().empty()) << "the collector did not start";
  const std::string data = temp.File("data");
  const fs::path inputs = fs::path(testing_support::AssetsDir()).parent_path() / "tests" /
                          "engine" / "platform" / "data";
  const std::string session = (inputs / "analytics_session.json").string();
  const std::string resume = (inputs / "analytics_session_resume.json").string();
  const std::vector<std::string> env = {"CARGOROAD_ANALYTICS_URL=" + collector.Url(),
                                        "CARGOROAD_ANALYTICS_KEY=" + kKey};
  auto play = [&](const std::vector<std::string>& extra, const std::string& tag) {
    std::vector<std::string> args = {game->string(), "--headless",
                                     "--scene",      "Main",
                                     "--seconds",    "100000",
                                     "--data-dir",   data,
                                     "--assets",     testing_support::AssetsDir(),
                                     "--trace",      temp.File(tag + ".trace.jsonl")};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<Child>(args, env, temp.File(tag + ".out"));
  };

  // The first run: the collector holds the first request; the session's eight reports queue up
  // behind it, and then the game is killed.
  auto first = play({"--level", "1", "--input", session}, "first");
  ASSERT_TRUE(first->Started());
  auto received = collector.Process().WaitForLine("received ", 60.0);
  ASSERT_TRUE(received) << "no request reached the collector";
  const size_t held = std::stoul(received->substr(received->find("received ") + 9));
  ASSERT_TRUE(WaitFor([&] { return QueuedInGame(data) == 8; }, 60.0))
      << QueuedInGame(data) << " events queued";
  // The stored level counter and the analytics queue have writer threads of their own, so the
  // last win's report can be queued a moment before the raised counter is on disk. The second
  // run goes on from what is stored, so the kill waits for both.
  ASSERT_TRUE(WaitFor([&] { return StoredLevel(data) == 4; }, 60.0))
      << "stored level " << StoredLevel(data);
  first->Stop(SIGKILL);
  // The held request is answered to a dead client: the collector keeps its events all the same.
  fs::remove(hold);
  for (size_t i = 0; i < held; ++i) ASSERT_TRUE(collector.Process().WaitForLine("stored ", 30.0));
  EXPECT_EQ(QueuedInGame(data), 8u);

  // The second run sends the queue, its in-flight batch again, and its own reports.
  auto second = play({"--input", resume}, "second");
  ASSERT_TRUE(
      WaitFor([&] { return collector.Events().size() >= 10 && QueuedInGame(data) == 0; }, 60.0))
      << collector.Events().size() << " events stored, " << QueuedInGame(data) << " queued";
  second->Stop(SIGKILL);

  struct Expected {
    const char* event;
    // Empty for level 4, whose scene depends on the levels there are.
    const char* scene;
    const char* result;
    // A win reports the level counter already raised.
    int levelCount;
  };
  const Expected expected[] = {
      {"level_start", "Level1", "", 1}, {"level_finish", "Level1", "win", 2},
      {"level_start", "Level2", "", 2}, {"level_finish", "Level2", "lose", 2},
      {"level_start", "Level2", "", 2}, {"level_finish", "Level2", "win", 3},
      {"level_start", "Level3", "", 3}, {"level_finish", "Level3", "win", 4},
      {"level_start", "", "", 4},       {"level_finish", "", "win", 5},
  };
  auto events = collector.Events();
  ASSERT_EQ(events.size(), std::size(expected));
  auto idBytes = platform_test::ReadBytes(data + "/install_id");
  std::string installId(idBytes.begin(), idBytes.end());
  if (!installId.empty()) installId.pop_back();
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    const Stored& event = events[i];
    EXPECT_EQ(event.event, expected[i].event);
    if (*expected[i].scene != 0) {
      EXPECT_EQ(event.properties["level_name"], expected[i].scene);
    }
    EXPECT_EQ(event.properties.value("result", ""), expected[i].result);
    EXPECT_EQ(event.properties["level_count"], expected[i].levelCount);
    EXPECT_EQ(event.distinctId, installId);
    EXPECT_EQ(event.timestamp.size(), 24u) << event.timestamp;
    // The batch in flight at the kill came twice under the same ids; everything else once.
    EXPECT_EQ(event.receipts, i < held ? 2 : 1);
    std::vector<std::string> keys;
    for (const auto& [key, value] : event.properties.items()) keys.push_back(key);
    ASSERT_GE(keys.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 3),
              (std::vector<std::string>{"level_number", "level_name", "level_count"}));
  }
  // The first run's session id differs from the second's.
  EXPECT_NE(events[0].properties["$session_id"], events[9].properties["$session_id"]);
  EXPECT_EQ(events[0].properties["$session_id"], events[7].properties["$session_id"]);
  // The key travelled only in the bodies: no output and no trace line holds it.
  for (const char* file : {"first.out", "second.out", "first.trace.jsonl", "second.trace.jsonl"}) {
    auto bytes = platform_test::ReadBytes(temp.File(file));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find(kKey), std::string::npos) << file;
  }
}

}  // namespace
