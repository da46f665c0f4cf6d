// The shape of the difficulty curve over the nine fixed levels: `--verify --tolerance` measures
// how far in time the autopilot's winning input of each of Level1 to Level9 may shift and still
// win, and the figure it gives (1 / (tolerance + 0.1)) must rise from level to level. A change to
// a level, the car, the machine or the physics that makes one level gentler than the one before
// it fails here (docs/autopilot.md, "Difficulty").

#include "support/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

using testing_support::FindGame;
using testing_support::ReadFile;
namespace fs = std::filesystem;

/// One level's measured figure.
struct Figure {
  std::string scene;
  double difficulty = 0.0;
};

/// The first level whose figure is not above the one before it, or an empty text when the
/// figures rise all the way.
std::string FirstBreak(const std::vector<Figure>& figures) {
  for (size_t i = 1; i < figures.size(); ++i) {
    if (!(figures[i].difficulty > figures[i - 1].difficulty)) {
      return figures[i].scene + " (" + std::to_string(figures[i].difficulty) +
             ") is not harder than " + figures[i - 1].scene + " (" +
             std::to_string(figures[i - 1].difficulty) + ")";
    }
  }
  return "";
}

TEST(DifficultyOrderTest, FindsTheFirstLevelThatIsNotHarderThanTheOneBefore) {
  struct Case {
    const char* what;
    std::vector<Figure> figures;
    std::string expected;
  };
  const Case cases[] = {
      {"rising", {{"A", 0.63}, {"B", 0.71}, {"C", 2.5}}, ""},
      {"one level", {{"A", 10.0}}, ""},
      {"a tie", {{"A", 0.63}, {"B", 0.63}, {"C", 1.0}}, "B"},
      {"a drop at the end", {{"A", 0.63}, {"B", 1.0}, {"C", 0.91}}, "C"},
      {"a drop in the middle, then rising", {{"A", 0.77}, {"B", 0.63}, {"C", 2.5}}, "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string found = FirstBreak(c.figures);
    if (c.expected.empty()) {
      EXPECT_EQ(found, "");
    } else {
      EXPECT_EQ(found.substr(0, found.find(' ')), c.expected) << found;
    }
  }
}

class DifficultyCurveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto game = FindGame();
    ASSERT_TRUE(game.has_value()) << "build the target cargoroad first";
    _game = *game;
    _dir = _temp.Path();
  }

  fs::path _game;
  testing_support::TempDir _temp{"cargoroad-curve"};
  fs::path _dir;
};

TEST_F(DifficultyCurveTest, TheNineFixedLevelsGetHarderFromLevelToLevel) {
  std::string only;
  for (int level = 1; level <= 9; ++level) {
    only += (level > 1 ? ",Level" : "Level") + std::to_string(level);
  }
  const fs::path report = _dir / "tolerance.json";
  const fs::path output = _dir / "verify.out";
  const std::string command = "'" + _game.string() + "' --verify --tolerance --only " + only +
                              " --report '" + report.string() + "' > '" + output.string() +
                              "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(output);

  const nlohmann::json rows = nlohmann::json::parse(ReadFile(report));
  ASSERT_EQ(rows.size(), 9u) << rows.dump(1);
  // The rows in level order, whatever order the report lists them in.
  std::vector<nlohmann::json> ordered;
  for (int level = 1; level <= 9; ++level) {
    const std::string scene = "Level" + std::to_string(level);
    for (const auto& row : rows) {
      if (row.value("scene", "") == scene) ordered.push_back(row);
    }
    ASSERT_EQ(ordered.size(), static_cast<size_t>(level)) << scene << " in " << rows.dump(1);
  }
  std::vector<Figure> figures;
  for (const nlohmann::json& row : ordered) {
    SCOPED_TRACE(row.dump());
    ASSERT_TRUE(row.at("won").get<bool>());
    ASSERT_TRUE(row.at("difficulty").is_number());
    figures.push_back({row["scene"].get<std::string>(), row["difficulty"].get<double>()});
  }
  EXPECT_EQ(FirstBreak(figures), "") << rows.dump(1);
  // The first level forgives the widest shift the measure tries; the last does not.
  EXPECT_DOUBLE_EQ(ordered.front().at("time_tolerance").get<double>(), 1.5)
      << ordered.front().dump();
  EXPECT_LT(ordered.back().at("time_tolerance").get<double>(), 1.0) << ordered.back().dump();
}

}  // namespace
