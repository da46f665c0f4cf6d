// The wiring of the executable: every scene file of the game names registered components, the
// level option sets both counters before the main scene, and a window session writes its input.

#include "app/engine_setup.h"
#include "app/headless_runner.h"
#include "app/input_script.h"
#include "app/log_file.h"
#include "app/window_runner.h"
#include "engine/base/log.h"
#include "engine/core/component_type.h"
#include "engine/core/trace.h"
#include "engine/data/json_file.h"
#include "engine/platform/binary_dictionary.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/data_folder_lock.h"
#include "engine/platform/preferences.h"
#include "game/flow/api/prefs_wrapper.h"
#include "game/flow/local_storage.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using testing_support::AssetsDir;

namespace fs = std::filesystem;

// Every component type named anywhere in a scene or template entry tree.
void CollectTypes(const nlohmann::json& node, std::set<std::string>& types) {
  // An object's own components are read first, then each of its values is walked, so entries
  // nested under any key are found. The set keeps a type used many times only once.
  if (node.is_object()) {
    if (node.contains("components") && node["components"].is_array()) {
      for (const auto& component : node["components"]) {
        if (component.contains("type") && component["type"].is_string()) {
          types.insert(component["type"].get<std::string>());
        }
      }
    }
    for (const auto& [key, value] : node.items()) CollectTypes(value, types);
  } else if (node.is_array()) {
    for (const auto& value : node) CollectTypes(value, types);
  }
}

// Gives each test a data folder of its own under the system's temporary folder, so stored progress
// neither comes from the player's real data nor passes from test to test.
class EngineSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::RegisterAllComponents();
    std::string pattern = (fs::temp_directory_path() / "cargoroad-setup-XXXXXX").string();
    std::vector<char> text(pattern.begin(), pattern.end());
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer that ends in a
    // zero byte; the string's own characters are copied for that.
    text.push_back('\0');
    ASSERT_NE(mkdtemp(text.data()), nullptr);
    dir = text.data();
    engine::DataFolder::SetOverride((dir / "data").string());
    // Reset only after the override is set, so that shared preferences left from an earlier test
    // are not used with the new folder.
    engine::Preferences::ResetShared();
  }
  void TearDown() override {
    // The shared preferences are let go while their folder still exists; only then is the override
    // lifted and the folder removed.
    engine::Preferences::ResetShared();
    engine::DataFolder::SetOverride("");
    std::error_code ignored;
    // With the error code passed in, a failed removal is reported there and does not throw out of
    // the teardown.
    fs::remove_all(dir, ignored);
  }
  fs::path dir;
};

TEST_F(EngineSetupTest, EveryComponentOfTheGamesFilesIsRegistered) {
  const std::vector<std::string> files = {"scenes/Main.json",
                                          "scenes/StartMenuScene.json",
                                          "scenes/Level1.json",
                                          "scenes/Level2.json",
                                          "scenes/Level3.json",
                                          "templates/Machine.json",
                                          "templates/Car.json",
                                          "templates/Obstacle.json",
                                          "templates/ObstacleWide.json",
                                          "templates/ObstacleCone.json",
                                          "templates/Ground.json",
                                          "templates/LevelCamera.json",
                                          "templates/HandTeacher.json",
                                          "templates/UiPraise.json"};
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    auto text = engine::data::ReadTextFile(AssetsDir() + "/" + file);
    ASSERT_TRUE(text) << text.Error();
    std::set<std::string> types;
    CollectTypes(nlohmann::json::parse(text.Value()), types);
    // Without this check a file in which no type was found would pass, as the loop below would
    // have nothing to test.
    EXPECT_FALSE(types.empty());
    for (const std::string& type : types) {
      // An expectation and not an assertion, so one run lists every unregistered type of every
      // file.
      EXPECT_NE(engine::ComponentTypes::FindByName(type), nullptr) << type << " is not registered";
    }
  }
}

