// The autopilot: its level grid and planner on shapes made here, and the game's executable
// driven by it: --verify over the test levels (and one that cannot be won), the map of a played
// level read pixel by pixel, and a recording that replays as it was played.

#include "autopilot/autopilot_planner.h"
#include "autopilot/level_grid.h"
#include "autopilot/level_map.h"
#include "autopilot/level_scan.h"
#include "engine/ui/image_library.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using autopilot::Footprint;
using autopilot::LevelGrid;
using autopilot::LevelScan;
using engine::Vec2;
using testing_support::AssetsDir;
using testing_support::FindGame;
using testing_support::ReadFile;
namespace fs = std::filesystem;

Footprint Rect(float x0, float z0, float x1, float z1, float minY = -1.0f, float maxY = 0.0f) {
  Footprint f;
  f.corners = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
  f.minY = minY;
  f.maxY = maxY;
  f.UpdateBounds();
  return f;
}

TEST(LevelGridTest, DistanceTransformMatchesBruteForce) {
  const int nx = 23;
  const int nz = 17;
  std::vector<uint8_t> blocked(static_cast<size_t>(nx * nz), 0);
  // A few scattered cells and a wall along one side.
  for (int k = 0; k < nz; ++k) blocked[static_cast<size_t>(k * nx)] = 1;
  for (int i : {5 * nx + 7, 12 * nx + 19, 3 * nx + 15, 16 * nx + 10})
    blocked[static_cast<size_t>(i)] = 1;
  std::vector<float> fast = autopilot::DistanceTransform(blocked, nx, nz);
  for (int k = 0; k < nz; ++k) {
    for (int i = 0; i < nx; ++i) {
      float best = 1e9f;
      for (int kk = 0; kk < nz; ++kk) {
        for (int ii = 0; ii < nx; ++ii) {
          if (blocked[static_cast<size_t>(kk * nx + ii)]) {
            best =
                std::min(best, std::hypot(static_cast<float>(i - ii), static_cast<float>(k - kk)));
          }
        }
      }
      ASSERT_NEAR(fast[static_cast<size_t>(k * nx + i)], best, 1e-4f) << i << "," << k;
    }
  }
}

