/*
 * Turns JSON text into scenes and checks the objects, field values and references that come out,
 * or the one message that stops the load. A fixture sets up component types, a current Project and
 * a few templates, and its Build fills a scene that is not running. Templates come from registered
 * text or from a folder on disk, and their instances can be overridden or cloned into the running
 * engine. Project settings and the size cap on text files are tested without the fixture.
 */
#include "engine/data/scene_files.h"
#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/data/asset_ref.h"
#include "engine/data/component_registry.h"
#include "engine/data/json_file.h"
#include "engine/data/project.h"
#include "support/engine_harness.h"
#include "support/recorder.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using testing_support::AssetsDir;

using engine::Ref;
using engine::Result;
using engine::Scene;
using engine::SceneObject;
using engine::Vec3;
using engine::data::Project;
using engine::data::SceneFiles;
using testing_support::EngineHarness;
using testing_support::Recorder;

// Component types are registered before any text is built, because an unknown "type" fails the
// load. The project set here is the shared current one, against which "layer" and "tag" are
// resolved: "Ground" becomes 8, and a tag other than Untagged or Player is refused.
class SceneFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::RegisterTestComponents();
    Project project;
    project.layers[8] = "Ground";
    project.tags = {"Untagged", "Player"};
    Project::SetCurrent(project);
    files.AddTemplateText("Far", R"({"object": {"name": "Far", "position": [0, 0, 1e309]}})");
    // The Recorder reaches the Lid through the template's own id "self", which lets a test see
    // whether each instance resolves that id to itself. No count is given, so instances show the
    // Recorder's default.
    files.AddTemplateText("Crate", R"({"object": {"name": "Crate", "id": "self", "layer": "Ground",
      "components": [{"type": "Recorder", "label": "crate", "otherObject": {"ref": "self", "child": "Lid"}}],
      "children": [{"name": "Lid", "position": [0, 1, 0],
                    "components": [{"type": "Recorder", "label": "lid", "speed": 2}]}]}})");
    engine.SetSceneSource(&files);
  }
  // Puts back an empty project so that this fixture's layers and tags do not reach tests that run
  // later in the same process.
  void TearDown() override { Project::SetCurrent(Project()); }

  // Builds text into a scene that is not running; returns the error, or "" on success.
  std::string Build(const std::string& text) {
    // The previous scene is destroyed here, so pointers taken from it must not be used after
    // another Build. A fresh scene also keeps objects of an earlier or failed build out of this
    // one.
    scene = std::make_unique<Scene>("test");
    auto error = files.BuildFromText("test.json", text, *scene);
    return error.value_or("");
  }

  EngineHarness engine;
  SceneFiles files{AssetsDir()};
  std::unique_ptr<Scene> scene;
};

