/*
 * Checks how level reports are built and where they go. The level number and the play time are
 * worked out from their arguments alone and need no fixture; the sending tests use the fixture's
 * engine, data folder and captures. One follows an event from Send through the trace to the file
 * on disk, and others make sure that Track and AmplitudeInit produce no analytics events at all.
 */
#include "flow_fixture.h"

#include "game/flow/amplitude_init.h"
#include "game/flow/amplitude_wrapper.h"
#include "game/flow/level_reports.h"

#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace flow_test {
namespace {

using game::LevelReports;

// The run ends at the first character that is not a digit, so "L2x34" gives "2" and not "234". The
// result is text, which keeps the zeros of "007", and a name without digits gives an empty string.
TEST(LevelReports, TheLevelNumberIsTheFirstRunOfDigits) {
  struct Case {
    const char* scene;
    const char* number;
  };
  const Case cases[] = {
      {"Level1", "1"}, {"Level12", "12"}, {"Level007", "007"}, {"Bonus", ""},
      {"", ""},        {"L2x34", "2"},    {"99Bottles", "99"}, {"Level 5 b", "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("scene \"") + c.scene + "\"");
    EXPECT_EQ(LevelReports::LevelNumber(c.scene), c.number);
  }
}

// A float that is not a number or does not fit an int has no defined conversion in C++, so such
// values need an answer of their own: 1e12 gives the largest int and NaN gives 0.
TEST(LevelReports, PlayTimeIsTruncatedTowardZero) {
  struct Case {
    float spent;
    int seconds;
  };
  const Case cases[] = {
      {0.0f, 0},   {0.99f, 0},
      {7.99f, 7},  {12.9f, 12},
      {20.0f, 20}, {1e12f, std::numeric_limits<int>::max()},
      {-0.5f, 0},  {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("spent " + std::to_string(c.spent));
    EXPECT_EQ(LevelReports::FinishParams("Level2", 1, "lose", c.spent)["time"], c.seconds);
  }
}

class LevelReportsSendTest : public FlowFixture {};

TEST_F(LevelReportsSendTest, SendQueuesTheEventAndWritesItOut) {
  SetCounters(2, 2);
  LevelReports::Send("level_start", LevelReports::StartParams("Level2", 1));
  const auto events = AnalyticsEvents("level_start");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["params"]["level_count"], 2);
  // Without an endpoint the client writes its events to its local file.
  ASSERT_TRUE(engine::Analytics::Shared().WaitUntilDelivered(5.0));
  // Read only after the wait above, so that the event has reached the file by then.
  auto file = engine::DataFolder::File("analytics.jsonl");
  ASSERT_TRUE(file.Ok()) << file.Error();
  std::ifstream in(file.Value());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\"level_name\":\"Level2\""), std::string::npos) << text.str();
}

TEST_F(LevelReportsSendTest, TrackOnlyWritesALogLine) {
  struct Case {
    game::AmplitudeWrapper::TrackID id;
    int value;
    const char* line;
  };
  const Case cases[] = {
      {game::AmplitudeWrapper::TrackID::GameStarted, 0, "TrackEvent: <b>GameStarted</b> (0)"},
      {game::AmplitudeWrapper::TrackID::LevelBegins, 3, "TrackEvent: <b>LevelBegins</b> (3)"},
      {game::AmplitudeWrapper::TrackID::LevelCompleted, -1,
       "TrackEvent: <b>LevelCompleted</b> (-1)"},
      {game::AmplitudeWrapper::TrackID::LevelFailed, 12, "TrackEvent: <b>LevelFailed</b> (12)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Clearing before each call lets the check below compare the whole log, so a second line would
    // fail it as well.
    log.Clear();
    game::AmplitudeWrapper::Track(c.id, c.value);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{c.line});
  }
  // Checked once after the loop, which covers all four ids.
  EXPECT_TRUE(trace.OfKind("analytics").empty());
}

TEST_F(LevelReportsSendTest, AmplitudeInitLoadsFromASceneAndDoesNothing) {
  scenes.texts["Main"] = R"({"objects": [{"name": "Init", "components": [
    {"type": "AmplitudeInit"}]}]})";
  ASSERT_TRUE(engine::SceneManager::LoadScene("Main"));
  // Three frames give the component time to act, so the missing events and errors below mean
  // something.
  Step(3);
  engine::SceneObject* init = engine->Find("Init");
  ASSERT_NE(init, nullptr);
  EXPECT_NE(init->GetComponent<game::AmplitudeInit>(), nullptr);
  EXPECT_TRUE(trace.OfKind("analytics").empty());
  EXPECT_EQ(log.ErrorCount(), 0);
}

TEST_F(LevelReportsSendTest, AnUnknownFieldOfAFlowComponentFailsTheLoadWithItsName) {
  scenes.texts["Main"] = R"({"objects": [{"name": "Flow", "components": [
    {"type": "RSceneManager", "_LOAD_LEVELS": true}]}]})";
  // The request succeeds because a scene of that name exists; the unknown field shows up only when
  // the scene is built in the next frame. Its object is then absent and the log names the field.
  ASSERT_TRUE(engine::SceneManager::LoadScene("Main"));
  Step();
  EXPECT_EQ(engine->Find("Flow"), nullptr);
  EXPECT_GE(log.Count("_LOAD_LEVELS"), 1);
}

}  // namespace
}  // namespace flow_test
