/*
 * Plays the demo scene headless inside the test process and judges each run by its return code and
 * by the JSON-lines trace it leaves in a temporary folder. Scripted input goes in as a file named
 * in the run options, so those tests cover the path from script text through the frame loop to the
 * trace. The remaining tests call the parsers for input scripts, screen sizes and safe areas
 * directly, with no run and no files. They pin both what is accepted and what is refused, and for
 * scripts also the wording of the error.
 */
#include "app/headless_runner.h"
#include "app/demo_components.h"
#include "app/input_script.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

namespace {

using testing_support::AssetsDir;
using testing_support::ReadFile;

namespace fs = std::filesystem;

// Gives each test a fresh folder for its input scripts, traces and saved data, so nothing carries
// over from one test to the next.
class HeadlessRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::RegisterDemoComponents();
    temp = std::make_unique<testing_support::TempDir>("cargoroad-runner");
    dir = temp->Path();
  }
  void TearDown() override { temp.reset(); }

  // Builds a two-second run of the demo with no input file. Calls within one test differ in the
  // trace name but share the data folder, so whatever a first run stores there is in place for the
  // second.
  app::RunOptions Options(const std::string& trace) {
    app::RunOptions options;
    options.scene = "Demo";
    options.seconds = 2.0;
    options.assetsDir = AssetsDir();
    options.dataDir = (dir / "data").string();
    options.traceFile = (dir / trace).string();
    return options;
  }

  std::unique_ptr<testing_support::TempDir> temp;
  fs::path dir;
};

// The second run's options are a copy of the first's with another trace path, so seed, input and
// length match. Byte equality then means that nothing such as the wall clock, a memory address or
// the trace's own path may reach the trace.
TEST_F(HeadlessRunnerTest, SameSeedAndInputGiveTheSameTraceBytes) {
  std::ofstream(dir / "input.json") << R"([
    {"t": 0.25, "type": "pointer_down", "x": 900, "y": 400},
    {"t": 0.5, "type": "pointer_move", "x": 1000, "y": 400},
    {"t": 1.2, "type": "pointer_up", "x": 1000, "y": 420},
    {"t": 1.5, "type": "key_down", "key": "Space"}
  ])";
  app::RunOptions first = Options("a.jsonl");
  first.inputFile = (dir / "input.json").string();
  app::RunOptions second = first;
  second.traceFile = (dir / "b.jsonl").string();
  ASSERT_EQ(app::RunHeadless(first), 0);
  ASSERT_EQ(app::RunHeadless(second), 0);
  std::string a = ReadFile(dir / "a.jsonl");
  std::string b = ReadFile(dir / "b.jsonl");
  // Two empty traces would also compare equal, so emptiness is ruled out first.
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);

  // Every line is an event with the common fields; the input shows up where it was scripted.
  std::istringstream lines(a);
  std::string line;
  int pointerDowns = 0;
  int loaded = 0;
  while (std::getline(lines, line)) {
    auto event = nlohmann::json::parse(line);
    ASSERT_TRUE(event.contains("frame") && event.contains("time") && event.contains("unscaled") &&
                event.contains("kind"))
        << line;
    if (event["kind"] == "scene_loaded") ++loaded;
    // The kind is tested before the text is read: on an event without a text field the lookup
    // would give null, and converting that to a string throws.
    if (event["kind"] == "log" &&
        event["text"].get<std::string>().find("pointer down at 900 400") != std::string::npos) {
      ++pointerDowns;
      // 0.25 s at 1/60 s frames: fed before frame 15, which ends at 0.25 s.
      EXPECT_EQ(event["frame"], 15);
    }
  }
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(pointerDowns, 1);
}

