// The game killed with SIGKILL at random moments while it wins level after level, over and over
// in one data folder. After each kill the stored files must hold:
// - the two level counters as one pair (a win raises both, in one transaction);
// - a "level_finish" report for every level the counters reached (the report reaches the disk
//   no later than the counters), in the analytics queue or already delivered to analytics.jsonl;
// - no event twice, except one whose removal from the queue had not committed when the process
//   died (it was seen both delivered and still queued after that kill);
// - analytics.jsonl as whole events, but for a part of its last line left by a kill inside the
//   append, which the next run cuts off before it appends.
// CARGOROAD_WIN_KILLS sets the number of kills (scripts/kill_loop runs many more) and
// CARGOROAD_WIN_KILL_SEED the seed of the moments chosen.

#include "flow_fixture.h"

#include "engine/core/input.h"
#include "engine/platform/platform_components.h"
#include "engine/platform/posthog_batch.h"
#include "engine/platform/sqlite_database.h"
#include "engine/ui/ui_system.h"
#include "game/ui/game_ui_components.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace platform_test_files {
// Names in folder of files moved aside as damaged.
std::vector<std::string> CorruptCopies(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".corrupt-") != std::string::npos) names.push_back(name);
  }
  return names;
}
}  // namespace platform_test_files

namespace flow_test {
namespace {

// The monitor, the scene flow and the menu controller with its result panels, as in the main
// scene.
const char* kMainScene = R"({"objects": [
  {"name": "Monitor", "components": [{"type": "GameMonitor",
    "_sceneManager": {"ref": "flow", "component": "RSceneManager"},
    "_ui": {"ref": "ui", "component": "UIcontroller"},
    "_uiEffects": {"ref": "effects", "component": "UIeffects"}}]},
  {"name": "Flow", "id": "flow", "components": [
    {"type": "LevelSystem", "groups": [{"lowerRange": 9, "upperRange": 100000,
      "randomSelection": true, "levels": [{"level": "Level3", "probability": 1}]}]},
    {"type": "RSceneManager", "_randomLevelSelector": {"ref": "flow", "component": "LevelSystem"}}]},
  {"name": "UI", "id": "ui", "components": [{"type": "UIcontroller"}], "children": [
    {"name": "Win", "components": [{"type": "WinMenu"}]},
    {"name": "Fail", "components": [{"type": "FailMenu"}]}]},
  {"name": "Effects", "id": "effects", "components": [{"type": "UIeffects"}]}
]})";

int KillCount() {
  const char* text = std::getenv("CARGOROAD_WIN_KILLS");
  int kills = text != nullptr ? std::atoi(text) : 0;
  return kills > 0 ? kills : 50;
}

uint32_t KillSeed() {
  const char* text = std::getenv("CARGOROAD_WIN_KILL_SEED");
  return text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : 20261225u;
}

