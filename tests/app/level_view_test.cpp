// What a player sees of the level data, played through the game's own main scene with the real
// scene files: the car's visual root does not spin at the start, the tutorial hand swings and sits
// under the panels, the camera shows the road at least 3 seconds ahead of the car, the finish
// works in the middle of the screen, and a short tap becomes a command on the message bus.

#include "app/engine_setup.h"
#include "app/input_script.h"
#include "engine/base/log.h"
#include "engine/core/input.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/core/transform.h"
#include "engine/data/json_file.h"
#include "engine/data/project.h"
#include "engine/data/scene_files.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "game/driving/click_commands.h"
#include "game/driving/road_creator_mover.h"
#include "game/toolkit/mediator.h"
#include "support/engine_harness.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::Vec3;

constexpr double kDt = 1.0 / 60.0;
constexpr int kWidth = 1080;
constexpr int kHeight = 1920;

/// The main scene at a level, headless, with a replay's touches, stepped frame by frame.
class LevelRun {
 public:
  LevelRun(int level, const std::string& replay, const fs::path& dataDir) {
    app::RegisterAllComponents();
    auto project = engine::data::Project::LoadFile(testing_support::AssetsDir() + "/project.json");
    EXPECT_TRUE(project);
    engine::data::Project::SetCurrent(project.Value());
    engine::EngineSettings settings;
    settings.fixedDeltaTime = project.Value().fixedTimestep;
    settings.screenWidth = kWidth;
    settings.screenHeight = kHeight;
    _engine = std::make_unique<testing_support::EngineHarness>(settings);
    _scenes = std::make_unique<engine::data::SceneFiles>(testing_support::AssetsDir());
    _engine->SetSceneSource(_scenes.get());
    app::InstallServices(_engine->Get(), app::ServiceOptions{.headless = true, .dataDir = dataDir});
    app::InstallInterface(_engine->Get());
    app::StartAtLevel(level);
    std::vector<app::ScriptedEvent> events;
    if (!replay.empty()) {
      const fs::path path =
          fs::path(testing_support::AssetsDir()).parent_path() / "tests/game/flow/replays" / replay;
      auto parsed = app::ParseInputScript(testing_support::ReadFile(path), path.string());
      EXPECT_TRUE(parsed) << path;
      if (parsed) events = parsed.Value();
    }
    _player = std::make_unique<app::InputPlayer>(std::move(events));
    _sink = engine::Trace::AddSink([this](const std::string&, const engine::Trace::Fields& e) {
      if (e.value("kind", "") == "state" && e.value("state", "") == "won") won = true;
    });
    EXPECT_TRUE(engine::SceneManager::LoadScene("Main", engine::LoadSceneMode::Single));
  }
  ~LevelRun() {
    engine::Trace::RemoveSink(_sink);
    _player.reset();
    _engine.reset();
    app::ShutdownServices();
  }

  void Frame() {
    _player->FeedUntil(engine::Time::UnscaledTimeSinceStart() + kDt);
    _engine->Frame(kDt);
  }
  testing_support::EngineHarness& Engine() { return *_engine; }
  engine::Transform* Find(const std::string& path) {
    const size_t slash = path.find('/');
    engine::SceneObject* root = _engine->Find(path.substr(0, slash));
    if (root == nullptr) return nullptr;
    if (slash == std::string::npos) return &root->GetTransform();
    return root->GetTransform().Find(path.substr(slash + 1));
  }

  bool won = false;

 private:
  std::unique_ptr<testing_support::EngineHarness> _engine;
  std::unique_ptr<engine::data::SceneFiles> _scenes;
  std::unique_ptr<app::InputPlayer> _player;
  int _sink = 0;
};

class LevelViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "cargoroad-view-XXXXXX").string();
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    ASSERT_NE(mkdtemp(text.data()), nullptr);
    dir = text.data();
    engine::DataFolder::SetOverride((dir / "data").string());
    engine::Preferences::ResetShared();
  }
  void TearDown() override {
    engine::Preferences::ResetShared();
    engine::DataFolder::SetOverride("");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  fs::path dir;
};

/// The signed difference of two headings in degrees, in -180 .. 180.
float HeadingGap(float a, float b) {
  float d = std::fmod(a - b + 540.0f, 360.0f) - 180.0f;
  return d;
}

TEST_F(LevelViewTest, TheCarsVisualRootStartsFacingItsWayAndStays) {
  LevelRun run(4, "", dir / "data");
  float widest = 0.0f;
  bool seen = false;
  for (int frame = 0; frame < 120; ++frame) {
    run.Frame();
    engine::Transform* car = run.Find("CarRig/Car");
    engine::Transform* visual = run.Find("CarRig/Car/Visual");
    if (car == nullptr || visual == nullptr) continue;
    seen = true;
    widest = std::max(
        widest, std::fabs(HeadingGap(visual->EulerAngles().y, car->EulerAngles().y + 180.0f)));
  }
  ASSERT_TRUE(seen);
  EXPECT_LT(widest, 2.0f);
}