TEST(LevelGridTest, FootprintDistances) {
  const Footprint square = Rect(0, 0, 2, 2);
  struct Case {
    const char* what;
    Footprint other;
    float distance;
  };
  const Case cases[] = {
      {"overlapping", Rect(1, 1, 3, 3), 0.0f},
      {"inside", Rect(0.5f, 0.5f, 1.0f, 1.0f), 0.0f},
      {"beside", Rect(3, 0, 4, 2), 1.0f},
      {"diagonal", Rect(3, 3, 4, 4), std::sqrt(2.0f)},
      {"crossing without a corner inside", Rect(-1, 0.5f, 3, 1.5f), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(square.Distance(c.other), c.distance, 1e-5f);
    EXPECT_NEAR(c.other.Distance(square), c.distance, 1e-5f);
  }
  EXPECT_NEAR(square.Distance(Vec2(1, 1)), 0.0f, 1e-6f);
  EXPECT_NEAR(square.Distance(Vec2(5, 1)), 3.0f, 1e-5f);
}

TEST(LevelGridTest, GroundEdgesAndObstaclesFromAbove) {
  LevelScan scan;
  scan.ground.push_back(Rect(-4, -10, 4, 60));
  // An obstacle too high for the car counts for nothing; a low one does.
  scan.obstacles.push_back(Rect(-1, 20, 1, 20.4f, 0.0f, 1.3f));
  scan.obstacles.push_back(Rect(-1, 30, 1, 30.4f, 3.0f, 4.0f));
  LevelGrid grid = LevelGrid::Build(scan, 1.0f, 0.2f, 0.8f);
  EXPECT_NEAR(grid.EdgeDistanceAt(0.1f, 10.1f), 3.9f, 0.21f);
  EXPECT_NEAR(grid.EdgeDistanceAt(3.5f, 10.1f), 0.5f, 0.21f);
  EXPECT_EQ(grid.EdgeDistanceAt(5.0f, 10.0f), 0.0f);
  EXPECT_TRUE(grid.Obstacle(grid.IndexAt(0.0f, 20.2f)));
  EXPECT_FALSE(grid.Obstacle(grid.IndexAt(0.0f, 30.2f)));
  EXPECT_NEAR(grid.ObstacleDistance(grid.IndexAt(0.1f, 23.1f)), 2.8f, 0.3f);
}

TEST(LevelGridTest, ALongLevelFitsAndAStrayHugeColliderDoesNotEatTheMemory) {
  struct Case {
    const char* what;
    Footprint ground;
    bool finishInside;
  };
  const Case cases[] = {
      {"a level 1,800 long", Rect(-6, -14, 6, 1800), true},
      {"a collider 5,000 square", Rect(-2500, -14, 2500, 4986), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LevelScan scan;
    scan.ground.push_back(c.ground);
    scan.finish.push_back(Rect(-3, 1780, 3, 1781));
    const LevelGrid grid = LevelGrid::Build(scan, 1.0f, 0.2f, 0.8f);
    EXPECT_LE(static_cast<long>(grid.Nx()) * grid.Nz(), LevelGrid::kMaxCells);
    EXPECT_LE(grid.Nz() * grid.Cell(), LevelGrid::kMaxExtent + 8.1f);
    const int finish = grid.IndexAt(0.0f, 1780.5f);
    EXPECT_EQ(finish >= 0 && grid.FinishCell(finish), c.finishInside);
  }
}

// A field with a wall across most of it: the way to the finish is through the gap.
LevelScan WallWithGap(float gapLeft, float gapRight) {
  LevelScan scan;
  scan.ground.push_back(Rect(-6, -10, 6, 80));
  scan.obstacles.push_back(Rect(-6, 30, gapLeft, 30.4f, 0.0f, 1.3f));
  scan.obstacles.push_back(Rect(gapRight, 30, 6, 30.4f, 0.0f, 1.3f));
  scan.finish.push_back(Rect(-3, 60, 3, 61, 0.0f, 3.0f));
  return scan;
}

TEST(AutopilotPlannerTest, SteersForTheGapInAWall) {
  autopilot::AutopilotPlanner planner;
  planner.SetGrid(LevelGrid::Build(WallWithGap(2.0f, 4.5f), 1.0f, 0.2f, 0.8f), Vec2(0, 0));
  ASSERT_TRUE(planner.ReachableFrom(Vec2(0, 0)));
  autopilot::MachineState state;
  state.position = Vec2(0, 20);
  state.speed = 5.0f;
  // Heading for the gap on the right, and the predicted road passes it clear of the wall.
  EXPECT_GT(planner.Decide(state, {}), 10.0f);
  int atWall = 0;
  for (const Vec2& p : planner.Predicted()) {
    if (std::fabs(p.y - 30.2f) > 0.4f) continue;
    ++atWall;
    EXPECT_GT(p.x, 2.5f);
    EXPECT_LT(p.x, 4.0f);
  }
  EXPECT_GT(atWall, 0);
}

TEST(AutopilotPlannerTest, AGapNarrowerThanTheCarHasNoWay) {
  struct Case {
    float width;
    bool reachable;
  };
  // The car is 1.4 wide: a gap of 1.9 is tight but open, one of 1.2 is shut.
  for (const Case& c : {Case{3.0f, true}, Case{1.9f, true}, Case{1.2f, false}}) {
    SCOPED_TRACE(c.width);
    autopilot::AutopilotPlanner planner;
    planner.SetGrid(LevelGrid::Build(WallWithGap(-c.width / 2, c.width / 2), 1.0f, 0.2f, 0.8f),
                    Vec2(0, 0));
    EXPECT_EQ(planner.ReachableFrom(Vec2(0, 0)), c.reachable);
  }
}

// Drives the planner's decisions in closed loop on a plain model of the machine (its heading
// eases towards the target by 4 x frame delta per frame, it runs at 5 units per second); returns
// whether the finish was reached and the smallest edge distance on the way. Diamonds that the
// machine passes within reach are taken out of the list, as the game picks them up.
std::pair<bool, float> DriveToFinish(autopilot::AutopilotPlanner& planner, Vec2 start,
                                     std::vector<Vec2>* diamonds = nullptr) {
  autopilot::MachineState state;
  state.position = start;
  state.speed = 5.0f;
  float target = 0.0f;
  float minEdge = 1e9f;
  const float frame = 1.0f / 60.0f;
  for (int f = 0; f < 60 * 40; ++f) {
    if (f % 6 == 0) target = planner.Decide(state, diamonds ? *diamonds : std::vector<Vec2>{});
    state.heading += (target - state.heading) * 4.0f * frame;
    const float rad = state.heading * 3.14159265f / 180.0f;
    state.position += Vec2(std::sin(rad), std::cos(rad)) * (state.speed * frame);
    const LevelGrid& grid = planner.Grid();
    minEdge = std::min(minEdge, grid.EdgeDistanceAt(state.position.x, state.position.y));
    if (minEdge <= 0.0f) return {false, 0.0f};
    if (diamonds) {
      diamonds->erase(
          std::remove_if(diamonds->begin(), diamonds->end(),
                         [&](Vec2 d) { return glm::length(d - state.position) < 1.0f; }),
          diamonds->end());
    }
    int cell = grid.IndexAt(state.position.x, state.position.y);
    if (cell >= 0 && grid.FinishCell(cell)) return {true, minEdge};
  }
  return {false, minEdge};
}

TEST(AutopilotPlannerTest, FollowsLanesThatTurnOverTheWater) {
  struct Case {
    const char* what;
    std::vector<Footprint> ground;
    Footprint finish;
  };
  const Case cases[] = {
      {"a step to the right",
       {Rect(-2, -10, 2, 24), Rect(-2, 14, 14, 30), Rect(10, 14, 14, 70)},
       Rect(10, 50, 14, 51)},
      {"a step to the left and back",
       {Rect(-2, -10, 2, 24), Rect(-12, 14, 2, 30), Rect(-12, 14, -8, 60), Rect(-12, 50, 2, 66),
        Rect(-2, 50, 2, 100)},
       Rect(-2, 85, 2, 86)},
      {"a bridge 1.6 wide",
       {Rect(-4, -10, 4, 20), Rect(-0.8f, 19, 0.8f, 50), Rect(-4, 49, 4, 90)},
       Rect(-3, 75, 3, 76)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LevelScan scan;
    scan.ground = c.ground;
    scan.finish.push_back(c.finish);
    autopilot::AutopilotPlanner planner;
    planner.SetGrid(LevelGrid::Build(scan, 1.0f, 0.2f, 0.8f), Vec2(0, 0));
    auto [reached, minEdge] = DriveToFinish(planner, Vec2(0, 0));
    EXPECT_TRUE(reached);
    EXPECT_GT(minEdge, 0.1f);
  }
}

TEST(AutopilotPlannerTest, TakesTheDiamondsWithinReachAndLeavesThoseOverTheEdge) {
  // A lane 10 wide: diamonds 0.8 off the middle, on alternating sides, lie on the way; those just
  // over the edge do not, and taking them would put the machine over it.
  LevelScan scan;
  scan.ground.push_back(Rect(-5, -10, 5, 150));
  scan.finish.push_back(Rect(-5, 130, 5, 131));
  autopilot::AutopilotPlanner planner;
  planner.SetGrid(LevelGrid::Build(scan, 1.0f, 0.2f, 0.8f), Vec2(0, 0));
  std::vector<Vec2> diamonds;
  for (int i = 0; i < 6; ++i)
    diamonds.push_back(Vec2(i % 2 == 0 ? 0.8f : -0.8f, 15.0f + 15.0f * i));
  const std::vector<Vec2> risky = {Vec2(5.9f, 112.0f), Vec2(-5.9f, 121.0f)};
  diamonds.insert(diamonds.end(), risky.begin(), risky.end());
  auto [reached, minEdge] = DriveToFinish(planner, Vec2(0, 0), &diamonds);
  EXPECT_TRUE(reached);
  EXPECT_GT(minEdge, 0.1f);
  EXPECT_EQ(diamonds, risky) << "every reachable diamond taken, none of those at the edge";
}

fs::path Fixture(const std::string& name) {
  return fs::path(AssetsDir()).parent_path() / "tests" / "app" / name;
}

class AutopilotGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto game = FindGame();
    ASSERT_TRUE(game.has_value()) << "build the target cargoroad first";
    _game = *game;
    _dir = _temp.Path();
  }

  /// Runs the game with arguments; returns the exit code, output in _output.
  int Run(const std::string& arguments, const std::string& tag) {
    const fs::path output = _dir / (tag + ".out");
    std::string command =
        "'" + _game.string() + "' " + arguments + " > '" + output.string() + "' 2>&1";
    int status = std::system(command.c_str());
    _output = ReadFile(output);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Data(const std::string& tag) const {
    return " --data-dir '" + (_dir / (tag + "-data")).string() + "'";
  }

  fs::path _game;
  testing_support::TempDir _temp{"cargoroad-autopilot"};
  fs::path _dir;
  std::string _output;
};

TEST_F(AutopilotGameTest, VerifyWinsLevelsItWasNeverShown) {
  const fs::path report = _dir / "report.json";
  ASSERT_EQ(Run("--verify --assets '" + Fixture("autopilot_levels").string() + "' --report '" +
                    report.string() + "'",
                "verify"),
            0)
      << _output;
  nlohmann::ordered_json rows = nlohmann::ordered_json::parse(ReadFile(report));
  ASSERT_TRUE(rows.is_array());
  std::vector<std::string> scenes;
  for (const auto& row : rows) {
    scenes.push_back(row["scene"]);
    SCOPED_TRACE(row.dump());
    std::vector<std::string> keys;
    for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "scene", "won", "time", "cargo_loaded", "cargo_delivered",
                        "diamonds_placed", "diamonds_picked", "diamond_share",
                        "min_obstacle_clearance", "min_edge_clearance", "cruise", "steering"}));
    EXPECT_TRUE(row["won"].get<bool>());
    EXPECT_GT(row["time"].get<double>(), 20.0);
    EXPECT_GT(row["cargo_loaded"].get<int>(), 0);
    EXPECT_LE(row["cargo_delivered"].get<int>(), row["cargo_loaded"].get<int>());
    EXPECT_LE(row["diamonds_picked"].get<int>(), row["diamonds_placed"].get<int>());
    if (row["diamonds_placed"].get<int>() > 0) {
      EXPECT_DOUBLE_EQ(row["diamond_share"].get<double>(),
                       std::round(100.0 * row["diamonds_picked"].get<int>() /
                                  row["diamonds_placed"].get<int>()) /
                           100.0);
    } else {
      EXPECT_TRUE(row["diamond_share"].is_null());
    }
    EXPECT_GT(row["min_edge_clearance"].get<double>(), 0.0);
    EXPECT_GE(row["cruise"].get<double>(), 4.0);
    EXPECT_LE(row["cruise"].get<double>(), 8.0);
    // Degrees turned per unit driven: a level that winds asks for some, none asks for a spin.
    EXPECT_GT(row["steering"].get<double>(), 0.0);
    EXPECT_LT(row["steering"].get<double>(), 20.0);
    // The table has the same row.
    EXPECT_NE(_output.find(row["scene"].get<std::string>() + " "), std::string::npos);
  }
  for (const char* scene : {"TestBridge", "TestSBend", "TestSlalom", "TestUnseen"}) {
    EXPECT_NE(std::find(scenes.begin(), scenes.end(), scene), scenes.end()) << scene;
  }
  for (const auto& row : rows) {
    if (row["scene"] == "TestSlalom") {
      EXPECT_EQ(row["diamonds_placed"].get<int>(), 8);
      EXPECT_GT(row["min_obstacle_clearance"].get<double>(), 0.0);
    }
  }
}

