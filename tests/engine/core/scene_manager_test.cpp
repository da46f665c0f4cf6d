/*
 * Loads, unloads and replaces scenes through the static SceneManager and checks the order of the
 * lifecycle calls that follow. Scenes come from CodeScenes, a source that builds them from
 * functions registered by name; their Recorder components write calls into a shared Journal under
 * a "scene.object" label. LoadScene only accepts or refuses a request, and engine.Frame completes
 * it, so the tests look at the state both before and after a frame. Further tests cover failed
 * builds, refused names and the order of root objects when many are destroyed or moved.
 */
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "support/recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace {

using engine::Engine;
using engine::LoadSceneMode;
using engine::Ref;
using engine::Scene;
using engine::SceneManager;
using engine::SceneObject;
using testing_support::Journal;
using testing_support::JournalOf;
using testing_support::Recorder;

/// Scenes made by code: each name builds objects with recorders labelled "<scene>.<object>".
class CodeScenes : public engine::SceneSource {
 public:
  bool HasScene(const std::string& name) const override { return builders.count(name) > 0; }
  // Returns an error text on failure and nullopt on success. The lookup throws for an unknown
  // name, so HasScene has to be asked first.
  std::optional<std::string> Build(const std::string& name, Scene& scene) override {
    return builders.at(name)(scene);
  }
  void Add(const std::string& name, std::vector<std::string> objects) {
    // Captures copies, because the function runs at load time, long after the arguments of Add are
    // gone.
    builders[name] = [name, objects](Scene& scene) -> std::optional<std::string> {
      for (const std::string& objectName : objects) {
        auto* recorder = scene.CreateObject(objectName)->AddComponent<Recorder>();
        // Set after AddComponent and still in place for the first journal entry: creation calls
        // wait until the whole scene is built, which is why "Main.A.Awake" carries its label.
        recorder->label = name + "." + objectName;
      }
      return std::nullopt;
    };
  }
  std::map<std::string, std::function<std::optional<std::string>(Scene&)>> builders;
};

class SceneManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The journal is shared by the tests of the program, so entries of an earlier test have to go
    // first.
    Journal().clear();
    scenes.Add("Main", {"A", "B"});
    scenes.Add("Level1", {"C"});
    scenes.Add("Level2", {"D"});
    engine.SetSceneSource(&scenes);
  }
  // Declared before the engine, and so destroyed after it: the engine holds a pointer to this
  // source and must not outlive it.
  CodeScenes scenes;
  Engine engine;
};

TEST_F(SceneManagerTest, LoadCompletesAtTheStartOfTheNextFrame) {
  engine::TraceCapture trace;
  ASSERT_TRUE(SceneManager::LoadScene("Main"));
  // The request has been accepted, but until the next frame there is neither a loaded scene nor a
  // lifecycle call.
  EXPECT_FALSE(SceneManager::GetSceneByName("Main").isLoaded);
  EXPECT_TRUE(Journal().empty());
  engine.Frame(0.01);
  EXPECT_TRUE(SceneManager::GetSceneByName("Main").isLoaded);
  EXPECT_EQ(SceneManager::ActiveScene()->Name(), "Main");
  // Creation calls for every object first, then first-frame calls.
  std::vector<std::string> expected = {"Main.A.Awake",    "Main.A.OnEnable", "Main.B.Awake",
                                       "Main.B.OnEnable", "Main.A.Start",    "Main.B.Start"};
  std::vector<std::string> lifecycle;
  for (const auto& e : Journal()) {
    // Update calls also land in the journal during the frame. They are dropped, since only the
    // order of the creation and first-frame calls matters here.
    if (e.find("Update") == std::string::npos) lifecycle.push_back(e);
  }
  EXPECT_EQ(lifecycle, expected);
  auto loaded = trace.OfKind("scene_loaded");
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0]["name"], "Main");
  EXPECT_EQ(loaded[0]["frame"], 1);
}