// The child: the game's flow in the data folder, a win every third frame, a frame every half
// millisecond. After each frame that sent a win's report it writes the number of reports so far
// to the pipe.
[[noreturn]] void PlayWins(const std::string& folder, int reportFd) {
  engine::Log::SetConsoleOutput(false);
  engine::DataFolder::SetOverride(folder);
  engine::AnalyticsSettings settings;
  settings.dataDir = folder;
  engine::Analytics::SetShared(std::make_unique<engine::Analytics>(settings));
  game::RegisterFlowComponents();
  engine::ui::RegisterUIComponents();
  game::RegisterGameUIComponents();
  TextScenes scenes;
  for (int i = 1; i <= 9; ++i) scenes.AddLevel("Level" + std::to_string(i));
  scenes.texts["Main"] = kMainScene;
  testing_support::EngineHarness engine;
  engine.SetSceneSource(&scenes);
  engine::ui::Install(engine.Get());
  engine.AddSystem(std::make_unique<engine::PlatformSystem>());
  if (!engine::SceneManager::LoadScene("Main")) _exit(3);
  engine.Frame(1.0 / 60.0);
  engine.Frame(1.0 / 60.0);
  int64_t reports = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int64_t frame = 0; std::chrono::steady_clock::now() < end; ++frame) {
    if (frame % 3 == 0) {
      engine::Input::Feed({engine::InputEvent::Type::KeyDown, engine::Vec2(0.0f), engine::Key::W});
      engine::Input::Feed({engine::InputEvent::Type::KeyUp, engine::Vec2(0.0f), engine::Key::W});
    }
    engine.Frame(1.0 / 60.0);
    // The win of the frame before sent its report in this one.
    if (frame % 3 == 1) {
      ++reports;
      if (::write(reportFd, &reports, sizeof(reports)) != sizeof(reports)) _exit(4);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  _exit(5);
}

// One event as stored, in either of the client's shapes.
struct StoredEvent {
  std::string text;
  std::string id;
  std::string name;
  nlohmann::json params;
};

std::optional<StoredEvent> ParseEvent(const std::string& text) {
  nlohmann::json event = nlohmann::json::parse(text, nullptr, false);
  if (!event.is_object()) return std::nullopt;
  StoredEvent stored;
  stored.text = text;
  for (const char* key : {"insert_id", "uuid"}) {
    if (event.contains(key) && event[key].is_string()) stored.id = event[key].get<std::string>();
  }
  for (const char* key : {"name", "event"}) {
    if (event.contains(key) && event[key].is_string()) stored.name = event[key].get<std::string>();
  }
  for (const char* key : {"params", "properties"}) {
    if (event.contains(key) && event[key].is_object()) stored.params = event[key];
  }
  if (stored.id.empty() || stored.name.empty()) return std::nullopt;
  return stored;
}

// What the data folder holds after a kill.
class Observer {
 public:
  explicit Observer(std::string folder) : _folder(std::move(folder)) {}

  // Reads what is new in analytics.jsonl and the whole queue, and checks the rules above.
  void Check() {
    ReadDelivered();
    std::vector<StoredEvent> queued = ReadQueue();
    std::set<std::string> queuedIds;
    for (const StoredEvent& event : queued) {
      EXPECT_TRUE(queuedIds.insert(event.id).second) << "event " << event.id << " queued twice";
      // Delivered and still queued: its removal had not committed when the process died, so it
      // will be delivered once more.
      if (_delivered.count(event.id) > 0) _mayRepeat.insert(event.id);
    }
    if (!_tail.empty()) {
      // The part of a line left by the kill must be of an event still queued, which the next
      // run writes again whole; otherwise that event is lost.
      bool queuedWhole = false;
      for (const StoredEvent& event : queued) {
        if (engine::PostHogBatch::Upgrade(event.text).compare(0, _tail.size(), _tail) == 0) {
          queuedWhole = true;
        }
      }
      EXPECT_TRUE(queuedWhole) << "analytics.jsonl ends in a part of a line of no queued event: "
                               << _tail;
    }
    std::set<int> reported;
    for (const auto& [id, event] : _deliveredEvents) AddLevel(event, reported);
    for (const StoredEvent& event : queued) AddLevel(event, reported);

    // Read only, so that closing here folds no journal back: the next run gets the files just
    // as the kill left them. A damaged file would be moved aside by that run, and the counters
    // would be seen to go back.
    engine::Preferences prefs(_folder + "/prefs.sqlite3", engine::PreferencesAccess::ReadOnly);
    EXPECT_TRUE(prefs.MovedAsidePath().empty()) << "the preferences file was damaged";
    EXPECT_TRUE(platform_test_files::CorruptCopies(_folder).empty())
        << "a file was moved aside as damaged";
    EXPECT_EQ(prefs.HasKey("Level"), prefs.HasKey("MaxLevelReached"));
    int level = prefs.GetInt("Level", 1);
    int maxLevel = prefs.GetInt("MaxLevelReached", 1);
    EXPECT_EQ(level, maxLevel) << "the pair of counters was split";
    EXPECT_GE(level, _level) << "the counters went back";
    _level = level;
    for (int won = 2; won <= level; ++won) {
      if (reported.count(won) == 0) {
        ADD_FAILURE() << "the counters reached level " << won << " but no level_finish of it is "
                      << "stored";
        break;
      }
    }
  }

  int Level() const { return _level; }
  size_t Delivered() const { return _deliveredEvents.size(); }
  size_t Repeated() const { return _repeats; }

 private:
  static void AddLevel(const StoredEvent& event, std::set<int>& levels) {
    if (event.name != "level_finish") return;
    EXPECT_EQ(event.params.value("result", ""), "win");
    if (event.params.contains("level_count") && event.params["level_count"].is_number_integer()) {
      levels.insert(event.params["level_count"].get<int>());
    }
  }

  void ReadDelivered() {
    std::ifstream file(_folder + "/analytics.jsonl", std::ios::binary);
    if (!file) return;
    file.seekg(static_cast<std::streamoff>(_offset));
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t start = 0;
    for (size_t newline = text.find('\n'); newline != std::string::npos;
         newline = text.find('\n', start)) {
      std::string line = text.substr(start, newline - start);
      start = newline + 1;
      std::optional<StoredEvent> event = ParseEvent(line);
      if (!event) {
        ADD_FAILURE() << "analytics.jsonl holds a line that is not an event: " << line;
        continue;
      }
      if (!_delivered.insert(event->id).second) {
        ++_repeats;
        EXPECT_EQ(_mayRepeat.count(event->id), 1u)
            << "event " << event->id << " was delivered twice, though its removal from the "
            << "queue had committed";
        _mayRepeat.erase(event->id);
      } else {
        _deliveredEvents.emplace(event->id, *event);
      }
    }
    // A kill inside the sender's append may leave a part of its last line (Linux can end a
    // write between pages when the signal comes). That batch is still queued, so the next run
    // cuts the part off and writes it again: the part stays unread here, and if the next run
    // appended after it instead, the line read then would not be an event.
    _offset += start;
    _tail = text.substr(start);
  }

  std::vector<StoredEvent> ReadQueue() {
    std::vector<StoredEvent> events;
    engine::SqliteDatabase db;
    if (!db.OpenReadOnly(_folder + "/analytics.sqlite3")) return events;
    engine::SqliteStatement all = db.Prepare("SELECT payload FROM events ORDER BY seq");
    EXPECT_TRUE(static_cast<bool>(all)) << db.LastError();
    if (!all) return events;
    while (all.Step()) {
      std::optional<StoredEvent> event = ParseEvent(all.ColumnText(0));
      if (!event) {
        ADD_FAILURE() << "the queue holds a row that is not an event: " << all.ColumnText(0);
        continue;
      }
      events.push_back(*event);
    }
    EXPECT_FALSE(all.Failed()) << db.LastError();
    return events;
  }

  std::string _folder;
  size_t _offset = 0;
  std::string _tail;
  int _level = 1;
  size_t _repeats = 0;
  std::set<std::string> _delivered;
  std::map<std::string, StoredEvent> _deliveredEvents;
  std::set<std::string> _mayRepeat;
};

TEST(KilledWhileWinning, CountersAndReportsSurviveEveryKill) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "cargoroad-win-kill-XXXXXX").string();
  std::vector<char> text(pattern.begin(), pattern.end());
  text.push_back('\0');
  ASSERT_NE(mkdtemp(text.data()), nullptr);
  const std::string folder = text.data();
  const int kills = KillCount();
  std::mt19937 random(KillSeed());
  Observer observer(folder);
  int64_t reportsSeen = 0;
  int64_t reportsAwaited = 0;
  constexpr uint64_t kWalBound = 1u << 20;
  uint64_t largestPrefsWal = 0;
  uint64_t largestAnalyticsWal = 0;
  for (int round = 0; round < kills && !HasFailure(); ++round) {
    SCOPED_TRACE("kill " + std::to_string(round + 1));
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      PlayWins(folder, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    int64_t reports = 0;
    auto readReports = [&](int64_t wanted) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (reports < wanted && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{pipeFds[0], POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0) continue;
        int64_t value = 0;
        if (::read(pipeFds[0], &value, sizeof(value)) != sizeof(value)) break;
        reports = value;
      }
      EXPECT_GE(reports, wanted) << "the game stopped winning";
      reportsAwaited += wanted;
    };
    if (round % 5 == 2) {
      // Right after the sender delivered events to the file, when their removal from the queue
      // may not have committed yet.
      readReports(1);
      const std::string delivered = folder + "/analytics.jsonl";
      std::error_code error;
      auto before = std::filesystem::file_size(delivered, error);
      if (error) before = 0;
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      for (;;) {
        auto now = std::filesystem::file_size(delivered, error);
        if ((!error && now != before) || std::chrono::steady_clock::now() > deadline) break;
      }
    } else if (round % 5 == 4) {
      // While the stores open and the first frames run.
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
    } else if (round % 10 == 8) {
      // A long run, so that the writer commits many times even on a slow disk.
      readReports(100);
    } else {
      // After some wins, at any moment of one.
      readReports(1 + static_cast<int64_t>(random() % 30));
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 1500));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the game ended by itself (status " << status << ")";
    // The journals as the kill left them, before anything here opens the files: each run folds
    // what the one before left, so they never grow from kill to kill.
    for (const char* name : {"/prefs.sqlite3-wal", "/analytics.sqlite3-wal"}) {
      std::error_code error;
      const auto size = std::filesystem::file_size(folder + name, error);
      if (error) continue;
      const bool prefs = std::string(name) == "/prefs.sqlite3-wal";
      uint64_t& largest = prefs ? largestPrefsWal : largestAnalyticsWal;
      largest = std::max<uint64_t>(largest, size);
      EXPECT_LT(size, kWalBound) << name << " after the kill";
    }
    reportsSeen += reports;
    observer.Check();
  }
  // The loop means something only if the game won and its counters got somewhere.
  EXPECT_GE(reportsSeen, reportsAwaited);
  EXPECT_GT(observer.Level(), 1);
  std::printf(
      "%d kills: %lld reports seen, level %d reached, %zu events delivered, %zu "
      "delivered again after a kill; largest journals after a kill: prefs %llu bytes (bound %llu), "
      "analytics %llu bytes\n",
      kills, static_cast<long long>(reportsSeen), observer.Level(), observer.Delivered(),
      observer.Repeated(), static_cast<unsigned long long>(largestPrefsWal),
      static_cast<unsigned long long>(kWalBound),
      static_cast<unsigned long long>(largestAnalyticsWal));
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace flow_test