TEST_F(EngineSetupTest, StartAtLevelSetsBothCountersOrLeavesThemAlone) {
  struct Case {
    int level;
    int expectedLevel;
    int expectedMax;
  };
  // The stored progress before each case: level 2 of at most 5.
  for (const Case& c :
       {Case{3, 3, 3}, Case{12, 12, 12}, Case{1, 1, 1}, Case{0, 2, 5}, Case{-4, 2, 5}}) {
    SCOPED_TRACE(c.level);
    // Stored again for each case, because the case before may have changed both counters.
    game::PrefsWrapper::SetMaxLevelReached(5);
    game::PrefsWrapper::SetLevel(2);
    // A level above zero replaces both counters, even downwards: starting at 3 lowers the maximum
    // from 5 to 3. Zero and negative levels leave the stored 2 and 5.
    app::StartAtLevel(c.level);
    EXPECT_EQ(game::PrefsWrapper::Level(), c.expectedLevel);
    EXPECT_EQ(game::PrefsWrapper::MaxLevelReached(), c.expectedMax);
  }
}

TEST_F(EngineSetupTest, ShutdownWritesEverythingThatWasSet) {
  game::LocalStorage::ResetForNewRun();
  game::PrefsWrapper::SetLevel(4);
  game::LocalStorage::SetGold(120);
  // A win in the last frame: its report never went out, and its counters are still held.
  engine::Preferences::Transaction win = game::PrefsWrapper::BeginTransaction();
  // Set while the transaction is open, so these values are still held back when the shutdown
  // begins. The 7 has to win over the level 4 set before it.
  game::PrefsWrapper::SetMaxLevelReached(7);
  game::PrefsWrapper::SetLevel(7);
  app::ShutdownServices();
  // The shutdown itself closes the transaction, although the test's handle to it is still in
  // scope.
  EXPECT_FALSE(win.IsOpen());
  // A second object opened on the file's path shows what reached the disk, not what the shared
  // preferences hold in memory.
  engine::Preferences stored((dir / "data" / engine::Preferences::kFileName).string());
  EXPECT_EQ(stored.GetInt("Level"), 7);
  EXPECT_EQ(stored.GetInt("MaxLevelReached"), 7);
  auto data =
      engine::BinaryDictionary::Load((dir / "data" / game::LocalStorage::kFileName).string());
  ASSERT_TRUE(data) << data.Error();
  EXPECT_EQ(data.Value().GetInt("gold"), 120);
  // The gold is set through static calls and would outlast this test's folder, so it is cleared
  // for the tests that follow.
  game::LocalStorage::ResetForNewRun();
}

TEST_F(EngineSetupTest, TheLevelOptionStartsTheMainSceneAtThatLevel) {
  struct Case {
    int level;
    const char* scene;
  };
  for (const Case& c : {Case{2, "Level2"}, Case{3, "Level3"}}) {
    SCOPED_TRACE(c.level);
    app::RunOptions options;
    options.scene = "Main";
    options.level = c.level;
    options.seconds = 0.5;
    options.assetsDir = AssetsDir();
    // Each level gets its own data folder and trace, so the run for level 3 does not start from
    // the progress stored by the run for level 2.
    options.dataDir = (dir / ("run" + std::to_string(c.level))).string();
    options.traceFile = (dir / ("trace" + std::to_string(c.level) + ".jsonl")).string();
    ASSERT_EQ(app::RunHeadless(options), 0);
    std::ifstream in(options.traceFile);
    std::string line;
    std::vector<std::string> loaded;
    // Stays at -1 if the trace never reports the key, which fails the comparison below. With
    // several reports the last one counts.
    int storedLevel = -1;
    // The trace holds one JSON object per line, so each line is parsed by itself.
    while (std::getline(in, line)) {
      auto event = nlohmann::json::parse(line);
      if (event.value("kind", "") == "scene_loaded") loaded.push_back(event.value("name", ""));
      if (event.value("kind", "") == "prefs" && event.value("key", "") == "Level") {
        storedLevel = event.value("value", -1);
      }
    }
    // Comparing the whole list checks the order as well: Main loads first, then the chosen level,
    // and no other scene within the half second.
    EXPECT_EQ(loaded, (std::vector<std::string>{"Main", c.scene}));
    EXPECT_EQ(storedLevel, c.level);
  }
}