TEST_F(SceneManagerTest, ScenesLoadedInOneFrameRunAllCreationCallsFirst) {
  // Two requests wait together. The first loads alone and the second adds to it, and the following
  // frame completes both.
  SceneManager::LoadScene("Main");
  SceneManager::LoadScene("Level1", LoadSceneMode::Additive);
  engine.Frame(0.01);
  auto journal = Journal();
  auto firstStart = std::find_if(journal.begin(), journal.end(), [](const std::string& e) {
    return e.find("Start") != std::string::npos;
  });
  // C belongs to the scene asked for last, so its Awake ends the creation calls. It has to come
  // before the first Start of either scene, not just before its own.
  auto lastAwake = std::find(journal.begin(), journal.end(), "Level1.C.Awake");
  ASSERT_NE(lastAwake, journal.end());
  EXPECT_LT(lastAwake - journal.begin(), firstStart - journal.begin());
  EXPECT_EQ(SceneManager::ActiveScene()->Name(), "Main");  // additive loads do not take over
  EXPECT_EQ(SceneManager::LoadedScenes().size(), 2u);
}

TEST_F(SceneManagerTest, UnloadTakesTheSceneOutAtOnceAndDestroysAtTheEndOfTheFrame) {
  SceneManager::LoadScene("Main");
  SceneManager::LoadScene("Level1", LoadSceneMode::Additive);
  engine.Frame(0.01);
  // Cleared after loading, so the counts below cover the last frame alone: one Update and one
  // OnDestroy.
  Journal().clear();
  ASSERT_TRUE(SceneManager::UnloadScene("Level1"));
  // Lookup by name stops finding the scene as soon as UnloadScene returns, although its objects
  // live until the end of the next frame.
  EXPECT_FALSE(SceneManager::GetSceneByName("Level1").isLoaded);
  EXPECT_FALSE(SceneManager::UnloadScene("Level1"));  // already on its way out
  EXPECT_TRUE(JournalOf("Level1.C.OnDestroy").empty());
  engine.Frame(0.01);
  EXPECT_EQ(JournalOf("Level1.C.OnDestroy").size(), 1u);
  // Its objects still had their frame before they went.
  EXPECT_EQ(JournalOf("Level1.C.Update").size(), 1u);
  EXPECT_EQ(SceneManager::LoadedScenes().size(), 1u);
}

TEST_F(SceneManagerTest, AnUnloadingScenesObjectsAreStillDrawnInTheirLastFrame) {
  SceneManager::LoadScene("Main");
  SceneManager::LoadScene("Level1", LoadSceneMode::Additive);
  engine.Frame(0.01);
  // Sorts the labels so that the comparison does not depend on the order in which objects are
  // found.
  auto labels = [](const std::vector<Recorder*>& found) {
    std::vector<std::string> names;
    for (const Recorder* recorder : found) names.push_back(recorder->label);
    std::sort(names.begin(), names.end());
    return names;
  };
  ASSERT_TRUE(SceneManager::UnloadScene("Level1"));
  // Game code no longer finds it; the picture of this frame still has it, so a level that is
  // replaced (a restart) never leaves a frame without one.
  const std::vector<std::string> main = {"Main.A", "Main.B"};
  EXPECT_EQ(labels(engine.FindObjectsOfType<Recorder>()), main);
  EXPECT_EQ(labels(engine.FindObjectsOfTypeToDraw<Recorder>()),
            (std::vector<std::string>{"Level1.C", "Main.A", "Main.B"}));
  // Once this frame has destroyed the objects, the drawing query agrees with the ordinary one.
  engine.Frame(0.01);
  EXPECT_EQ(labels(engine.FindObjectsOfTypeToDraw<Recorder>()), main);
}

TEST_F(SceneManagerTest, LoadAloneReplacesScenesBeforeTheNewCreationCalls) {
  SceneManager::LoadScene("Main");
  SceneManager::LoadScene("Level1", LoadSceneMode::Additive);
  engine.Frame(0.01);
  SceneObject* kept = engine.CreateObject("Kept");
  kept->AddComponent<Recorder>()->label = "Kept";
  // Takes the object out of the fate of its scene. It was created while Main was active and would
  // otherwise go when Level2 replaces the loaded scenes.
  engine.DontDestroyOnLoad(kept);
  Ref<SceneObject> keptRef(kept);
  // From here the journal holds only what the replacing load causes, so positions in it can be
  // compared.
  Journal().clear();
  SceneManager::LoadScene("Level2");
  engine.Frame(0.01);
  auto journal = Journal();
  auto destroyed = std::find(journal.begin(), journal.end(), "Level1.C.OnDestroy");
  auto created = std::find(journal.begin(), journal.end(), "Level2.D.Awake");
  ASSERT_NE(destroyed, journal.end());
  ASSERT_NE(created, journal.end());
  // Iterators into the same vector compare by position: the old scene must be gone before the new
  // one wakes up.
  EXPECT_LT(destroyed, created);
  EXPECT_EQ(JournalOf("Main.A.OnDestroy").size(), 1u);
  EXPECT_TRUE(keptRef);
  EXPECT_TRUE(JournalOf("Kept.OnDestroy").empty());
  EXPECT_EQ(SceneManager::ActiveScene()->Name(), "Level2");
  // The load completed before this frame's time step, so the frame counts toward the new level.
  EXPECT_NEAR(engine::Time::TimeSinceLevelLoad(), 0.01, 1e-6);
}