TEST_F(LevelViewTest, TheTutorialHandSwingsUnderThePanels) {
  LevelRun run(1, "", dir / "data");
  std::vector<float> xs;
  for (int frame = 0; frame < 90; ++frame) {
    run.Frame();
    if (engine::Transform* finger = run.Find("TutorialCanvas/Hand/Finger")) {
      xs.push_back(finger->LocalPosition().x);
    }
  }
  ASSERT_GT(xs.size(), 60u);
  const auto [low, high] = std::minmax_element(xs.begin(), xs.end());
  // One way of the swing takes 0.65 s: in a second and a half it has gone from one side to the
  // other, mirrored about the middle.
  EXPECT_GT(*high, 150.0f);
  EXPECT_LT(*low, -150.0f);
  auto* hand = run.Engine().Find("TutorialCanvas")->GetComponent<engine::ui::Canvas>();
  auto* panels = run.Engine().Find("Canvas")->GetComponent<engine::ui::Canvas>();
  ASSERT_NE(hand, nullptr);
  ASSERT_NE(panels, nullptr);
  EXPECT_LT(hand->SortOrder(), panels->SortOrder());
}

int taps = 0;
void CountTap(const std::shared_ptr<game::SingleClickCommand>&) { ++taps; }

TEST_F(LevelViewTest, TheMainSceneTurnsShortTapsIntoCommands) {
  LevelRun run(2, "", dir / "data");
  for (int frame = 0; frame < 30; ++frame) run.Frame();
  taps = 0;
  game::Mediator::Subscribe<game::SingleClickCommand>(&CountTap);
  auto press = [&](int frames) {
    engine::InputEvent down;
    down.type = engine::InputEvent::Type::PointerDown;
    down.position = engine::Vec2(540.0f, 700.0f);
    engine::Input::Feed(down);
    for (int i = 0; i < frames; ++i) run.Frame();
    engine::InputEvent up = down;
    up.type = engine::InputEvent::Type::PointerUp;
    engine::Input::Feed(up);
    for (int i = 0; i < 40; ++i) run.Frame();
  };
  press(3);  // 0.05 s: a tap
  press(30);  // half a second: a drag, not a tap
  press(5);
  game::Mediator::DeleteSubscriber<game::SingleClickCommand>(&CountTap);
  EXPECT_EQ(taps, 2);
}

struct ViewCase {
  int level;
  const char* replay;
};

void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.replay; }

class LevelCameraTest : public LevelViewTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(LevelCameraTest, ShowsThreeSecondsAheadAndTheFinishMidScreen) {
  const ViewCase c = GetParam();
  SCOPED_TRACE(c.replay);
  constexpr int kAhead = 180;  // frames in 3 seconds
  // The first run records where the car goes; the second, the same run again, asks in each frame
  // whether the place the car reaches 3 seconds later is on the screen.
  std::vector<Vec3> carPath;
  {
    LevelRun first(c.level, c.replay, dir / "first");
    for (int frame = 0; frame < 60 * 50 && !first.won; ++frame) {
      first.Frame();
      engine::Transform* car = first.Find("CarRig/Car");
      carPath.push_back(car != nullptr ? car->Position() : Vec3(0.0f));
    }
    ASSERT_TRUE(first.won);
  }
  LevelRun run(c.level, c.replay, dir / "second");
  int cruising = 0;
  int unseen = 0;
  bool stoppedSeen = false;
  Vec3 trunkOnScreen(0.0f);
  for (int frame = 0; frame < static_cast<int>(carPath.size()) && !run.won; ++frame) {
    run.Frame();
    engine::SceneObject* machine = run.Engine().Find("Machine");
    engine::SceneObject* camera = run.Engine().FindWithTag("MainCamera");
    if (machine == nullptr || camera == nullptr) continue;
    auto* mover = machine->GetComponent<game::RoadCreatorMover>();
    auto* view = camera->GetComponent<engine::render::Camera>();
    ASSERT_NE(mover, nullptr);
    ASSERT_NE(view, nullptr);
    const float speed = mover->ForwardSpeed();
    if (engine::Time::UnscaledTimeSinceStart() > 7.0 && speed > 4.0f &&
        game::RoadCreatorMover::NeedToMove() && frame + kAhead < static_cast<int>(carPath.size())) {
      // Below the top bar (the top tenth of the screen) and inside the sides.
      const Vec3 screen = view->WorldToScreenPoint(carPath[frame + kAhead], kWidth, kHeight);
      ++cruising;
      if (screen.z <= 0.0f || screen.y > 0.9f * kHeight || screen.x < 0.0f || screen.x > kWidth) {
        ++unseen;
      }
    }
    if (!game::RoadCreatorMover::NeedToMove() && speed == 0.0f && !stoppedSeen) {
      engine::Transform* trunk = run.Find("CarRig/Car/TrunkPoint");
      ASSERT_NE(trunk, nullptr);
      trunkOnScreen = view->WorldToScreenPoint(trunk->Position(), kWidth, kHeight);
      stoppedSeen = true;
    }
  }
  EXPECT_GT(cruising, 600);
  EXPECT_EQ(unseen, 0);
  ASSERT_TRUE(stoppedSeen);
  // The tube comes down on the trunk where the car stopped: in the middle of the screen.
  EXPECT_GT(trunkOnScreen.y, 0.3f * kHeight);
  EXPECT_LT(trunkOnScreen.y, 0.7f * kHeight);
  EXPECT_GT(trunkOnScreen.x, 0.25f * kWidth);
  EXPECT_LT(trunkOnScreen.x, 0.75f * kWidth);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelCameraTest,
                         ::testing::Values(ViewCase{2, "level2_win.json"},
                                           ViewCase{5, "level5_win.json"},
                                           ViewCase{9, "level9_win.json"}));

}  // namespace
