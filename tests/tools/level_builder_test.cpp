// The level generator's descriptions: every committed level keeps its route on the ground and
// clear of its obstacles, and a wrong description is refused with the section that is wrong.

#include "level_builder.h"
#include "autopilot/level_map.h"
#include "level_picture.h"
#include "route_driver.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using levelgen::BuildLevel;
using levelgen::BuiltLevel;
using levelgen::GroundPoint;
using Json = nlohmann::json;

constexpr double kPi = 3.14159265358979323846;
// Half the car's width, and the room a driver needs beside it.
constexpr double kHalfCar = 0.75;
constexpr double kObstacleRoom = 1.0;

/// A rectangle on the ground plane: centre, heading in degrees, size across and along.
struct Piece {
  double x, z, heading, width, length;

  /// How far p lies inside the rectangle's nearest side edge (negative: outside), or a large
  /// negative number when p is beyond the rectangle's ends.
  double Inside(const GroundPoint& p) const {
    const double h = heading * kPi / 180.0;
    const double dx = p.x - x;
    const double dz = p.z - z;
    const double across = dx * std::cos(h) - dz * std::sin(h);
    const double along = dx * std::sin(h) + dz * std::cos(h);
    if (std::fabs(along) > length * 0.5) return -1e9;
    return width * 0.5 - std::fabs(across);
  }
  /// The distance from p to the rectangle (0 inside).
  double Distance(const GroundPoint& p) const {
    const double h = heading * kPi / 180.0;
    const double dx = p.x - x;
    const double dz = p.z - z;
    const double across = std::fabs(dx * std::cos(h) - dz * std::sin(h)) - width * 0.5;
    const double along = std::fabs(dx * std::sin(h) + dz * std::cos(h)) - length * 0.5;
    return std::hypot(std::max(0.0, across), std::max(0.0, along));
  }
};

Piece PieceOf(const nlohmann::ordered_json& object, double width, double length) {
  const auto& p = object["position"];
  const double heading = object.contains("rotation") ? object["rotation"][1].get<double>() : 0.0;
  return {p[0].get<double>(), p[2].get<double>(), heading, width, length};
}

/// The route, one point every quarter unit.
std::vector<GroundPoint> Sampled(const std::vector<GroundPoint>& route) {
  std::vector<GroundPoint> out;
  for (size_t i = 1; i < route.size(); ++i) {
    const double d = std::hypot(route[i].x - route[i - 1].x, route[i].z - route[i - 1].z);
    const int steps = std::max(1, static_cast<int>(d / 0.25));
    for (int s = 0; s < steps; ++s) {
      const double t = static_cast<double>(s) / steps;
      out.push_back({route[i - 1].x + (route[i].x - route[i - 1].x) * t,
                     route[i - 1].z + (route[i].z - route[i - 1].z) * t});
    }
  }
  out.push_back(route.back());
  return out;
}