TEST_F(SceneManagerTest, LoadAskedForDuringALoadCompletesAFrameLater) {
  struct Chainer : engine::Component {
    // Awake runs while the frame is completing the load of Chain, so this request arrives in the
    // middle of a load. It waits for the following frame instead of nesting inside the current
    // one.
    void Awake() override { SceneManager::LoadScene("Level1", LoadSceneMode::Additive); }
  };
  scenes.builders["Chain"] = [](Scene& scene) -> std::optional<std::string> {
    scene.CreateObject("chainer")->AddComponent<Chainer>();
    return std::nullopt;
  };
  SceneManager::LoadScene("Chain");
  engine.Frame(0.01);
  EXPECT_FALSE(SceneManager::GetSceneByName("Level1").isLoaded);
  engine.Frame(0.01);
  EXPECT_TRUE(SceneManager::GetSceneByName("Level1").isLoaded);
}

TEST_F(SceneManagerTest, BadNamesAreRefusedWithAnError) {
  engine::LogCapture log;
  for (const char* name : {"Nope", "", "../Main", "/etc/passwd", "scenes/Main", ".hidden"}) {
    SCOPED_TRACE(name);
    // Emptied for each name, so that exactly one error per refusal can be checked.
    log.Clear();
    EXPECT_FALSE(SceneManager::LoadScene(name));
    EXPECT_EQ(log.ErrorCount(), 1);
    EXPECT_NE(log.Lines().front().text.find("[scenes]"), std::string::npos);
  }
  // Runs a frame to show that a refused name left no request behind that could still complete.
  engine.Frame(0.01);
  EXPECT_TRUE(SceneManager::LoadedScenes().empty());
}

TEST_F(SceneManagerTest, FailedBuildLeavesNothingAndKeepsWhatWasLoaded) {
  engine::LogCapture log;
  scenes.builders["Broken"] = [](Scene& scene) -> std::optional<std::string> {
    // Leaves an object behind before reporting failure. Its recorder would give away a lifecycle
    // call made on a half-built scene.
    scene.CreateObject("half")->AddComponent<Recorder>()->label = "Broken.half";
    return "Broken.json: object 'half': something is wrong";
  };
  SceneManager::LoadScene("Main");
  engine.Frame(0.01);
  // Taken with Main loaded; the same count after the failed load proves that the half-built object
  // was removed.
  size_t live = engine.LiveObjectCount();
  Journal().clear();
  SceneManager::LoadScene("Broken");
  engine.Frame(0.01);
  // The capture has been open since before Main was loaded, so this also shows that the good load
  // logged no error.
  EXPECT_EQ(log.ErrorCount(), 1);
  EXPECT_EQ(log.Count("something is wrong"), 1);
  EXPECT_TRUE(JournalOf("Broken").empty());  // not one lifecycle call
  EXPECT_TRUE(SceneManager::GetSceneByName("Main").isLoaded);
  EXPECT_FALSE(SceneManager::GetSceneByName("Broken").isLoaded);
  EXPECT_EQ(engine.LiveObjectCount(), live);
}

TEST_F(SceneManagerTest, NewObjectsGoIntoTheActiveScene) {
  SceneManager::LoadScene("Main");
  SceneManager::LoadScene("Level1", LoadSceneMode::Additive);
  engine.Frame(0.01);
  SceneObject* made = engine.CreateObject("made");
  // Main was loaded alone and became the active scene; the additive Level1 did not take that over.
  EXPECT_EQ(made->GetScene()->Name(), "Main");
  Scene* level = SceneManager::GetSceneByName("Level1").scene;
  ASSERT_TRUE(SceneManager::SetActiveScene(level));
  EXPECT_EQ(engine.CreateObject("made2")->GetScene(), level);
  // Moves the existing object without recreating it: the same pointer now reports the other scene.
  SceneManager::MoveObjectToScene(*made, *level);
  EXPECT_EQ(made->GetScene(), level);
}

}  // namespace