TEST_F(AutopilotGameTest, VerifyTakesMostDiamondsOfTheShippedLevels) {
  // The shipped levels place their diamonds on the way a player would drive; the autopilot takes
  // about four in five of them (275 of 350 over 49 levels), and one that fled them a third.
  const fs::path report = _dir / "shipped.json";
  ASSERT_EQ(Run("--verify --report '" + report.string() + "'", "shipped"), 0) << _output;
  int placed = 0;
  int picked = 0;
  for (const auto& row : nlohmann::json::parse(ReadFile(report))) {
    placed += row["diamonds_placed"].get<int>();
    picked += row["diamonds_picked"].get<int>();
  }
  ASSERT_GT(placed, 40);
  EXPECT_GE(static_cast<double>(picked) / placed, 0.7) << picked << " of " << placed;
  EXPECT_NE(
      _output.find("Diamonds taken: " + std::to_string(picked) + " of " + std::to_string(placed)),
      std::string::npos)
      << _output;
}

TEST_F(AutopilotGameTest, VerifyMeasuresHowFarInTimeTheWinningInputMayShift) {
  // Level3's winning input tolerates a shift of a few tenths of a second, not the whole range
  // tried: the figure measures the level, it does not stop at either end of the scale.
  const fs::path report = _dir / "tolerance.json";
  ASSERT_EQ(Run("--verify --tolerance --only Level3 --report '" + report.string() + "'", "shift"),
            0)
      << _output;
  const nlohmann::json row = nlohmann::json::parse(ReadFile(report)).at(0);
  SCOPED_TRACE(row.dump());
  const double early = row.at("time_early").get<double>();
  const double late = row.at("time_late").get<double>();
  EXPECT_GT(std::min(early, late), 0.0);
  EXPECT_LT(std::min(early, late), 1.5);
  EXPECT_DOUBLE_EQ(row.at("time_tolerance").get<double>(), std::min(early, late));
  EXPECT_NEAR(row.at("difficulty").get<double>(), 1.0 / (std::min(early, late) + 0.1), 0.01);
}

