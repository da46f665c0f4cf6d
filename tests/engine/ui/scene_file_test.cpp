/*
 * Builds interfaces from scenes and templates written as JSON text and checks the layout, the
 * button bindings and the errors that result. Most tests share a fixture that writes a scene into
 * a scratch folder, loads it by name, runs one frame and then feeds pointer events at pixel
 * positions. Clicks show up in a process-wide counter and a pointer to the component last called,
 * which outlive a test and so have to be reset. Other tests cover which assets folder is used,
 * missing fonts and the overlay's life from frame to frame.
 */
#include "engine/base/log.h"
#include "engine/core/scene_manager.h"
#include "engine/core/trace.h"
#include "engine/data/component_registry.h"
#include "engine/data/scene_files.h"
#include "engine/ui/ui_actions.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using engine::Vec2;

// The count sits in a function-local static handed out by reference, so the component and the
// tests change the same number. It survives from one test to the next, which is why SetUp puts it
// back to 0.
int& RestartCount() {
  static int count = 0;
  return count;
}

// The target that the scenes' buttons call. SetUp makes its type name and its method name known
// separately, because a scene refers to both as plain text.
class SceneMenu : public engine::Component {
 public:
  void Restart() {
    ++RestartCount();
    lastRestarted = this;
  }
  // Points at the instance whose Restart ran last, without owning it. SetUp leaves it alone, so a
  // test that compares it sets it to null first.
  static inline SceneMenu* lastRestarted = nullptr;
};

// A scratch assets folder with a scenes folder, removed when the test ends.
class ScratchAssets {
 public:
  ScratchAssets() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cargoroad-ui-XXXXXX").string();
    // mkdtemp replaces the trailing X's in place, so it needs a writable buffer ending in a null
    // character; the chosen name is then read back from that buffer.
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    if (mkdtemp(text.data()) != nullptr) path = text.data();
    std::filesystem::create_directories(path + "/scenes");
  }
  ~ScratchAssets() {
    // With an error code remove_all reports a failure there instead of throwing, and a throw out
    // of a destructor would end the whole test run.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  void WriteScene(const std::string& name, const std::string& text) const {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before LoadScene looks for it.
    std::ofstream(path + "/scenes/" + name + ".json") << text;
  }
  std::string path;
};

class UISceneFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    RestartCount() = 0;
    // Both names are registered before any scene is loaded: the first lets "type" create the
    // component, the second lets onClick find the method.
    engine::data::RegisterComponent<SceneMenu>("SceneMenu");
    engine::ui::UIActions::Register<SceneMenu>("Restart", &SceneMenu::Restart);
    engine::ui::UISettings settings;
    // Fonts come from the shared test assets while scenes come from the scratch folder, so the two
    // roots differ here.
    settings.assetsDir = ui_testing::AssetsDir();
    system = engine::ui::Install(engine.Get(), settings);
    files = std::make_unique<engine::data::SceneFiles>(assets.path);
    engine.SetSceneSource(files.get());
    // At the reference size the canvas scale is 1, so units in the scenes equal pixels in the
    // taps.
    engine::Screen::SetSize(1080, 1920);
  }

  // Returns false both when LoadScene refuses the name and when the scene does not count as loaded
  // after one frame.
  bool Load(const std::string& name, const std::string& text) {
    assets.WriteScene(name, text);
    if (!engine::SceneManager::LoadScene(name)) return false;
    engine.Frame(1.0 / 60.0);
    return engine::SceneManager::GetSceneByName(name).isLoaded;
  }

  // Feeds press and release before a single frame, so the whole click is handled in that frame.
  // The position is in pixels from the lower left.
  void Tap(const Vec2& at) {
    for (auto type : {engine::InputEvent::Type::PointerDown, engine::InputEvent::Type::PointerUp}) {
      engine::InputEvent event;
      event.type = type;
      event.position = at;
      engine::Input::Feed(event);
    }
    engine.Frame(1.0 / 60.0);
  }

  // Declared first and so destroyed last: the folder is removed only after the scene source and
  // the engine are gone.
  ScratchAssets assets;
  // The member shares its name with the namespace, which works because a name before :: is looked
  // up only among namespaces and types.
  testing_support::EngineHarness engine;
  engine::ui::UISystem* system = nullptr;
  std::unique_ptr<engine::data::SceneFiles> files;
};