TEST_F(SceneFilesTest, BuildsObjectsFieldsAndReferences) {
  // References come in three forms: a path from a root ("Road/Piece"), a bare id, and an object
  // with "ref". Road stands after Car in the list, so the path can be bound only once later
  // objects exist. The layer is given by number here, while the Crate template gives it by name.
  ASSERT_EQ(Build(R"({"objects": [
    {"name": "Car", "id": "car", "tag": "Player", "layer": 8, "position": [1, 2, 3],
     "rotation": [0, 90, 0], "scale": [2, 2, 2],
     "components": [{"type": "Recorder", "label": "car", "count": 7, "flag": true,
                     "offset": [0, 0, 5], "tint": "#ff000080",
                     "other": {"path": "Road/Piece"}, "others": ["car", {"ref": "car"}]}],
     "children": [{"name": "Trunk", "active": false}]},
    {"name": "Road", "children": [{"name": "Piece", "components": [{"type": "Recorder", "label": "piece"}]}]}
  ]})"),
            "");
  SceneObject* car = scene->FindRoot("Car");
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->Tag(), "Player");
  EXPECT_EQ(car->Layer(), 8);
  EXPECT_EQ(car->GetTransform().LocalPosition(), Vec3(1, 2, 3));
  EXPECT_NEAR(car->GetTransform().LocalEulerAngles().y, 90.0f, 1e-3f);
  auto* recorder = car->GetComponent<Recorder>();
  EXPECT_EQ(recorder->count, 7);
  EXPECT_TRUE(recorder->flag);
  EXPECT_FLOAT_EQ(recorder->speed, 1.5f);  // not in the file: the default stays
  EXPECT_FLOAT_EQ(recorder->tint.r, 1.0f);
  // The colour is written as hex pairs with alpha last: 80 is 128, so alpha is 128/255, about
  // 0.502.
  EXPECT_NEAR(recorder->tint.a, 128.0f / 255.0f, 1e-6f);
  ASSERT_TRUE(recorder->other);
  EXPECT_EQ(recorder->other->label, "piece");
  ASSERT_EQ(recorder->others.size(), 2u);
  EXPECT_EQ(recorder->others[0].Get(), recorder);
  EXPECT_EQ(recorder->others[1].Get(), recorder);
  EXPECT_FALSE(car->GetTransform().Find("Trunk")->GetSceneObject().ActiveSelf());
  // Nothing ran: the scene is not running.
  EXPECT_FALSE(recorder->IsActiveAndEnabled());
}

TEST_F(SceneFilesTest, TemplateInstancesTakeOverrides) {
  // Crate B changes its root's component directly and its lid through "overrides", keyed by child
  // name. A component entry whose type the template already has edits that component instead of
  // adding a second one: B's Recorder has the new count 9 and still the template's label.
  ASSERT_EQ(Build(R"({"objects": [
    {"template": "Crate", "id": "a", "name": "Crate A", "position": [5, 0, 0]},
    {"template": "Crate", "name": "Crate B",
     "components": [{"type": "Recorder", "count": 9}],
     "overrides": {"Lid": {"position": [0, 2, 0], "components": [{"type": "Recorder", "speed": 4}]}}},
    {"name": "Watcher", "components": [{"type": "Recorder", "label": "w", "otherObject": {"ref": "a", "child": "Lid"}}]}
  ]})"),
            "");
  SceneObject* a = scene->FindRoot("Crate A");
  SceneObject* b = scene->FindRoot("Crate B");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Layer(), 8);
  EXPECT_EQ(a->GetTransform().LocalPosition(), Vec3(5, 0, 0));
  // Neither the template nor this instance sets count, so 3 is the Recorder's own default.
  EXPECT_EQ(a->GetComponent<Recorder>()->count, 3);
  EXPECT_EQ(b->GetComponent<Recorder>()->count, 9);
  EXPECT_EQ(b->GetComponent<Recorder>()->label, "crate");  // the template's value stays
  SceneObject& lidB = b->GetTransform().Find("Lid")->GetSceneObject();
  EXPECT_FLOAT_EQ(lidB.GetComponent<Recorder>()->speed, 4.0f);
  EXPECT_EQ(lidB.GetTransform().LocalPosition(), Vec3(0, 2, 0));
  // Ids inside a template belong to each instance.
  EXPECT_EQ(a->GetComponent<Recorder>()->otherObject.Get(),
            &a->GetTransform().Find("Lid")->GetSceneObject());
  // Both instances carry the id "self" without a clash, and each resolves it to its own root
  // before looking for the child Lid.
  EXPECT_EQ(b->GetComponent<Recorder>()->otherObject.Get(), &lidB);
  // An id given where the template is placed belongs to the scene, so an outside object can use it
  // and reach inside with "child".
  SceneObject* watcher = scene->FindRoot("Watcher");
  EXPECT_EQ(watcher->GetComponent<Recorder>()->otherObject.Get(),
            &a->GetTransform().Find("Lid")->GetSceneObject());
}