// The pointer goes down at 0.1 s and is never released, so it stays held for the rest of the two
// seconds. A single differing trace line is enough to pass.
TEST_F(HeadlessRunnerTest, SteeringInputChangesTheRun) {
  std::ofstream(dir / "input.json")
      << R"([{"t": 0.1, "type": "pointer_down", "x": 1080, "y": 10}])";
  app::RunOptions plain = Options("plain.jsonl");
  app::RunOptions steered = Options("steered.jsonl");
  steered.inputFile = (dir / "input.json").string();
  ASSERT_EQ(app::RunHeadless(plain), 0);
  ASSERT_EQ(app::RunHeadless(steered), 0);
  EXPECT_NE(ReadFile(dir / "plain.jsonl"), ReadFile(dir / "steered.jsonl"));
}

// A relative path and an absolute one must fail just as a missing name does: return code 1, an
// error event in the trace and no scene loaded. The trace therefore has to be written for a failed
// run too.
TEST_F(HeadlessRunnerTest, UnknownSceneFailsTheRun) {
  for (const char* scene : {"NoSuchScene", "../project", "/etc/passwd"}) {
    SCOPED_TRACE(scene);
    app::RunOptions options = Options("t.jsonl");
    options.scene = scene;
    EXPECT_EQ(app::RunHeadless(options), 1);
    std::string trace = ReadFile(dir / "t.jsonl");
    EXPECT_NE(trace.find("\"kind\":\"error\""), std::string::npos) << trace;
    EXPECT_EQ(trace.find("scene_loaded"), std::string::npos);
  }
}

// The sort by time must be stable. The file lists up at 1.0, down at 0.5 and key at 0.5, and the
// result is down, key, up.
TEST(InputScriptTest, ReadsEventsInTimeOrder) {
  auto events = app::ParseInputScript(R"([
    {"t": 1.0, "type": "pointer_up", "x": 3, "y": 4},
    {"t": 0.5, "type": "pointer_down", "x": 1, "y": 2},
    {"t": 0.5, "type": "key_down", "key": "W"}
  ])",
                                      "in.json");
  ASSERT_TRUE(events) << events.Error();
  ASSERT_EQ(events.Value().size(), 3u);
  EXPECT_EQ(events.Value()[0].event.type, engine::InputEvent::Type::PointerDown);
  EXPECT_EQ(events.Value()[1].event.key, engine::Key::W);  // equal times keep the file's order
  EXPECT_EQ(events.Value()[2].event.position, engine::Vec2(3, 4));
  // What the recorder writes reads back the same.
  auto again = app::ParseInputScript(app::WriteInputScript(events.Value()), "out.json");
  ASSERT_TRUE(again) << again.Error();
  ASSERT_EQ(again.Value().size(), 3u);
  EXPECT_DOUBLE_EQ(again.Value()[2].t, 1.0);
  EXPECT_EQ(again.Value()[1].event.key, engine::Key::W);
}

// JSON has no infinity or NaN, and the library writes them as null, which the reader would refuse
// as a coordinate. Infinities become the largest float with their sign kept. The NaN event must
// survive as one of the three, but the value its x takes is not pinned.
TEST(InputScriptTest, TheRecorderNeverWritesWhatCannotBeReadBack) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<app::ScriptedEvent> events(3);
  events[0].event.type = engine::InputEvent::Type::PointerDown;
  events[0].event.position = {inf, -inf};
  events[1].event.type = engine::InputEvent::Type::PointerMove;
  events[1].event.position = {std::numeric_limits<float>::quiet_NaN(), 5.0f};
  events[2].event.type = engine::InputEvent::Type::PointerUp;
  events[2].event.position = {3.5f, 4.0f};
  const std::string text = app::WriteInputScript(events);
  EXPECT_EQ(text.find("null"), std::string::npos) << text;
  auto again = app::ParseInputScript(text, "recorded.json");
  ASSERT_TRUE(again) << again.Error();
  ASSERT_EQ(again.Value().size(), 3u);
  EXPECT_EQ(again.Value()[0].event.position,
            engine::Vec2(std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()));
  EXPECT_EQ(again.Value()[2].event.position, engine::Vec2(3.5f, 4.0f));
}

