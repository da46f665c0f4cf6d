// The built program as a player or a script starts it: what it refuses on its command line and
// how it says so, where it goes without a display, what it plays by default, and that a headless
// run that renders still stops on SIGTERM.

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::AssetsDir;
using testing_support::ReadFile;

struct GameRun {
  int exitCode = -1;
  std::string output;
};

class ExecutableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "cargoroad-exe-XXXXXX").string();
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    ASSERT_NE(mkdtemp(text.data()), nullptr);
    dir = text.data();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // Runs the game with arguments (already quoted for the shell) and an environment prefix,
  // stopped after a minute at most, and returns its exit code and everything it printed.
  GameRun Game(const std::string& arguments, const std::string& environment = "") {
    const fs::path output = dir / "out.txt";
    const std::string command = environment + " timeout 60 '" CARGOROAD_EXECUTABLE "' " +
                                arguments + " > '" + output.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    GameRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadFile(output);
    return run;
  }
  std::string Data() const { return "--data-dir '" + (dir / "data").string() + "'"; }

  fs::path dir;
};

TEST_F(ExecutableTest, RefusedValuesGetOneLineThatSaysWhatIsWanted) {
  struct Case {
    const char* arguments;
    const char* wanted;
  };
  const Case cases[] = {
      {"--level 0", "a whole number from 1 to 2147483646 is wanted, got '0'"},
      {"--level=-3", "a whole number from 1 to 2147483646 is wanted, got '-3'"},
      {"--level abc", "a whole number from 1 to 2147483646 is wanted, got 'abc'"},
      {"--level 99999999999", "a whole number from 1 to 2147483646 is wanted, got '99999999999'"},
      {"--level 2147483647", "a whole number from 1 to 2147483646 is wanted"},
      {"--data-dir ''", "a path is wanted, got an empty one"},
      {"--assets ''", "a path is wanted, got an empty one"},
      {"--dt nan", "a frame delta in seconds from 0.0001 to 0.333333 is wanted, got 'nan'"},
      {"--dt 1.0", "a frame delta in seconds from 0.0001 to 0.333333 is wanted, got '1.0'"},
      {"--seconds nan", "a number of seconds above 0"},
      {"--seconds inf", "a number of seconds above 0"},
      {"--at nan", "a number of seconds from 0"},
      {"--seconds 1e-9", "--seconds: at least one frame (0.0166667 s, the frame delta)"},
      {"--seconds 0.001 --dt 0.01", "--seconds: at least one frame (0.01 s"},
      {"--seed ''", "--seed: a whole number from 0 to 4294967295 is wanted, got ''"},
      {"--seed -1", "a whole number from 0 to 4294967295 is wanted, got '-1'"},
      {"--seed 4294967296", "a whole number from 0 to 4294967295 is wanted"},
      {"--seed 12abc", "a whole number from 0 to 4294967295 is wanted, got '12abc'"},
      // A value from outside that would print a forged line and a terminal escape.
      {"--level \"$(printf '1\\nerror: [prefs] FAKE\\033[31m')\"",
       "got '1\\nerror: [prefs] FAKE\\x1b[31m'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const GameRun run = Game(std::string("--headless ") + c.arguments);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find(c.wanted), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Could not convert"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("out of range"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Headless run"), std::string::npos) << "nothing ran";
    EXPECT_EQ(run.output.find("\nerror: [prefs] FAKE"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
  }
}

TEST_F(ExecutableTest, AnInputFilePastItsCapIsRefusedBeforeItIsHeld) {
  // A file one byte past the cap: refused with the file's name, no std::bad_alloc, nothing ran.
  const fs::path input = dir / "huge.json";
  {
    std::ofstream out(input, std::ios::binary);
    out << "[";
    const std::string spaces(1 << 20, ' ');
    for (int i = 0; i < 16; ++i) out << spaces;
  }
  const GameRun run =
      Game("--headless --scene Main --seconds 1 " + Data() + " --input '" + input.string() + "'");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find(input.string() + ": larger than 16777216 bytes"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("bad_alloc"), std::string::npos) << run.output;
}

TEST_F(ExecutableTest, WithoutADisplayTheWindowRunPointsToHeadless) {
  // No display named at all, and one named where nothing answers (SDL would fall back to its
  // offscreen driver and run unseen).
  for (const char* environment : {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
                                  "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:987"}) {
    SCOPED_TRACE(environment);
    const GameRun run = Game(Data(), environment);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Run with --headless"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Window run"), std::string::npos) << "no frame loop ran:\n"
                                                                << run.output;
  }
}

TEST_F(ExecutableTest, WithNoSceneNamedTheGameStartsAndTheDemoStaysAway) {
  const GameRun run = Game("--headless --seconds 1 " + Data());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Headless run of scene 'Main'"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("[demo]"), std::string::npos) << run.output;
}

TEST_F(ExecutableTest, TheWindowIsThePlayersUnlessDevSaysOtherwise) {
  struct Case {
    const char* name;
    const char* extra;
    bool console;
  };
  for (const Case& c : {Case{"player", "", false}, Case{"developer", " --dev", true}}) {
    SCOPED_TRACE(c.name);
    const fs::path data = dir / c.name;
    const fs::path trace = dir / (std::string(c.name) + ".jsonl");
    const GameRun run = Game("--seconds 1 --no-vsync --data-dir '" + data.string() + "' --trace '" +
                                 trace.string() + "'" + c.extra,
                             "SDL_VIDEODRIVER=offscreen");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Window run of scene 'Main'"), std::string::npos) << run.output;
    // The game's own lines: on the console for a developer only, in the log file and the trace
    // for both.
    EXPECT_EQ(run.output.find("CURRENT LEVEL: 1") != std::string::npos, c.console) << run.output;
    EXPECT_EQ(run.output.find("next scene name: Level1") != std::string::npos, c.console)
        << run.output;
    EXPECT_NE(ReadFile(data / "cargoroad.log").find("CURRENT LEVEL: 1"), std::string::npos);
    EXPECT_NE(ReadFile(trace).find("CURRENT LEVEL: 1"), std::string::npos);
  }
}

TEST_F(ExecutableTest, TheHeadlessDemoWithPlayerPrintsOnlyTheSummaryLines) {
  // scripts/play's run without a display: the autopilot wins the first level, and the console
  // holds the game's summary alone; the log lines ("moved", the scene flow's own) go to the file.
  const fs::path data = dir / "demo";
  const GameRun run = Game(
      "--headless --player --scene Main --level 1 --autopilot "
      "--end-with-level --seconds 60 --data-dir '" +
      data.string() + "'");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < run.output.size()) {
    size_t end = run.output.find('\n', start);
    if (end == std::string::npos) end = run.output.size();
    if (end > start) lines.push_back(run.output.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 2u) << run.output;
  EXPECT_EQ(lines[0].rfind("Headless run of scene 'Main'", 0), 0u) << run.output;
  EXPECT_EQ(lines[1].rfind("Autopilot on scene 'Level1': won", 0), 0u) << run.output;
  const std::string log = ReadFile(data / "cargoroad.log");
  EXPECT_NE(log.find("1_________1"), std::string::npos) << log;
  EXPECT_NE(log.find("moved"), std::string::npos) << log;
  // The developer's headless run keeps every line on the console.
  const GameRun developer = Game("--headless --seconds 1 " + Data());
  EXPECT_NE(developer.output.find("1_________1"), std::string::npos) << developer.output;
}

TEST_F(ExecutableTest, TheAssetsOptionCountsForSoundToo) {
  // A copy of the assets whose theme is a clip that only the copy has: found only when the sound
  // is looked up in the folder that --assets names, not beside the executable.
  const fs::path copy = dir / "assets";
  fs::copy(AssetsDir(), copy, fs::copy_options::recursive);
  fs::copy_file(copy / "audio" / "theme.ogg", copy / "audio" / "theme_copy.ogg");
  const fs::path main = copy / "scenes" / "Main.json";
  std::string scene = ReadFile(main);
  const std::string clip = "\"clip\": \"theme\"";
  const size_t at = scene.find(clip);
  ASSERT_NE(at, std::string::npos);
  scene.replace(at, clip.size(), "\"clip\": \"theme_copy\"");
  fs::remove(main);
  std::ofstream(main) << scene;
  const fs::path trace = dir / "trace.jsonl";
  const GameRun run = Game("--headless --seconds 1 --assets '" + copy.string() + "' --trace '" +
                               trace.string() + "' " + Data(),
                           "cd / && env -u CARGOROAD_ASSETS");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(ReadFile(trace).find("\"clip\":\"theme_copy\""), std::string::npos) << run.output;
}

TEST_F(ExecutableTest, AHeadlessRunThatRendersStopsOnSigtermAndSigint) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const std::string shot = (dir / "never.png").string();
    const std::string data = (dir / "data").string();
    std::vector<std::string> args = {CARGOROAD_EXECUTABLE, "--headless", "--screen", "108x192",
                                     "--screenshot",       shot,         "--at",     "1e9",
                                     "--data-dir",         data};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Well into its frames by then: the scene is loaded and the frame loop runs.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    kill(pid, signal);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 300 && done == 0; ++i) {
      done = waitpid(pid, &status, WNOHANG);
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the run went on for 30 s after the signal";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself, without its summary";
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_FALSE(fs::exists(shot));
  }
}