// A template file is read once per build however often the scene places it, and read again by
// the next build, so that an edit between two loads is seen.
TEST_F(SceneFilesTest, ATemplateFileEditedBetweenTwoLoadsIsReadAgain) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/scene-files-test-XXXXXX";
  // mkdtemp replaces the X characters in place and creates the folder, so pattern must be a
  // writable array and becomes a usable path only after this call.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path assets = pattern;
  fs::create_directories(assets / "templates");
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the next build reads it. Writing again replaces the earlier contents.
  auto writeTemplate = [&](int count) {
    std::ofstream(assets / "templates" / "Box.json")
        << R"({"object": {"name": "Box", "components": [{"type": "Recorder", "count": )" << count
        << R"(}], "children": [{"name": "Lid", "components": [{"type": "Recorder", "speed": 2}]}]}})";
  };
  const std::string text = R"({"objects": [
    {"template": "Box", "name": "First"},
    {"template": "Box", "name": "Second", "components": [{"type": "Recorder", "count": 9}]},
    {"template": "Box", "name": "Third",
     "overrides": {"Lid": {"components": [{"type": "Recorder", "speed": 4}]}}}]})";
  // One SceneFiles serves all three builds, because only then could a template remembered from an
  // earlier build show up in a later one.
  SceneFiles fromDisk{assets.string()};
  auto build = [&](Scene& into) {
    return fromDisk.BuildFromText("test.json", text, into).value_or("");
  };
  auto countOf = [](Scene& in, const char* name) {
    return in.FindRoot(name)->GetComponent<Recorder>()->count;
  };
  auto lidSpeedOf = [](Scene& in, const char* name) {
    return in.FindRoot(name)
        ->GetTransform()
        .Find("Lid")
        ->GetSceneObject()
        .GetComponent<Recorder>()
        ->speed;
  };

  writeTemplate(5);
  Scene first("first");
  ASSERT_EQ(build(first), "");
  // One instance's overrides do not reach the others.
  EXPECT_EQ(countOf(first, "First"), 5);
  EXPECT_EQ(countOf(first, "Second"), 9);
  EXPECT_EQ(countOf(first, "Third"), 5);
  EXPECT_FLOAT_EQ(lidSpeedOf(first, "First"), 2.0f);
  EXPECT_FLOAT_EQ(lidSpeedOf(first, "Third"), 4.0f);

  writeTemplate(6);
  Scene second("second");
  ASSERT_EQ(build(second), "");
  // The file now says 6, and the instances without a count of their own follow it. Second is left
  // out because its own 9 would hide the change.
  EXPECT_EQ(countOf(second, "First"), 6);
  EXPECT_EQ(countOf(second, "Third"), 6);

  // A template gone from the disk is missed by the next build, not served from memory.
  fs::remove(assets / "templates" / "Box.json");
  Scene third("third");
  EXPECT_NE(build(third).find("templates/Box.json: no such template file"), std::string::npos);
  fs::remove_all(assets);
}