// The button names its target by the id "menu", an object outside the canvas. The label is
// stretched over the whole button, so a tap in the middle also lands on the text.
const char* kMenuScene = R"({"objects": [
  {"name": "Menu", "id": "menu", "components": [{"type": "SceneMenu"}]},
  {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1080, 1920],
                                     "matchWidthOrHeight": 0}],
   "children": [
     {"name": "Panel", "components": [
        {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
         "anchoredPosition": [0, 100], "sizeDelta": [-80, 400]},
        {"type": "Image", "color": "#2080ffff", "cornerRadius": 24}],
      "children": [
        {"name": "Restart", "components": [
           {"type": "UIRect", "anchoredPosition": [0, 0], "sizeDelta": [300, 120]},
           {"type": "Image", "color": [1, 1, 1, 1]},
           {"type": "Button", "onClick": [{"target": {"ref": "menu"}, "method": "Restart"}]}],
         "children": [
           {"name": "Label", "components": [
              {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
              {"type": "TextLabel", "text": "Restart", "fontSize": 56, "bold": true,
               "alignment": "MiddleCenter", "color": "#202020ff", "outline": true,
               "outlineColor": [1, 1, 1, 0.5], "outlineWidth": 3}]}]}]}]}
]})";

TEST_F(UISceneFiles, BuildsTheInterfaceAndBindsTheButtonToTheMethodByName) {
  engine::TraceCapture trace;
  engine::LogCapture log;
  ASSERT_TRUE(Load("Menu", kMenuScene));
  EXPECT_EQ(log.ErrorCount(), 0) << (log.Texts().empty() ? "" : log.Texts().front());
  engine::SceneObject* panel = engine.Find("Panel");
  ASSERT_NE(panel, nullptr);
  auto* rect = panel->GetComponent<engine::ui::UIRect>();
  ASSERT_NE(rect, nullptr);
  // Anchored to both sides, the width is 1080 - 80 = 1000, and the middle pivot leaves 40 on each
  // side. The pivot at the bottom edge puts that edge at y 100.
  EXPECT_EQ(rect->ScreenRect(), (engine::ui::Rect{40, 100, 1000, 400}));
  auto* image = panel->GetComponent<engine::ui::Image>();
  EXPECT_FLOAT_EQ(image->CornerRadius(), 24.0f);
  EXPECT_NEAR(image->GetColor().r, 0x20 / 255.0f, 1e-4f);
  auto* label = engine.Find("Label")->GetComponent<engine::ui::TextLabel>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Text(), "Restart");
  EXPECT_TRUE(label->Bold());
  EXPECT_TRUE(label->Outline());
  EXPECT_FLOAT_EQ(label->OutlineWidth(), 3.0f);
  EXPECT_EQ(label->Alignment(), engine::ui::TextAnchor::MiddleCenter);

  // The button sits in the middle of the panel: x 540, y 100 + 200.
  Tap({540, 300});
  EXPECT_EQ(RestartCount(), 1);
  auto clicks = trace.OfKind("ui_click");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0]["object"], "Canvas/Panel/Restart");
  // A tap on the panel beside the button reaches no button.
  Tap({100, 300});
  EXPECT_EQ(RestartCount(), 1);
}

// Unlike a misspelt method, a bad enum value fails the load. "UpperLeft" is not in the scene text,
// so finding it shows that the message names accepted values.
TEST_F(UISceneFiles, AnUnknownAlignmentStopsTheLoadWithItsPlace) {
  engine::LogCapture log;
  EXPECT_FALSE(Load("Broken", R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}],
    "children": [{"name": "Title", "components": [{"type": "UIRect"},
      {"type": "TextLabel", "alignment": "Top"}]}]}]})"));
  // Stops the test here if nothing was logged, since front() on an empty list is undefined.
  ASSERT_GE(log.ErrorCount(), 1);
  std::string error = log.Texts(engine::Log::Level::Error).front();
  EXPECT_NE(error.find("Broken"), std::string::npos) << error;
  EXPECT_NE(error.find("Canvas/Title"), std::string::npos) << error;
  EXPECT_NE(error.find("alignment"), std::string::npos) << error;
  EXPECT_NE(error.find("UpperLeft"), std::string::npos) << error;
}