TEST_F(EngineSetupTest, AWindowSessionWritesItsInputForAReplay) {
  // Lets the test run without a display, but a driver already chosen in the environment is kept.
  if (std::getenv("SDL_VIDEODRIVER") == nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  app::WindowOptions window;
  window.run.scene = "StartMenuScene";
  window.run.assetsDir = AssetsDir();
  window.run.dataDir = (dir / "window").string();
  window.seconds = 0.3;
  window.vsync = false;
  window.recordFile = (dir / "session.json").string();
  // The capture is by reference, so the data folder is read when the services are installed. This
  // holds because the window options outlive the run below.
  window.installServices = [&](engine::Engine& engine) {
    app::InstallServices(engine,
                         app::ServiceOptions{.headless = true, .dataDir = window.run.dataDir});
    app::InstallInterface(engine);
  };
  window.shutdownServices = [] { app::ShutdownServices(); };
  // The run has to return before the recording is read back.
  ASSERT_EQ(app::RunWindowed(window), 0);
  auto text = engine::data::ReadTextFile(window.recordFile);
  ASSERT_TRUE(text) << text.Error();
  // The recording goes through the parser for input scripts, so this also proves that a session
  // without input still gives a valid script.
  auto parsed = app::ParseInputScript(text.Value(), window.recordFile);
  ASSERT_TRUE(parsed) << parsed.Error();
  // Nobody touched the offscreen window: the session's input is empty, and says so.
  EXPECT_TRUE(parsed.Value().empty());
}

TEST(LogFileTest, ASecondCopyLeavesTheFirstOnesLogAloneAndNoLinkIsWrittenThrough) {
  namespace fs = std::filesystem;
  const testing_support::TempDir folder("cargoroad-log");
  const fs::path& root = folder.Path();
  const fs::path inUse = root / "in-use";
  const fs::path linked = root / "linked";
  fs::create_directories(inUse);
  fs::create_directories(linked);
  {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the second log opens.
    std::ofstream(inUse / "cargoroad.log") << "the first copy's lines\n";
    // Must stay alive while the second log opens: the held claim on the folder is what marks
    // another copy as running.
    engine::DataFolderLock first;
    ASSERT_EQ(first.Claim(inUse.string()), engine::DataFolderLock::Outcome::Held);
    // Asks for the ordinary log path, yet ends up on the second copy's name in the same folder.
    app::LogFile second((inUse / "cargoroad.log").string());
    ASSERT_TRUE(second.IsOpen());
    EXPECT_EQ(second.Path(), (inUse / app::LogFile::kSecondCopyName).string());
    engine::Log::Info("a line of the second copy");
  }
  // Read only after the block has ended, when the log object is gone and its file is closed.
  EXPECT_EQ(testing_support::ReadFile(inUse / "cargoroad.log"), "the first copy's lines\n");
  EXPECT_NE(testing_support::ReadFile(inUse / app::LogFile::kSecondCopyName)
                .find("a line of the second copy"),
            std::string::npos);
  // A link in the log's place is removed, and what it pointed to stays as it was.
  std::ofstream(root / "outside") << "outside";
  // The link leads out of the log's folder to a file with known content, so any write through it
  // would show.
  ASSERT_EQ(::symlink((root / "outside").c_str(), (linked / "cargoroad.log").c_str()), 0);
  {
    app::LogFile log((linked / "cargoroad.log").string());
    ASSERT_TRUE(log.IsOpen());
    engine::Log::Info("a line");
  }
  EXPECT_EQ(testing_support::ReadFile(root / "outside"), "outside");
  // Together with the next check this shows that a regular file took the link's place and received
  // the line.
  EXPECT_FALSE(fs::is_symlink(linked / "cargoroad.log"));
  EXPECT_NE(testing_support::ReadFile(linked / "cargoroad.log").find("a line"), std::string::npos);
}

}  // namespace