TEST_F(SceneFilesTest, BrokenFilesStopWithOneMessageThatSaysWhereAndWhat) {
  struct Case {
    const char* text;
    const char* expected;  // a part of the message
  };
  // Objects are named by their path from the root ('A/B') and list elements by index. In the
  // 'others[0]' case A is a name and not an id, so the first element already fails and is the one
  // reported. Lines and columns count from 1: at 1:41 stands the first digit of 1e400, and at 2:29
  // the minus sign of -2E+999.
  const Case cases[] = {
      {R"({"objects": [)", "test.json:1:"},
      {R"([])", "expected an object with \"objects\""},
      {R"({"objects": {}})", "\"objects\" must be a list"},
      {R"({"objectz": []})", "unknown key 'objectz'"},
      {R"({"objects": [{"name": "A", "colour": 1}]})", "object 'A': unknown key 'colour'"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
       "object 'A': unknown component type 'Nope'"},
      {R"({"objects": [{"name": "A", "components": [{"label": "x"}]}]})", "needs a \"type\""},
      {R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Recorder", "speed": "fast"}]}]}]})",
       "object 'A/B': Recorder field 'speed': expected a number, found text"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "count": 1.5}]}]})",
       "Recorder field 'count': expected a whole number"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "count": 1e12}]}]})",
       "out of range"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "offset": [1, 2]}]}]})",
       "Recorder field 'offset': expected a list of 3 numbers"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "tint": "red"}]}]})",
       "Recorder field 'tint': expected a colour"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "nope": 1}]}]})",
       "Recorder field 'nope': no such field"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "other": "ghost"}]}]})",
       "object 'A': Recorder field 'other': no object with id 'ghost'"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "others": ["A", {"path": "B/C"}]}]}]})",
       "Recorder field 'others[0]'"},
      {R"({"objects": [{"name": "A", "id": "a"}, {"name": "B", "components": [{"type": "Recorder", "other": "a"}]}]})",
       "'A' has no component of the referenced type"},
      {R"({"objects": [{"name": "A", "id": "x"}, {"name": "B", "id": "x"}]})",
       "the id 'x' is used twice"},
      {R"({"objects": [{"name": "A", "layer": "Lava"}]})", "unknown layer 'Lava'"},
      {R"({"objects": [{"name": "A", "layer": 40}]})", "not in 0..31"},
      {R"({"objects": [{"name": "A", "tag": "Boss"}]})", "unknown tag 'Boss'"},
      {R"({"objects": [{"name": "A", "position": "here"}]})",
       "object 'A': 'position': expected a list"},
      {R"({"objects": [{"template": "Missing"}]})",
       "templates/Missing.json: no such template file"},
      {R"({"objects": [{"template": "../scenes/Demo"}]})", "not a plain name"},
      {R"({"objects": [{"template": "Crate", "overrides": {"Nope": {}}}]})",
       "no child 'Nope' to override"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "enabled": 1}]}]})",
       "field 'enabled': expected true or false"},
      // Numbers beyond double range are refused by the parser, with the place.
      {R"({"objects": [{"name": "A", "position": [1e400, 0, 0]}]})",
       "test.json:1:41: not valid JSON: number overflow parsing '1e400'"},
      {"{\"objects\": [\n {\"name\": \"A\", \"scale\": [1, -2E+999, 1]}]}",
       "test.json:2:29: not valid JSON: number overflow"},
      {R"({"objects": [{"template": "Far"}]})",
       "templates/Far.json:1:47: not valid JSON: number overflow parsing '1e309'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error = Build(c.text);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // With position 0, rfind matches only at the start, so this is a prefix test. It holds for an
    // unreadable template too: for Far the message opens with the scene and names
    // templates/Far.json further on.
    EXPECT_EQ(error.rfind("test.json", 0), 0u) << "the message names the file first: " << error;
  }
}

// Whole numbers at the edges of their type: 64-bit bounds have no exact double.
struct Wide : engine::Component {
  // Ties the keys used in scene files to the members they fill; a key not listed is refused as "no
  // such field".
  static void DeclareFields(engine::data::FieldBuilder<Wide>& f) {
    f.Field("big", &Wide::big).Field("small", &Wide::small);
  }
  int64_t big = 0;
  uint8_t small = 0;
};