TEST_F(UISceneFiles, AButtonBoundToAMethodNoComponentHasIsReportedAtLoad) {
  engine::LogCapture log;
  ASSERT_TRUE(Load("Typo", R"({"objects": [
    {"name": "Menu", "id": "menu", "components": [{"type": "SceneMenu"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Go", "components": [{"type": "UIRect"}, {"type": "Image"},
        {"type": "Button", "onClick": [{"target": {"ref": "menu"}, "method": "Restrat"}]}]}]}]})"));
  EXPECT_EQ(log.Count("[ui] button 'Canvas/Go' onClick[0]: no component of 'Menu' has the method "
                      "\"Restrat\""),
            1);
  // Clicking it later reports again and calls nothing.
  Tap({540, 960});
  EXPECT_EQ(RestartCount(), 0);
  // The count runs from the start of the capture: one report at load plus one for the click.
  EXPECT_EQ(log.Count("\"Restrat\""), 2);
}

TEST_F(UISceneFiles, ACopiedTemplateButtonCallsTheCopyOfItsTarget) {
  // The button refers to the id of its own object, so a copy has to get its reference redirected
  // to itself.
  files->AddTemplateText("Card", R"({"object": {"name": "Card", "id": "card",
    "components": [{"type": "UIRect", "sizeDelta": [300, 200]}, {"type": "Image"},
                   {"type": "SceneMenu"},
                   {"type": "Button", "onClick": [{"target": {"ref": "card"}, "method": "Restart"}]}]}})");
  ASSERT_TRUE(Load("Board", R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}],
    "children": [{"name": "Slot", "components": [{"type": "UIRect", "anchoredPosition": [-200, 0],
                                                  "sizeDelta": [400, 400]}]}]}]})"));
  auto card = files->Template("Card");
  ASSERT_TRUE(card) << card.Error();
  engine::SceneObject* slot = engine.Find("Slot");
  engine::SceneObject* copy = engine.Instantiate(*card.Value(), &slot->GetTransform());
  SceneMenu::lastRestarted = nullptr;
  // The slot's middle is 200 units left of the screen's middle.
  Tap({340, 960});
  EXPECT_EQ(RestartCount(), 1);
  EXPECT_EQ(SceneMenu::lastRestarted, copy->GetComponent<SceneMenu>())
      << "the reference inside the template points at the copy, not the template";
}

