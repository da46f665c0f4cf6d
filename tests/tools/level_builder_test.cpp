// The level generator's descriptions: every committed level keeps its route on the ground and
// clear of its obstacles, and a wrong description is refused with the section that is wrong.

#include "level_builder.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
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

TEST(LevelDescriptions, EveryRouteStaysOnTheGroundAndClearOfObstacles) {
  const std::vector<fs::path> files = Descriptions();
  ASSERT_GE(files.size(), 18u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const BuiltLevel level =
        BuildLevel(Json::parse(testing_support::ReadFile(file), nullptr, false));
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
    EXPECT_TRUE(finish);
    EXPECT_GT(trees, 0);
    for (const GroundPoint& p : Sampled(level.route)) {
      double inside = -1e9;
      for (const Piece& piece : ground) inside = std::max(inside, piece.Inside(p));
      EXPECT_GE(inside, kHalfCar) << "the route leaves the ground at x " << p.x << ", z " << p.z;
      for (const Piece& obstacle : obstacles) {
        EXPECT_GE(obstacle.Distance(p), kHalfCar + kObstacleRoom)
            << "the route passes an obstacle at x " << obstacle.x << ", z " << obstacle.z
            << " too closely, at x " << p.x << ", z " << p.z;
      }
    }
    // Every diamond lies on the route, so following it picks them all up.
    for (const auto& object : level.scene["objects"]) {
      if (object.value("template", "") != "Diamond") continue;
      const GroundPoint d{object["position"][0].get<double>(), object["position"][2].get<double>()};
      double nearest = 1e9;
      for (const GroundPoint& p : Sampled(level.route)) {
        nearest = std::min(nearest, std::hypot(p.x - d.x, p.z - d.z));
      }
      EXPECT_LT(nearest, 0.3) << "a diamond off the route at x " << d.x << ", z " << d.z;
    }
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