TEST_F(SceneFilesTest, WholeNumbersAtTheEdgesOfTheirTypeAreReadOrRefused) {
  engine::data::RegisterComponent<Wide>("Wide");
  struct Case {
    const char* field;
    const char* value;
    bool ok;
    int64_t expected;
  };
  // A point or exponent is allowed as long as the value is whole and fits, so 4.0e18 and 255.0 are
  // read. The minimum, -2^63, is a power of two and exact as a double. 9223372036854775807.0
  // rounds up to 2^63, one past the largest int64_t, and is refused, while the same digits without
  // a point are read exactly.
  const Case cases[] = {
      {"big", "9223372036854775807", true, std::numeric_limits<int64_t>::max()},
      {"big", "-9223372036854775808", true, std::numeric_limits<int64_t>::min()},
      {"big", "4.0e18", true, 4000000000000000000},
      {"big", "-9223372036854775808.0", true, std::numeric_limits<int64_t>::min()},
      // 2^63 as a double: once passed for the rounded max() and overflowed the conversion.
      {"big", "9223372036854775807.0", false, 0},
      {"big", "9223372036854775808", false, 0},
      {"big", "-9.3e18", false, 0},
      {"small", "255", true, 255},
      {"small", "255.0", true, 255},
      {"small", "256", false, 0},
      {"small", "-1", false, 0},
      {"small", "-1.0", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value);
    // The value goes in unquoted, so the parser sees these exact digits and not a number C++ has
    // already rounded.
    std::string error =
        Build(std::string(R"({"objects": [{"name": "W", "components": [{"type": "Wide", ")") +
              c.field + "\": " + c.value + "}]}]}");
    if (!c.ok) {
      EXPECT_NE(error.find("out of range"), std::string::npos) << error;
      continue;
    }
    ASSERT_EQ(error, "");
    auto* wide = scene->FindRoot("W")->GetComponent<Wide>();
    EXPECT_EQ(std::string(c.field) == "big" ? wide->big : int64_t{wide->small}, c.expected);
  }
}

TEST_F(SceneFilesTest, NestingPastTheLimitIsRefused) {
  // Wraps a leaf in the given number of parents, so the tree is levels + 1 deep: 99 gives the 100
  // levels that are accepted, 100 gives 101.
  auto children = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += R"({"name": "n", "children": [)";
    text += R"({"name": "leaf"})";
    for (int i = 0; i < levels; ++i) text += "]}";
    return R"({"objects": [)" + text + "]}";
  };
  // A chain of templates, each one level: deeper than any one file can nest.
  const int chain = SceneFiles::kMaxDepth + 10;
  // Each template holds the next as its child, so Chain0 sits at level 1 and Chain99 at level 100.
  // Chain100 would be level 101, which is why the message starts with templates/Chain99.json. The
  // chain ends in a plain object, so the depth limit stops it and not the check for loops.
  for (int i = 0; i < chain; ++i) {
    files.AddTemplateText("Chain" + std::to_string(i),
                          i + 1 < chain
                              ? R"({"object": {"name": "c", "children": [{"template": "Chain)" +
                                    std::to_string(i + 1) + R"("}]}})"
                              : std::string(R"({"object": {"name": "end"}})"));
  }
  struct Case {
    std::string label;
    std::string text;
    std::string expected;
    std::string file = "test.json";  // the file the message names first
  };
  // In the last case the parser gives up at the 257th bracket, one past its 256 levels, before any
  // object is built.
  const Case cases[] = {
      {"children at the limit", children(SceneFiles::kMaxDepth - 1), ""},
      {"children past the limit", children(SceneFiles::kMaxDepth), "nested deeper than 100 levels"},
      {"templates past the limit", R"({"objects": [{"template": "Chain0"}]})",
       "nested deeper than 100 levels", "templates/Chain99.json: object 'c/c/"},
      {"lists past the parser's limit", std::string(100000, '[') + std::string(100000, ']'),
       "test.json:1:257: not valid JSON: nested deeper than 256 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error = Build(c.text);
    if (c.expected.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.expected), std::string::npos) << error.substr(0, 300);
      EXPECT_EQ(error.rfind(c.file, 0), 0u) << error.substr(0, 300);
    }
  }
}

TEST_F(SceneFilesTest, TemplateThatContainsItselfIsRefused) {
  files.AddTemplateText("Loop", R"({"object": {"name": "L", "children": [{"template": "Loop"}]}})");
  std::string error = Build(R"({"objects": [{"template": "Loop"}]})");
  // The loop must be recognised as such; merely running into a nesting limit would give a
  // different message.
  EXPECT_NE(error.find("contains itself"), std::string::npos) << error;
}