// Events are counted from 0 in the messages. Two limits apply to numbers: 1e39 fits a double but
// not a float (about 3.4e38), so the coordinate check refuses it, while 1e400 fails in the JSON
// parser itself. There the message gives line and column of the number's first character: 1:7 is
// the 1 of 1e400, and 2:8 is the minus sign of -1e309.
TEST(InputScriptTest, BrokenScriptsNameTheEventAndTheFault) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"{", "not valid JSON"},
      {R"({"t": 0})", "expected a list"},
      {R"([{"type": "pointer_down", "x": 1, "y": 1}])", "event 0: 't'"},
      {R"([{"t": -1, "type": "pointer_down", "x": 1, "y": 1}])", "event 0: 't'"},
      {R"([{"t": 0, "type": "tap", "x": 1, "y": 1}])", "unknown type 'tap'"},
      {R"([{"t": 0, "type": "pointer_down", "x": 1}])", "'y' must be a number"},
      {R"([{"t": 0, "type": "key_down", "key": "F13"}])", "unknown key 'F13'"},
      {R"([{"t": 0, "type": "key_down"}])", "'key' is missing"},
      {R"([{"t": 0, "type": "pointer_up", "x": 1, "y": 1, "z": 2}])", "unknown key 'z'"},
      {R"([{"t": 0, "type": "pointer_up", "x": 1, "y": 1}, 5])", "event 1: expected an object"},
      {R"([{"t": 0, "type": "pointer_down", "x": 1e39, "y": 1}])", "'x' must be a number"},
      {R"([{"t": 0, "type": "pointer_down", "x": 1, "y": -4e38}])", "'y' must be a number"},
      // Beyond double range: the parser refuses the number, with the place.
      {R"([{"t":1e400,"type":"key_down","key":"W"}])",
       "in.json:1:7: not valid JSON: number overflow"},
      {"[{\"t\": 0, \"type\": \"pointer_down\",\n  \"x\": -1e309, \"y\": 1}]",
       "in.json:2:8: not valid JSON: number overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto events = app::ParseInputScript(c.text, "in.json");
    ASSERT_FALSE(events);
    EXPECT_NE(events.Error().find(c.expected), std::string::npos) << events.Error();
    // Searching backwards from position 0 can match only at the very start, so this demands the
    // file name as a prefix.
    EXPECT_EQ(events.Error().rfind("in.json", 0), 0u);
  }
}

TEST(ScreenSizeTest, ParsesWidthByHeight) {
  EXPECT_EQ(app::ParseScreenSize("1080x1920"), std::make_pair(1080, 1920));
  EXPECT_EQ(app::ParseScreenSize("540X960"), std::make_pair(540, 960));
  // The x in "0x10" is the separator, not a hex prefix, so the text is refused for its zero width.
  // "99999x10" shows that there is an upper bound too, without fixing where it lies.
  for (const char* bad : {"", "x", "1080", "0x10", "10x", "axb", "-5x10", "99999x10", "10x10x10"}) {
    EXPECT_FALSE(app::ParseScreenSize(bad).has_value()) << bad;
  }
}

// The values come back as floats, but the text must be exactly four whole, non-negative numbers.
// "0,34,0,47" gives 34 at the bottom and 47 at the top. A fraction, a leading space, an empty
// field or a trailing comma refuses the whole text.
TEST(SafeAreaTest, ParsesFourInsetsLeftBottomRightTop) {
  EXPECT_EQ(app::ParseSafeArea("0,34,0,47"), (std::array<float, 4>{0.0f, 34.0f, 0.0f, 47.0f}));
  EXPECT_EQ(app::ParseSafeArea("130,0,130,0"), (std::array<float, 4>{130.0f, 0.0f, 130.0f, 0.0f}));
  for (const char* bad : {"", "0,0,0", "0,0,0,0,0", "0,,0,0", "-1,0,0,0", "1.5,0,0,0", "a,b,c,d",
                          "99999,0,0,0", "0,0,0,0,", " 0,0,0,0"}) {
    EXPECT_FALSE(app::ParseSafeArea(bad).has_value()) << bad;
  }
}

}  // namespace