TEST_F(AutopilotGameTest, VerifyFailsALevelThatCannotBeWonAndMapsWhereItWasLost) {
  const fs::path report = _dir / "report.json";
  const fs::path maps = _dir / "maps";
  EXPECT_EQ(Run("--verify --only TestGap --assets '" + Fixture("autopilot_unwinnable").string() +
                    "' --report '" + report.string() + "' --maps '" + maps.string() + "'",
                "gap"),
            1)
      << _output;
  nlohmann::json rows = nlohmann::json::parse(ReadFile(report));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["scene"], "TestGap");
  EXPECT_FALSE(rows[0]["won"].get<bool>());
  EXPECT_TRUE(rows[0]["time"].is_null());
  // The loss is drawn in red where the ground ends (z 40 of the level, x 0).
  auto image = engine::ui::ImageLibrary::Decode(
      [&] {
        std::string bytes = ReadFile(maps / "TestGap.png");
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
      }(),
      "TestGap.png");
  ASSERT_TRUE(image) << image.Error();
  int red = 0;
  for (size_t i = 0; i + 3 < image.Value().pixels.size(); i += 4) {
    const uint8_t* p = &image.Value().pixels[i];
    red += p[0] == 255 && p[1] == 0 && p[2] == 0;
  }
  EXPECT_GT(red, 20);
}