TEST_F(SceneFilesTest, BrokenSceneFileLoadsNothing) {
  engine::LogCapture log;
  // Scenes come from the real assets folder; a path-like name is refused before any file access.
  EXPECT_FALSE(files.HasScene("../project"));
  EXPECT_FALSE(files.HasScene("/etc/passwd"));
  EXPECT_FALSE(files.HasScene(""));
  EXPECT_TRUE(files.HasScene("Demo"));
  // The scene is a temporary that lives until the end of this statement, long enough for Build;
  // the error is held by value and outlives it.
  auto error = files.Build("../project", *std::make_unique<Scene>("x"));
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("not a path"), std::string::npos);
}

TEST_F(SceneFilesTest, CopiesPointIntoTheCopy) {
  Result<SceneObject*> crate = files.Template("Crate");
  ASSERT_TRUE(crate) << crate.Error();
  SceneObject* original = crate.Value();
  // The template itself never runs.
  EXPECT_FALSE(original->GetComponent<Recorder>()->IsActiveAndEnabled());
  SceneObject* outside = engine.CreateObject("outside");
  auto* outsideRecorder = outside->AddComponent<Recorder>();
  // Template hands out one shared object, as the last check shows, so this write changes what
  // every later copy starts from. It ends with the test, since each test gets a fixture of its
  // own.
  original->GetComponent<Recorder>()->other = outsideRecorder;

  SceneObject* copy = engine.Instantiate(*original, {1, 0, 0}, engine::math::Identity());
  SceneObject* copy2 = engine.Instantiate(*original);
  auto* copied = copy->GetComponent<Recorder>();
  SceneObject* copiedLid = &copy->GetTransform().Find("Lid")->GetSceneObject();
  // Inside the tree: points at the copy's own lid. Outside: keeps pointing outside.
  EXPECT_EQ(copied->otherObject.Get(), copiedLid);
  EXPECT_NE(copied->otherObject.Get(), &original->GetTransform().Find("Lid")->GetSceneObject());
  EXPECT_EQ(copied->other.Get(), outsideRecorder);
  EXPECT_EQ(copy2->GetComponent<Recorder>()->otherObject.Get(),
            &copy2->GetTransform().Find("Lid")->GetSceneObject());
  EXPECT_TRUE(copied->IsActiveAndEnabled());
  EXPECT_EQ(copy->GetTransform().Position(), Vec3(1, 0, 0));
  EXPECT_FLOAT_EQ(copiedLid->GetComponent<Recorder>()->speed, 2.0f);
  // The second request comes from the cache.
  EXPECT_EQ(files.Template("Crate").Value(), original);
}

TEST(ProjectTest, ReadsLayersTagsAndTheCollisionMatrix) {
  Result<Project> project = Project::LoadFile(AssetsDir() + "/project.json");
  ASSERT_TRUE(project) << project.Error();
  const Project& p = project.Value();
  for (const char* layer : {"Ground", "Obstacles", "Box"}) {
    EXPECT_GE(p.NameToLayer(layer), 0) << layer;
  }
  EXPECT_TRUE(p.HasTag("VFXcollector"));
  int ui = p.NameToLayer("UI");
  int ground = p.NameToLayer("Ground");
  EXPECT_FALSE(p.LayersCollide(ui, ground));
  EXPECT_FALSE(p.LayersCollide(ground, ui));
  EXPECT_TRUE(p.LayersCollide(ground, p.NameToLayer("Box")));
  EXPECT_FLOAT_EQ(p.fixedTimestep, 0.02f);
  // A mask has one bit per layer, at the layer's index: a layer with index 8 would add 1 << 8 =
  // 256.
  EXPECT_EQ(p.GetMask({"Ground", "Box"}), (1u << ground) | (1u << p.NameToLayer("Box")));
}