TEST_F(UISceneFiles, APopupMadeAtAWorldPositionAndPutUnderARectangleStaysThere) {
  // The way a praise pop-up appears: a copy of a template at the world position of a rectangle,
  // then put under that rectangle keeping its world position, then shaken by its anchored
  // position.
  files->AddTemplateText("Praise", R"({"object": {"name": "Praise", "components": [
    {"type": "UIRect", "sizeDelta": [500, 150]}, {"type": "TextLabel", "text": "Perfect!"}]}})");
  // Half the reference size gives a canvas scale of 540 / 1080 = 0.5, so a mix-up of units and
  // pixels would show.
  engine::Screen::SetSize(540, 960);
  ASSERT_TRUE(Load("Hud", R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}],
    "children": [{"name": "PerfectRect", "components": [{"type": "UIRect", "anchorMin": [0.5, 1],
      "anchorMax": [0.5, 1], "anchoredPosition": [0, -500], "sizeDelta": [600, 200]}]}]}]})"));
  auto praise = files->Template("Praise");
  ASSERT_TRUE(praise) << praise.Error();
  auto* holder = engine.Find("PerfectRect")->GetComponent<engine::ui::UIRect>();
  engine::Vec3 at = holder->GetTransform().Position();
  EXPECT_NEAR(at.x, 270.0f, 1e-3f);
  // World positions on the canvas are in pixels: 500 units below the top edge is 250 pixels, so y
  // is 710.
  EXPECT_NEAR(at.y, 960.0f - 250.0f, 1e-3f);
  engine::SceneObject* copy = engine.Instantiate(*praise.Value(), at, engine::math::Identity());
  copy->GetTransform().SetParent(&holder->GetTransform(), true);
  auto* rect = copy->GetComponent<engine::ui::UIRect>();
  EXPECT_NEAR(rect->AnchoredPosition().x, 0.0f, 1e-3f);
  EXPECT_NEAR(rect->AnchoredPosition().y, 0.0f, 1e-3f);
  // Keeping the world position keeps the world scale too: the copy made outside the canvas keeps
  // its size in pixels (its local scale makes up for the canvas's 0.5).
  engine::ui::Rect screen = rect->ScreenRect();
  EXPECT_NEAR(screen.width, 500.0f, 1e-2f);
  EXPECT_NEAR(copy->GetTransform().LocalScale().x, 2.0f, 1e-4f);
  EXPECT_NEAR(screen.Center().x, 270.0f, 1e-2f);
  EXPECT_NEAR(screen.Center().y, 710.0f, 1e-2f);
  // Anchored offsets count in the parent's units, whatever the copy's own scale of 2: 30 and -10
  // units move it 15 and -5 pixels.
  rect->SetAnchoredPosition({30, -10});
  EXPECT_NEAR(rect->ScreenRect().Center().x, 270.0f + 15.0f, 1e-2f);
  EXPECT_NEAR(rect->ScreenRect().Center().y, 710.0f - 5.0f, 1e-2f);
}

TEST(UIAssets, TheSceneFilesFolderServesWhenNoneIsGiven) {
  testing_support::EngineHarness engine;
  engine::ui::UISystem* system = engine::ui::Install(engine.Get());
  // The scene source comes after the system, as at start-up.
  engine::data::SceneFiles files(ui_testing::AssetsDir());
  engine.SetSceneSource(&files);
  // Install ran before there was a source, so the folder cannot be settled at that point; it has
  // to follow the source set later.
  EXPECT_EQ(system->AssetsDir(), ui_testing::AssetsDir());
  EXPECT_NE(system->Fonts(), nullptr);
}

TEST(UIAssets, MissingFontsAreReportedOnceAndTextIsLeftOut) {
  engine::LogCapture log;
  ui_testing::UIScene scene(1080, 1920, false, "no/such/assets");
  auto* rect = scene.AddRect("Label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  rect->GetSceneObject().AddComponent<engine::ui::TextLabel>()->SetText("Hello");
  engine::ui::UIMesh mesh;
  // Built twice on purpose: a report made at each build would be counted as 2 below.
  scene.system->BuildCanvasMesh(mesh);
  scene.system->BuildCanvasMesh(mesh);
  EXPECT_EQ(mesh.QuadCount(), 0u);
  EXPECT_EQ(log.ErrorCount(), 1);
  EXPECT_EQ(log.Count("no/such/assets/fonts/DejaVuSans.ttf"), 1);
}

TEST_F(UISceneFiles, TheOverlayIsEmptiedEveryFrameWithoutAContext) {
  struct Lines : engine::Component {
    void OnGUI() override { engine::ui::Overlay::Label({0, 0, 100, 20}, "frame"); }
  };
  auto* lines = engine.CreateObject("Lines")->AddComponent<Lines>();
  engine.Frame(1.0 / 60.0);
  engine.Frame(1.0 / 60.0);
  // Two frames each wrote one label, so a size of 1 shows that the list is replaced, not added to.
  EXPECT_EQ(engine::ui::Overlay::LastFrame().size(), 1u);
  EXPECT_TRUE(engine::ui::Overlay::Pending().empty());
  // Disabled, the component gets no OnGUI call, and the next frame has to replace the old label
  // with an empty list.
  lines->SetEnabled(false);
  engine.Frame(1.0 / 60.0);
  EXPECT_TRUE(engine::ui::Overlay::LastFrame().empty());
}

}  // namespace