TEST_F(AutopilotGameTest, VerifyTellsAnUnknownLevel) {
  EXPECT_EQ(Run("--verify --only NoSuchLevel", "unknown"), 2);
  EXPECT_NE(_output.find("NoSuchLevel"), std::string::npos) << _output;
  EXPECT_EQ(Run("--verify --only ../Main", "path"), 2);
}

TEST_F(AutopilotGameTest, TheMapShowsTheLevelAndTheRoadDriven) {
  const fs::path map = _dir / "level2.png";
  ASSERT_EQ(Run("--headless --scene Main --level 2 --autopilot --end-with-level --seconds 60 "
                "--map '" +
                    map.string() + "'" + Data("map"),
                "map"),
            0)
      << _output;
  EXPECT_NE(_output.find("Autopilot on scene 'Level2': won"), std::string::npos) << _output;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(_output, match,
                                std::regex("([0-9.]+) pixels per unit, left edge x ([-0-9.]+), "
                                           "top edge z ([-0-9.]+)")))
      << _output;
  const float ppu = std::stof(match[1]);
  const float left = std::stof(match[2]);
  const float top = std::stof(match[3]);
  std::string bytes = ReadFile(map);
  auto image = engine::ui::ImageLibrary::Decode(std::vector<uint8_t>(bytes.begin(), bytes.end()),
                                                "level2.png");
  ASSERT_TRUE(image) << image.Error();
  auto colour = [&](float x, float z) {
    int column = static_cast<int>(std::floor((x - left) * ppu));
    int row = static_cast<int>(std::floor((top - z) * ppu));
    size_t i = (static_cast<size_t>(row) * image.Value().width + column) * 4;
    const auto& p = image.Value().pixels;
    return std::vector<int>{p[i], p[i + 1], p[i + 2]};
  };
  auto rgb = [](autopilot::LevelMap::Colour c) { return std::vector<int>{c.r, c.g, c.b}; };
  // Level2: a field 10 wide from z -14 to 142 in the water, a barrier across the middle at z 45,
  // cones at (-4.5, 30) and (4.8, 100), the finish at z 120; the machine starts at the origin.
  EXPECT_EQ(colour(0.0f, 1.0f), rgb(autopilot::LevelMap::kPath));
  EXPECT_EQ(colour(0.0f, 45.1f), rgb(autopilot::LevelMap::kObstacle));
  EXPECT_EQ(colour(-4.5f, 30.0f), rgb(autopilot::LevelMap::kObstacle));
  EXPECT_EQ(colour(-4.5f, 10.0f), rgb(autopilot::LevelMap::kGround));
  EXPECT_EQ(colour(-5.5f, 10.0f), rgb(autopilot::LevelMap::kWater));
  EXPECT_EQ(colour(-2.8f, 120.1f), rgb(autopilot::LevelMap::kFinish));
  EXPECT_EQ(colour(-8.5f, 60.0f), rgb(autopilot::LevelMap::kWater));
  // No loss on a won level.
  int red = 0;
  for (size_t i = 0; i + 3 < image.Value().pixels.size(); i += 4) {
    const uint8_t* p = &image.Value().pixels[i];
    red += p[0] == 255 && p[1] == 0 && p[2] == 0;
  }
  EXPECT_EQ(red, 0);
}