TEST(ProjectTest, BrokenSettingsNameTheFault) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"{", "p.json:1:"},
      {R"({"layers": "x"})", "'layers' must be a list"},
      {R"({"layers": ["A", "A"]})", "used twice"},
      {R"({"ignoreCollisions": [["Nope", "Default"]]})", "unknown layer"},
      {R"({"fixedTimestep": 0})", "'fixedTimestep'"},
      {R"({"gravity": 9})", "unknown key 'gravity'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Project> project = Project::Parse(c.text, "p.json");
    ASSERT_FALSE(project);
    EXPECT_NE(project.Error().find(c.expected), std::string::npos) << project.Error();
  }
}

}  // namespace

namespace {

struct Tune {
  std::string notes;
};

// Scene files and error messages use the name given at registration, "TunePlayer", and not the
// class name.
struct Player : engine::Component {
  static void DeclareFields(engine::data::FieldBuilder<Player>& f) {
    f.Field("tune", &Player::tune);
  }
  engine::data::AssetRef<Tune> tune;
};

TEST_F(SceneFilesTest, AssetsAreReferencedByName) {
  engine::data::RegisterComponent<Player>("TunePlayer");
  // Build calls the loader while it fills the field, so the loader must be set first. It knows
  // only the name "theme"; its failure text for another name ends up in the build error, after the
  // field and the asset name.
  engine::data::AssetLoader<Tune>::Set(
      [](const std::string& name) -> engine::Result<std::shared_ptr<const Tune>> {
        if (name != "theme") {
          return engine::Result<std::shared_ptr<const Tune>>::Failure("no such file");
        }
        return std::make_shared<const Tune>(Tune{"do re mi"});
      });
  ASSERT_EQ(
      Build(
          R"({"objects": [{"name": "A", "components": [{"type": "TunePlayer", "tune": "theme"}]}]})"),
      "");
  auto* player = scene->FindRoot("A")->GetComponent<Player>();
  ASSERT_TRUE(player->tune);
  EXPECT_EQ(player->tune->notes, "do re mi");
  EXPECT_EQ(player->tune.name, "theme");
  // This build replaces the scene, so player must not be used from here on.
  std::string error = Build(
      R"({"objects": [{"name": "A", "components": [{"type": "TunePlayer", "tune": "jingle"}]}]})");
  EXPECT_NE(error.find("TunePlayer field 'tune': asset 'jingle': no such file"), std::string::npos)
      << error;
}

}  // namespace

TEST_F(SceneFilesTest, TemplatesThatMultiplyStopAtTheObjectCap) {
  // Nine templates, each holding ten copies of the next: a billion objects from a few hundred
  // bytes. The load stops at the cap with the place, and leaves nothing behind.
  for (int i = 0; i < 9; ++i) {
    std::string children;
    for (int copy = 0; copy < 10; ++copy) {
      children +=
          std::string(copy ? ", " : "") + R"({"template": "Bomb)" + std::to_string(i + 1) + "\"}";
    }
    files.AddTemplateText("Bomb" + std::to_string(i),
                          R"({"object": {"name": "b", "children": [)" + children + "]}}");
  }
  files.AddTemplateText("Bomb9", R"({"object": {"name": "leaf"}})");
  // The tree is only 11 levels deep, Root plus Bomb0 to Bomb9, and no template contains itself, so
  // the depth and loop checks stay quiet and only the object count can end the load. In full it
  // would have 10^9 leaves against a cap of 200000.
  std::string error =
      Build(R"({"objects": [{"name": "Root", "children": [{"template": "Bomb0"}]}]})");
  EXPECT_NE(error.find("more than 200000 objects in one load, those of its templates included"),
            std::string::npos)
      << error.substr(0, 300);
  EXPECT_EQ(error.rfind("templates/Bomb", 0), 0u) << error.substr(0, 300);

  // Each template's root an instance of the next adds no level of objects: the nesting of
  // templates has a bound of its own.
  const int chain = SceneFiles::kMaxTemplateNesting + 5;
  // The chain is five longer than the bound and ends in a plain object, so it is the bound that
  // refuses it and not the check for loops.
  for (int i = 0; i < chain; ++i) {
    files.AddTemplateText(
        "Wrap" + std::to_string(i),
        i + 1 < chain ? R"({"object": {"template": "Wrap)" + std::to_string(i + 1) + R"("}})"
                      : std::string(R"({"object": {"name": "core"}})"));
  }
  error = Build(R"({"objects": [{"template": "Wrap0"}]})");
  EXPECT_NE(error.find("templates nested deeper than 100 levels"), std::string::npos)
      << error.substr(0, 300);
}