TEST_F(ExecutableTest, ASecondHeadlessCopyOnAFolderInUseStopsAndTheMemoryStoreWritesNothing) {
  ASSERT_EQ(Game("--headless --seconds 0.2 --level 5 " + Data()).exitCode, 0);
  const fs::path prefs = dir / "data" / "prefs.sqlite3";
  ASSERT_TRUE(fs::exists(prefs));
  // Held here as the first copy of the game holds it.
  const int lock = ::open((dir / "data" / "cargoroad.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  const std::string before = ReadFile(prefs);
  const GameRun second = Game("--headless --seconds 0.2 --level 9 " + Data());
  EXPECT_EQ(second.exitCode, 75) << second.output;
  EXPECT_NE(second.output.find("is in use by another copy of the game"), std::string::npos)
      << second.output;
  EXPECT_EQ(second.output.find("Headless run"), std::string::npos) << "nothing ran";
  // The memory store takes no lock and leaves the folder as it was.
  const GameRun check = Game("--headless --no-save --seconds 0.2 --level 9 " + Data());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("Headless run"), std::string::npos) << check.output;
  EXPECT_EQ(ReadFile(prefs), before);
  EXPECT_FALSE(fs::exists(dir / "data" / "prefs.sqlite3-wal"));
  ::close(lock);
  // A player's window never keeps its progress in memory only.
  const GameRun window = Game("--no-save " + Data());
  EXPECT_EQ(window.exitCode, 2);
  EXPECT_NE(window.output.find("--no-save is for headless runs and --dev only"), std::string::npos)
      << window.output;
}

}  // namespace