std::vector<fs::path> Descriptions() {
  std::vector<fs::path> files;
  const fs::path dir = fs::path(testing_support::AssetsDir()).parent_path() / "tools" / "levels";
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

/// What the route check finds wrong with a built level: the route leaves the ground or passes an
/// obstacle too closely, a diamond lies off the route, the level has no trees or no finish. An
/// empty list is a level the generator accepts as fair.
std::vector<std::string> RouteProblems(const BuiltLevel& level) {
  std::vector<std::string> problems;
  auto problem = [&](const std::string& what, double x, double z) {
    std::ostringstream text;
    text << what << " at x " << x << ", z " << z;
    problems.push_back(text.str());
  };
  std::vector<Piece> ground;
  std::vector<Piece> obstacles;
  int trees = 0;
  bool finish = false;
  for (const auto& object : level.scene["objects"]) {
    const std::string kind = object.value("template", "");
    if (kind == "Ground") {
      ground.push_back(
          PieceOf(object, object["scale"][0].get<double>(), object["scale"][2].get<double>()));
    } else if (kind == "Obstacle") {
      obstacles.push_back(PieceOf(object, 3.0, 0.4));
    } else if (kind == "ObstacleWide") {
      obstacles.push_back(PieceOf(object, 5.4, 0.4));
    } else if (kind == "ObstacleCone") {
      obstacles.push_back(PieceOf(object, 0.6, 0.6));
    }
    trees += kind == "TreePine" || kind == "TreeRound";
    finish |= kind == "FinishLine";
  }
  if (!finish) problems.push_back("no finish");
  if (trees == 0) problems.push_back("no trees");
  const std::vector<GroundPoint> route = Sampled(level.route);
  for (const GroundPoint& p : route) {
    double inside = -1e9;
    for (const Piece& piece : ground) inside = std::max(inside, piece.Inside(p));
    if (inside < kHalfCar) problem("the route leaves the ground", p.x, p.z);
    for (const Piece& obstacle : obstacles) {
      if (obstacle.Distance(p) < kHalfCar + kObstacleRoom) {
        problem("the route passes the obstacle at x " + std::to_string(obstacle.x) + ", z " +
                    std::to_string(obstacle.z) + " too closely",
                p.x, p.z);
      }
    }
  }
  // Every diamond lies on the route, so following it picks them all up.
  for (const auto& object : level.scene["objects"]) {
    if (object.value("template", "") != "Diamond") continue;
    const GroundPoint d{object["position"][0].get<double>(), object["position"][2].get<double>()};
    double nearest = 1e9;
    for (const GroundPoint& p : route)
      nearest = std::min(nearest, std::hypot(p.x - d.x, p.z - d.z));
    if (nearest >= 0.3) problem("a diamond off the route", d.x, d.z);
  }
  return problems;
}

TEST(LevelDescriptions, EveryRouteStaysOnTheGroundAndClearOfObstacles) {
  const std::vector<fs::path> files = Descriptions();
  ASSERT_GE(files.size(), 18u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const BuiltLevel level =
        BuildLevel(Json::parse(testing_support::ReadFile(file), nullptr, false));
    for (const std::string& problem : RouteProblems(level)) ADD_FAILURE() << problem;
  }
}

TEST(LevelDescriptions, ADetourSwingsOutAsFarAsTheGroundAllowsAndNoFurther) {
  // The line of diamonds stands 1.5 from the edge: the car's half width and room to steer.
  for (const double width : {8.0, 12.0, 16.0}) {
    const double limit = width * 0.5 - 1.5;
    for (const double sign : {1.0, -1.0}) {
      SCOPED_TRACE("width " + std::to_string(width) + ", side " + std::to_string(sign));
      auto level = [&](double dx) {
        return Json{{"name", "L"},
                    {"sections", Json::array({Json{{"detour", 40}, {"dx", dx}, {"width", width}},
                                              Json{{"finish", 30}, {"width", width}}})}};
      };
      const BuiltLevel built = BuildLevel(level(sign * limit));
      double widest = 0.0;
      for (const GroundPoint& p : built.route) widest = std::max(widest, std::fabs(p.x));
      EXPECT_DOUBLE_EQ(widest, limit);
      EXPECT_THROW(BuildLevel(level(sign * (limit + 0.05))), std::runtime_error);
    }
  }
}

/// A small generator of its own, so that a seed draws the same level with every library.
class Draw {
 public:
  explicit Draw(uint64_t seed) : _state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  /// An integer in lo..hi.
  int Int(int lo, int hi) {
    _state = _state * 6364136223846793005ull + 1442695040888963407ull;
    return lo + static_cast<int>((_state >> 33) % static_cast<uint64_t>(hi - lo + 1));
  }
  bool Chance(int percent) { return Int(1, 100) <= percent; }
  template <class T>
  T Pick(std::initializer_list<T> items) {
    return *(items.begin() + Int(0, static_cast<int>(items.size()) - 1));
  }

 private:
  uint64_t _state;
};

/// A level of up to `most` sections drawn at random from every section kind, inside the sizes
/// that docs/levels.md calls fair: roads 3.5 wide or more, obstacles 14 units apart or more at
/// speed 5 (more when faster), the generator's own limits for every option.
Json RandomDescription(const std::string& name, Draw& draw, int most) {
  const double speed = draw.Pick({5.0, 5.5, 6.0, 6.5});
  Json sections = Json::array({Json{{"straight", 20}}});
  double z = 20.0;
  double lastObstacle = -100.0;
  const int count = draw.Int(std::max(4, most / 2), most) - 2;
  for (int i = 0; i < count; ++i) {
    std::string kind = draw.Pick<const char*>(
        {"straight", "shift", "shift", "bridge", "slalom", "gate", "detour"});
    const bool obstacle = kind == "slalom" || kind == "gate";
    if (obstacle && z - lastObstacle < 14.0 * speed / 5.0) kind = "straight";
    Json s;
    if (kind == "straight") {
      s = {{"straight", draw.Int(8, 20)}};
      if (draw.Chance(60)) s["diamonds"] = draw.Int(1, 3);
    } else if (kind == "shift") {
      s = {{"shift", draw.Int(24, 36)}, {"dx", draw.Pick({-1, 1}) * draw.Int(2, 6)}};
      if (draw.Chance(40)) s["diamonds"] = draw.Int(1, 3);
    } else if (kind == "bridge") {
      s = {{"bridge", draw.Int(10, 20)}, {"width", draw.Pick({3.5, 4.0, 4.5})}};
    } else if (kind == "slalom") {
      s = {{"slalom", draw.Int(30, 42)},
           {"gates", draw.Int(2, 3)},
           {"kind", draw.Pick<const char*>({"Obstacle", "ObstacleCone"})}};
    } else if (kind == "gate") {
      s = {{"gate", draw.Int(20, 30)}, {"side", draw.Pick({-1, 1})}};
    } else {
      s = {{"detour", draw.Int(30, 40)},
           {"dx", draw.Pick({-4, -3, 3, 4})},
           {"diamonds", draw.Int(2, 4)}};
    }
    const double length = s[kind].get<double>();
    z += length;
    if (obstacle && kind != "straight") lastObstacle = z;
    sections.push_back(s);
  }
  sections.push_back({{"finish", 30}});
  return {{"name", name},
          {"speed", speed},
          {"width", draw.Pick({7.0, 8.0, 9.0})},
          {"sections", sections}};
}

TEST(RandomLevels, EveryLevelTheRouteCheckAcceptsIsWonByTheAutopilot) {
  // Long levels of every section kind, drawn at random, written as `levelgen write` writes them
  // and played by the game's own --verify: the proof that a fair level can be won holds beyond
  // the levels that were tuned by hand. CARGOROAD_RANDOM_LEVELS=N draws N levels instead of 6
  // (and CARGOROAD_KEEP_RANDOM_LEVELS=1 keeps their folder, named in the output).
  const char* wanted = std::getenv("CARGOROAD_RANDOM_LEVELS");
  const int levels = wanted && std::atoi(wanted) > 0 ? std::atoi(wanted) : 6;
  auto game = testing_support::FindGame();
  ASSERT_TRUE(game.has_value()) << "build the target cargoroad first";
  std::string pattern = (fs::temp_directory_path() / "cargoroad-random-levels-XXXXXX").string();
  std::vector<char> text(pattern.begin(), pattern.end());
  text.push_back('\0');
  ASSERT_NE(mkdtemp(text.data()), nullptr);
  const fs::path dir = text.data();
  fs::create_directories(dir / "scenes");
  std::vector<std::string> names;
  int sections = 0;
  for (int seed = 1; seed <= levels; ++seed) {
    Draw draw(static_cast<uint64_t>(seed));
    const std::string name = "Random" + std::to_string(seed);
    for (int attempt = 0; attempt < 20; ++attempt) {
      const Json description = RandomDescription(name, draw, seed % 2 == 0 ? 40 : 24);
      BuiltLevel built;
      try {
        built = BuildLevel(description);
      } catch (const std::runtime_error&) {
        continue;
      }
      if (!RouteProblems(built).empty()) continue;
      std::ofstream(dir / "scenes" / (name + ".json"), std::ios::binary)
          << built.scene.dump(1) << "\n";
      names.push_back(name);
      sections += static_cast<int>(description["sections"].size());
      break;
    }
  }
  ASSERT_EQ(names.size(), static_cast<size_t>(levels))
      << "the route check refused every draw of a seed";
  EXPECT_GT(sections, levels * 20);
  const fs::path report = dir / "report.json";
  const fs::path output = dir / "verify.out";
  const std::string command = "'" + game->string() + "' --verify --assets '" +
                              (dir / "scenes").string() + "' --report '" + report.string() +
                              "' > '" + output.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string printed = testing_support::ReadFile(output);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
  const Json rows = Json::parse(testing_support::ReadFile(report), nullptr, false);
  ASSERT_TRUE(rows.is_array()) << printed;
  EXPECT_EQ(rows.size(), names.size()) << printed;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.dump());
    EXPECT_TRUE(row.value("won", false));
    EXPECT_GT(row.value("min_edge_clearance", 0.0), 0.3);
  }
  if (std::getenv("CARGOROAD_KEEP_RANDOM_LEVELS") != nullptr) {
    std::printf("the random levels are in %s\n", dir.c_str());
    return;
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

TEST(LevelPictures, TheSvgAndThePngComeFromOneModelOfTheLevel) {
  const fs::path file =
      fs::path(testing_support::AssetsDir()).parent_path() / "tools" / "levels" / "Level9.json";
  const BuiltLevel level = BuildLevel(Json::parse(testing_support::ReadFile(file)));
  const autopilot::MapModel model = levelgen::LevelPicture(level);
  int diamonds = 0;
  int bridges = 0;
  for (const auto& object : level.scene["objects"]) {
    diamonds += object.value("template", "") == "Diamond";
    bridges += object.value("name", "").rfind("Bridge", 0) == 0;
  }
  EXPECT_EQ(model.diamonds.size(), static_cast<size_t>(diamonds));
  EXPECT_EQ(model.bridges.size(), static_cast<size_t>(bridges));
  EXPECT_FALSE(model.islands.empty());
  EXPECT_FALSE(model.trees.empty());
  EXPECT_EQ(model.route.size(), level.route.size());
  const autopilot::LevelMap map(model, 4.0f);
  using autopilot::LevelMap;
  auto same = [](LevelMap::Colour a, LevelMap::Colour b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
  };
  auto hex = [](LevelMap::Colour c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return std::string(text);
  };
  // Each diamond is a disc of the diamond colour in the PNG and a circle of it in the SVG.
  for (const engine::Vec2& d : model.diamonds) {
    auto [column, row] = map.PixelOf(d);
    EXPECT_TRUE(same(map.At(column, row), LevelMap::kDiamond)) << d.x << ", " << d.y;
  }
  const std::string svg = map.Svg();
  size_t circles = 0;
  for (size_t at = svg.find("fill=\"" + hex(LevelMap::kDiamond)); at != std::string::npos;
       at = svg.find("fill=\"" + hex(LevelMap::kDiamond), at + 1)) {
    ++circles;
  }
  EXPECT_EQ(circles, model.diamonds.size());
  EXPECT_NE(svg.find("width=\"" + std::to_string(map.Width()) + "\" height=\"" +
                     std::to_string(map.Height()) + "\""),
            std::string::npos);
  // The start is drawn where the machine stands, the bridge's planks on the water.
  auto [sx, sy] = map.PixelOf(engine::Vec2(0.0f));
  EXPECT_TRUE(same(map.At(sx, sy), LevelMap::kStart));
  auto [bx, by] = map.PixelOf(model.bridges.front().corners.front() * 0.5f +
                              model.bridges.front().corners[2] * 0.5f);
  EXPECT_TRUE(same(map.At(bx, by), LevelMap::kBridge) || same(map.At(bx, by), LevelMap::kRoute) ||
              same(map.At(bx, by), LevelMap::kDiamond));
}

TEST(RouteDriver, DrivesTheRouteToTheWinningReplayThatIsCommitted) {
  // The replay of Level5 was recorded by this driver; driving again gives it event for event.
  const fs::path root = fs::path(testing_support::AssetsDir()).parent_path();
  const BuiltLevel level =
      BuildLevel(Json::parse(testing_support::ReadFile(root / "tools" / "levels" / "Level5.json")));
  const testing_support::TempDir data("cargoroad-drive");
  levelgen::DriveOptions options;
  options.assetsDir = testing_support::AssetsDir();
  options.dataDir = data.Path().string();
  options.level = 5;
  options.route = level.route;
  options.seconds = 55.0;
  const levelgen::DriveResult result = levelgen::DriveRoute(options);
  EXPECT_EQ(result.end, "won");
  EXPECT_EQ(result.sceneName, "Level5");
  EXPECT_EQ(result.diamondsLeft, 0);
  const nlohmann::ordered_json committed = nlohmann::ordered_json::parse(
      testing_support::ReadFile(root / "tests" / "game" / "flow" / "replays" / "level5_win.json"));
  ASSERT_EQ(result.events.size(), committed.size());
  EXPECT_EQ(result.events, committed);
}

TEST(LevelDescriptions, TheSameDescriptionGivesTheSameScene) {
  const fs::path file = Descriptions().front();
  const Json description = Json::parse(testing_support::ReadFile(file), nullptr, false);
  EXPECT_EQ(BuildLevel(description).scene.dump(), BuildLevel(description).scene.dump());
}

TEST(LevelDescriptions, AWrongDescriptionNamesItsSection) {
  struct Case {
    const char* description;
    const char* message;
  };
  const Case cases[] = {
      {R"({"sections": []})", "needs a 'name'"},
      {R"({"name": "L", "sections": []})", "no 'sections'"},
      {R"({"name": "L", "sections": [{"straight": 20}]})", "the last section must be a 'finish'"},
      {R"({"name": "L", "sections": [{"straight": 20}, {"ramp": 10}, {"finish": 30}]})",
       "section 1: no section kind"},
      {R"({"name": "L", "sections": [{"straight": 20, "shift": 10}, {"finish": 30}]})",
       "section 0: one kind per section"},
      {R"({"name": "L", "sections": [{"straight": 20}, {"finish": 12}]})",
       "section 1: 'finish' needs 30 or more"},
      {R"({"name": "L", "sections": [{"finish": 30}, {"straight": 20}]})",
       "section 1: nothing may follow the finish"},
      {R"({"name": "L", "sections": [{"detour": 40, "dx": 9}, {"finish": 30}]})",
       "section 0: 'dx' leaves the ground"},
      {R"({"name": "L", "sections": [{"straight": 20, "width": 0}, {"finish": 30}]})",
       "section 0: 'width' must be above 0"},
      {R"({"name": "L", "sections": [{"slalom": 30, "kind": "Tree"}, {"finish": 30}]})",
       "section 0: 'kind' is Obstacle or ObstacleCone"},
      {R"({"name": "L", "sections": [{"straight": "long"}, {"finish": 30}]})",
       "section 0: 'straight' is the section's length"},
      {R"({"name": "L", "sections": [{"straight": 20, "diamond": 3}, {"finish": 30}]})",
       "section 0: unknown key 'diamond'"},
      {R"({"name": "L", "speeed": 6, "sections": [{"finish": 30}]})",
       "level: unknown key 'speeed'"},
      {R"({"name": "L", "speed": 0, "sections": [{"finish": 30}]})",
       "level: 'speed' must be above 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    try {
      BuildLevel(Json::parse(c.description));
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