TEST_F(SceneFilesTest, DecimalsPastTheFloatRangeAreRefusedWithTheirPlace) {
  struct Case {
    const char* entry;
    const char* place;  // the object and field the message names
  };
  // Each number is a valid double, so the parser accepts it; the refusal comes from the float it
  // must fit, whose largest value is about 3.4028235e38. Even 3.5e38 is too much. Elements count
  // from 0, so the y of a scale is element 1.
  const Case cases[] = {
      {R"({"name": "A", "position": [1e39, 0, 0]})", "object 'A': 'position': element 0: 1e+39"},
      {R"({"name": "A", "scale": [1, -1e308, 1]})", "object 'A': 'scale': element 1: -1e+308"},
      {R"({"name": "A", "rotation": [0, 3.5e38, 0]})", "object 'A': 'rotation': element 1"},
      {R"({"name": "A", "components": [{"type": "Recorder", "speed": 1e39}]})",
       "object 'A': Recorder field 'speed': 1e+39"},
      {R"({"name": "A", "components": [{"type": "Recorder", "offset": [0, 0, 1e300]}]})",
       "object 'A': Recorder field 'offset': element 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::string error = Build(std::string(R"({"objects": [)") + c.entry + "]}");
    EXPECT_NE(error.find(c.place), std::string::npos) << error;
    EXPECT_NE(error.find("out of the range of a decimal field"), std::string::npos) << error;
    EXPECT_EQ(error.rfind("test.json", 0), 0u) << error;
  }
  // The largest float itself is still a value.
  ASSERT_EQ(Build(R"({"objects": [{"name": "Edge", "position": [3.4028234e38, -3.4028234e38, 0],
    "components": [{"type": "Recorder", "speed": -3.4e38}]}]})"),
            "");
  // The float nearest to 3.4028234e38 is the largest finite one, so the limit itself belongs to
  // the accepted range.
  EXPECT_FLOAT_EQ(scene->FindRoot("Edge")->GetTransform().LocalPosition().x, 3.4028234e38f);
}

TEST(ReadTextFile, RefusesAFilePastItsCapBeforeHoldingIt) {
  namespace fs = std::filesystem;
  testing_support::TempDir folder("cargoroad-cap");
  const fs::path path = folder.Path() / "big.txt";
  {
    // The enclosing block closes the stream, so all 200000 bytes are written out before the file
    // is read.
    std::ofstream out(path, std::ios::binary);
    out << std::string(200000, 'x');
  }
  using engine::data::ReadTextFile;
  // The cap is inclusive: 200000 bytes pass a cap of 200000 and fail one of 199999.
  EXPECT_EQ(ReadTextFile(path.string(), 200000).Value().size(), 200000u);
  auto refused = ReadTextFile(path.string(), 199999);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.Error(), path.string() + ": larger than 199999 bytes, the most it may hold");
  fs::remove(path);
  // A device claims no size and never ends: the cap still stops it.
  auto endless = ReadTextFile("/dev/zero", 1 << 20);
  ASSERT_FALSE(endless);
  // 1 << 20 is 1048576. The read ends only because the cap applies to the bytes as they arrive; a
  // check of the reported size alone would never stop it.
  EXPECT_NE(endless.Error().find("larger than 1048576 bytes"), std::string::npos);
  // The file was removed above, so this failure is about opening it and not about its size.
  auto missing = ReadTextFile(path.string());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.Error().find("cannot open"), std::string::npos);
}