TEST_F(AutopilotGameTest, TheRecordedInputReplaysAsPlayed) {
  const fs::path record = _dir / "level3.json";
  ASSERT_EQ(Run("--headless --scene Main --level 3 --autopilot --end-with-level --seconds 60 "
                "--record '" +
                    record.string() + "'" + Data("record"),
                "record"),
            0)
      << _output;
  std::smatch played;
  ASSERT_TRUE(std::regex_search(_output, played, std::regex("won in ([0-9.]+) s"))) << _output;
  // The match points into this run's output, which the next run replaces.
  const double playedFor = std::stod(played[1].str());
  // The input of a finger: one press inside the screen, moves while held, one release.
  nlohmann::json events = nlohmann::json::parse(ReadFile(record));
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front()["type"], "pointer_down");
  EXPECT_EQ(events.back()["type"], "pointer_up");
  for (const auto& event : events) {
    EXPECT_GE(event["x"].get<double>(), 0.0);
    EXPECT_LT(event["x"].get<double>(), 1080.0);
    EXPECT_GT(event["y"].get<double>(), 0.0);
    EXPECT_LT(event["y"].get<double>(), 1920.0);
  }
  // Played back without the autopilot, the same input wins the same level at the same time.
  const fs::path trace = _dir / "replay.jsonl";
  ASSERT_EQ(Run("--headless --scene Main --level 3 --seconds 45 --input '" + record.string() +
                    "' --trace '" + trace.string() + "'" + Data("replay"),
                "replay"),
            0)
      << _output;
  std::istringstream lines(ReadFile(trace));
  std::string line;
  std::vector<std::string> states;
  double wonAt = -1.0;
  while (std::getline(lines, line)) {
    auto event = nlohmann::json::parse(line);
    if (event.value("kind", "") != "state") continue;
    states.push_back(event.value("state", ""));
    if (states.back() == "won") wonAt = event.value("time", -1.0);
  }
  EXPECT_EQ(states, (std::vector<std::string>{"playing", "won"}));
  EXPECT_NEAR(wonAt, playedFor, 0.05);
}

TEST_F(AutopilotGameTest, AWindowSessionWithTheAutopilotRecordsInReplayUnits) {
  // A window of 540 x 960: the recording comes out in the 1080 x 1920 units of the replays.
  const fs::path record = _dir / "window.json";
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  int code = Run("--scene Main --level 2 --autopilot --seconds 2.5 --no-vsync --record '" +
                     record.string() + "'" + Data("window"),
                 "window");
  if (code != 0 && _output.find("no display") != std::string::npos) GTEST_SKIP() << _output;
  ASSERT_EQ(code, 0) << _output;
  nlohmann::json events = nlohmann::json::parse(ReadFile(record));
  ASSERT_FALSE(events.empty()) << _output;
  EXPECT_EQ(events.front()["type"], "pointer_down");
  // Pressed at the middle of the width, where the pointer stands for heading 0.
  EXPECT_NEAR(events.front()["x"].get<double>(), 540.0, 1.0);
  EXPECT_NEAR(events.front()["y"].get<double>(), 1920.0 * 0.35, 1.0);
}

}  // namespace