// Compares the scene's root list with a plain vector that goes through the same changes. It needs
// no scene source, because objects created without a loaded scene still get a scene to live in.
TEST(SceneTeardownTest, RootsKeepTheirOrderThroughManyDestroysAndMoves) {
  Engine engine;
  Scene* scene = nullptr;
  std::vector<SceneObject*> roots;
  for (int i = 0; i < 200; ++i) {
    roots.push_back(engine.CreateObject("r" + std::to_string(i)));
    // Twenty of the 200 roots get a child, which gives the 220 objects counted below. The child
    // starts as a root of its own and leaves that list when it is parented.
    if (i % 10 == 0) {
      // A few children, so that objects and roots are not the same list.
      engine.CreateObject("child")->GetTransform().SetParent(&roots.back()->GetTransform());
    }
  }
  scene = roots.front()->GetScene();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->ObjectCount(), 220u);
  // Every third root goes, which leaves holes in both lists and compacts them on the way.
  std::vector<std::string> kept;
  for (int i = 0; i < 200; ++i) {
    if (i % 3 == 0) {
      // Only marks the root for destruction. The list is compared after the next frame, when the
      // 67 marked roots have gone and 133 are left.
      engine.Destroy(roots[static_cast<size_t>(i)]);
    } else {
      kept.push_back("r" + std::to_string(i));
    }
  }
  engine.Frame(0.01);
  // Reads the roots afresh at each call, so the same helper serves after each change.
  auto names = [&] {
    std::vector<std::string> out;
    for (SceneObject* root : scene->Roots()) out.push_back(root->Name());
    return out;
  };
  EXPECT_EQ(names(), kept);
  // 67 roots went, 7 of them with their child.
  EXPECT_EQ(scene->ObjectCount(), 220u - 67u - 7u);
  EXPECT_EQ(scene->Objects().size(), scene->ObjectCount());
  for (const auto& object : scene->Objects()) EXPECT_EQ(object->GetScene(), scene);

  SceneObject* moved = scene->FindRoot("r2");
  ASSERT_NE(moved, nullptr);
  // With r0 destroyed the list begins r1, r2, r4, which puts r2 at index 1.
  EXPECT_EQ(moved->GetTransform().SiblingIndex(), 1);
  moved->GetTransform().SetSiblingIndex(0);
  // Repeats the move in the expected list: out of index 1 and in at the front gives r2, r1, r4.
  kept.erase(kept.begin() + 1);
  kept.insert(kept.begin(), "r2");
  EXPECT_EQ(names(), kept);
  // A root that becomes a child and a root again goes to the end.
  SceneObject* last = scene->FindRoot(kept.back());
  SceneObject* wanderer = scene->FindRoot("r1");
  wanderer->GetTransform().SetParent(&last->GetTransform());
  // FindRoot looks at roots only, so the object cannot be found this way while it is a child,
  // though it still exists.
  EXPECT_EQ(scene->FindRoot("r1"), nullptr);
  wanderer->GetTransform().SetParent(nullptr);
  kept.erase(std::find(kept.begin(), kept.end(), "r1"));
  kept.push_back("r1");
  EXPECT_EQ(names(), kept);
  // Counted from zero, the last of 133 roots has index 132.
  EXPECT_EQ(wanderer->GetTransform().SiblingIndex(), static_cast<int>(kept.size()) - 1);
}

TEST_F(SceneManagerTest, ASceneNameWithControlCharactersStaysOnOneLogLine) {
  engine::LogCapture log;
  // Written raw, the newline would make the rest of the name look like a separate and genuine
  // "[scenes]" line.
  EXPECT_FALSE(SceneManager::LoadScene("Level1\n[scenes] loaded Main"));
  EXPECT_FALSE(SceneManager::LoadScene("Lev\rel\x01"));
  auto errors = log.Texts(engine::Log::Level::Error);
  ASSERT_EQ(errors.size(), 2u);
  // The doubled backslash in the source stands for one backslash followed by the letter n, which
  // is the visible form expected in the log.
  EXPECT_NE(errors[0].find("'Level1\\n[scenes] loaded Main'"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("'Lev\\rel\\x01'"), std::string::npos) << errors[1];
  for (const std::string& line : errors) {
    EXPECT_EQ(line.find_first_of("\n\r\x01"), std::string::npos) << line;
  }
  EXPECT_EQ(engine::Log::Escape("a\\b\tc"), "a\\\\b\\tc");
}
