#pragma once

// A small main scene for the interface's tests: an engine with tweens and the interface system,
// the real scene files in a scratch assets folder, a fresh preferences store, and stand-ins for
// the game monitor and the scene flow that behave as the game's do towards the interface.

#include "engine/core/input.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/data/component_registry.h"
#include "engine/data/scene_files.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "engine/tween/tween.h"
#include "engine/ui/text_label.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "game/flow/api/game_monitor_api.h"
#include "game/flow/api/prefs_wrapper.h"
#include "game/flow/api/scene_flow_api.h"
#include "game/ui/game_ui_components.h"
#include "game/ui/ui_controller.h"
#include "support/engine_harness.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ui_game_testing {

using testing_support::AssetsDir;

/// The repository's assets folder (set for the tests by CTest).
/// Stand-in for the game monitor: pauses by the time scale, and its reload puts the interface
/// back into its playing state, as the game's monitor does.
class TestMonitor : public engine::Component, public game::IGameMonitor {
 public:
  // No fields are declared, so scene text can name this type but set nothing on it.
  static void DeclareFields(engine::data::FieldBuilder<TestMonitor>&) {}
  // Passed twice on purpose: once as the component and once as the interface that callers will
  // get.
  void Awake() override { game::Registered<game::IGameMonitor>::Set(this, *this); }
  bool IsGameEnded() const override { return ended; }
  void SetIsGameEnded(bool value) override { ended = value; }
  bool IsOnPause() const override { return paused; }
  void SetIsOnPause(bool value) override { paused = value; }
  // Winning and failing have no effect here and a win is never reported, so a test that needs the
  // ended state has to set it with SetIsGameEnded.
  bool IsGameWinned() const override { return false; }
  void Win() override {}
  void Fail() override {}
  void Pause() override {
    // The scale belongs to the engine and not to this object, so tests can read the pause from
    // engine::Time as well as from the flag.
    engine::Time::SetTimeScale(0.0f);
    paused = true;
    ++pauses;
  }
  void UnPause() override {
    engine::Time::SetTimeScale(1.0f);
    paused = false;
    ++unpauses;
  }
  void Reload() override {
    // Counted first, so the number is already up to date for whatever the controller's reload
    // calls in turn.
    ++reloads;
    // The ended flag is cleared before the interface is reloaded, so code that asks during
    // ReloadUI sees a running game. The pause flag and the time scale are not touched here.
    ended = false;
    // A scene without a controller has no instance, and the reload then stops at the counter and
    // the flag.
    if (game::UIcontroller* controller = game::UIcontroller::Instance()) controller->ReloadUI();
  }

  bool ended = false;
  bool paused = false;
  int pauses = 0;
  int unpauses = 0;
  int reloads = 0;
};

/// Stand-in for the scene flow: counts the calls and notes whether the monitor had been reloaded
/// before the level load was asked for.
class TestSceneFlow : public engine::Component, public game::ISceneFlow {
 public:
  static void DeclareFields(engine::data::FieldBuilder<TestSceneFlow>&) {}
  void Awake() override { game::Registered<game::ISceneFlow>::Set(this, *this); }
  // Counts the request and loads nothing, so the scene under test stays in place and can still be
  // inspected.
  void ReloadGame() override { ++reloadGames; }
  void StartLoadAppropriateScene() override {
    ++levelLoads;
    // The monitor is looked up on the same object, which works because kMainScene puts both
    // components on Services.
    auto* monitor = GetComponent<TestMonitor>();
    // Keeps the order of two calls as a number: 1 means the monitor was reloaded once before the
    // load was asked for, 0 means the load came first, and -1 means no monitor was found.
    reloadsBeforeLoad = monitor ? monitor->reloads : -1;
  }
  const std::string& LoadedLevel() const override { return _level; }

  int reloadGames = 0;
  int levelLoads = 0;
  // Also -1 until a load has been asked for, which keeps that apart from a load without a reload.
  int reloadsBeforeLoad = -1;

 private:
  // A member because LoadedLevel returns a reference, which has to outlive the call.
  std::string _level = "Level1";
};

/// The main scene's interface: controller, HUD with level label, praise anchor and buttons,
/// background, and the win, fail and pause panels placed off-screen, each with its buttons.
inline const char* kMainScene = R"({"objects": [
  {"name": "Services", "components": [{"type": "TestMonitor"}, {"type": "TestSceneFlow"}]},
  {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1080, 1920],
                                     "matchWidthOrHeight": 0}],
   "children": [
    {"name": "UI", "id": "ui", "components": [
       {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "UIcontroller", "_inGameUiGO": "hud", "_backGround": "bg", "_winMenu": "win",
        "_inGameUI": "hud", "_failMenu": "fail"}],
     "children": [
      {"name": "HUD", "id": "hud", "components": [
         {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
         {"type": "InGameUI", "_levelText": "hudLevel", "_perfectRect": "praiseAt",
          "_perfects": [{"template": "Praise"}]},
         {"type": "InGameButtons"}],
       "children": [
        {"name": "Level", "id": "hudLevel", "components": [
           {"type": "UIRect", "anchoredPosition": [0, 850], "sizeDelta": [300, 100]},
           {"type": "TextLabel", "text": "?", "fontSize": 60}]},
        {"name": "PraiseAt", "id": "praiseAt", "components": [
           {"type": "UIRect", "anchoredPosition": [0, 300], "sizeDelta": [400, 150]}]},
        {"name": "Pause", "components": [
           {"type": "UIRect", "anchoredPosition": [-400, 850], "sizeDelta": [150, 150]},
           {"type": "Image", "color": [1, 1, 1, 1]},
           {"type": "Button", "onClick": [{"target": "hud", "method": "Pause"}]}]},
        {"name": "Restart", "components": [
           {"type": "UIRect", "anchoredPosition": [400, 850], "sizeDelta": [150, 150]},
           {"type": "Image", "color": [1, 1, 1, 1]},
           {"type": "Button", "onClick": [{"target": "hud", "method": "Restart"}]}]},
        {"name": "Next", "components": [
           {"type": "UIRect", "anchoredPosition": [400, -850], "sizeDelta": [150, 150]},
           {"type": "Image", "color": [1, 1, 1, 1]},
           {"type": "Button", "onClick": [{"target": {"ref": "hud", "component": "InGameButtons"},
                                           "method": "NextLevel"}]}]}]},
      {"name": "Background", "id": "bg", "components": [
         {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
         {"type": "Image", "color": [0, 0, 0, 0.5]}]},
      {"name": "Win", "id": "win", "components": [
         {"type": "UIRect", "anchoredPosition": [0, -2500], "sizeDelta": [900, 1200]},
         {"type": "Image", "color": [0.2, 0.8, 0.2, 1]},
         {"type": "WinMenu", "_levelText": "winLevel"}],
       "children": [
        {"name": "Level", "id": "winLevel", "components": [
           {"type": "UIRect", "anchoredPosition": [0, 300], "sizeDelta": [300, 100]},
           {"type": "TextLabel", "text": "?", "fontSize": 60}]},
        {"name": "NextLevel", "components": [
           {"type": "UIRect", "anchoredPosition": [0, -300], "sizeDelta": [400, 150]},
           {"type": "Image", "color": [1, 1, 1, 1]},
           {"type": "Button", "onClick": [{"target": "win", "method": "NextLevel"}]}]}]},
      {"name": "Fail", "id": "fail", "components": [
         {"type": "UIRect", "anchoredPosition": [0, -2500], "sizeDelta": [900, 1200]},
         {"type": "Image", "color": [0.8, 0.2, 0.2, 1]},
         {"type": "FailMenu"}],
       "children": [
        {"name": "Restart", "components": [
           {"type": "UIRect", "anchoredPosition": [0, -300], "sizeDelta": [400, 150]},
           {"type": "Image", "color": [1, 1, 1, 1]},
           {"type": "Button", "onClick": [{"target": "fail", "method": "Restart"}]}]}]},
      {"name": "Pause", "id": "pause", "components": [
         {"type": "UIRect", "anchoredPosition": [0, 2500], "sizeDelta": [900, 1200]},
         {"type": "Image", "color": [0.2, 0.2, 0.8, 1]},
         {"type": "PauseMenu", "_levelText": "pauseLevel"}],
       "children": [
        {"name": "Level", "id": "pauseLevel", "components": [
           {"type": "UIRect", "anchoredPosition": [0, 300], "sizeDelta": [300, 100]},
           {"type": "TextLabel", "text": "?", "fontSize": 60}]},
        {"name": "Resume", "components": [
           {"type": "UIRect", "anchoredPosition": [0, -100], "sizeDelta": [400, 150]},
           {"type": "Image", "color": [1, 1, 1, 1]},
           {"type": "Button", "onClick": [{"target": "pause", "method": "Resume"}]}]},
        {"name": "MainMenu", "components": [
           {"type": "UIRect", "anchoredPosition": [0, -400], "sizeDelta": [400, 150]},
           {"type": "Image", "color": [1, 1, 1, 1]},
           {"type": "Button", "onClick": [{"target": "pause", "method": "MainMenu"}]}]}]}]}]}
]})";

/// The praise pop-up template.
inline const char* kPraiseTemplate = R"({"object": {"name": "Praise", "components": [
  {"type": "UIRect", "sizeDelta": [400, 150]},
  {"type": "TextLabel", "text": "Perfect!", "fontSize": 80}]}})";

/// The start menu: its buttons and a second, plain label.
inline const char* kStartMenuScene = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1080, 1920],
                                     "matchWidthOrHeight": 0}],
   "children": [
    {"name": "Menu", "id": "menu", "components": [
       {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "StartMenuButtons", "_levelText": "buttonsLevel"},
       {"type": "StartMenuUI", "_levelText": "uiLevel"}],
     "children": [
      {"name": "ButtonsLevel", "id": "buttonsLevel", "components": [
         {"type": "UIRect", "anchoredPosition": [0, 500], "sizeDelta": [300, 100]},
         {"type": "TextLabel", "text": "?"}]},
      {"name": "UiLevel", "id": "uiLevel", "components": [
         {"type": "UIRect", "anchoredPosition": [0, 700], "sizeDelta": [300, 100]},
         {"type": "TextLabel", "text": "?"}]},
      {"name": "Play", "components": [
         {"type": "UIRect", "anchoredPosition": [0, -500], "sizeDelta": [400, 150]},
         {"type": "Image", "color": [1, 1, 1, 1]},
         {"type": "Button", "onClick": [{"target": "menu", "method": "LoadLevel"}]}]},
      {"name": "Up", "components": [
         {"type": "UIRect", "anchoredPosition": [300, 0], "sizeDelta": [150, 150]},
         {"type": "Image", "color": [1, 1, 1, 1]},
         {"type": "Button", "onClick": [{"target": "menu", "method": "IncreaseLevel"}]}]},
      {"name": "Down", "components": [
         {"type": "UIRect", "anchoredPosition": [-300, 0], "sizeDelta": [150, 150]},
         {"type": "Image", "color": [1, 1, 1, 1]},
         {"type": "Button", "onClick": [{"target": "menu", "method": "DecreaseLevel"}]}]},
      {"name": "Reset", "components": [
         {"type": "UIRect", "anchoredPosition": [0, -800], "sizeDelta": [400, 150]},
         {"type": "Image", "color": [1, 1, 1, 1]},
         {"type": "Button", "onClick": [{"target": "menu", "method": "ResetProgress"}]}]}]}]}
]})";

/// An engine with tweens and the interface, scene files in a scratch folder and a fresh store.
class GameUITest : public ::testing::Test {
 protected:
  // The order matters: folders first, then the preferences that live in them, then component
  // types, engine, scene source and scene files. A test class that overrides this calls it before
  // its own steps.
  void SetUp() override {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "cargoroad-game-ui-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X characters, so it needs a writable buffer that
    // ends in a null character; the string's own text is copied into one.
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    // On failure this returns before the engine exists. GoogleTest still runs TearDown then, where
    // resetting the empty pointers does nothing.
    ASSERT_NE(mkdtemp(text.data()), nullptr);
    _scratch = text.data();
    // Opening a file for writing does not create its folder, so WriteScene depends on this one
    // being there.
    fs::create_directories(_scratch + "/scenes");
    fs::create_directories(_scratch + "/templates");
    fs::create_directories(_scratch + "/data");
    // Redirected before the shared preferences are reset, so that the store used next belongs to
    // this test's folder and not to the user's or the previous test's.
    engine::DataFolder::SetOverride(_scratch + "/data");
    engine::Preferences::ResetShared();

    game::RegisterGameUIComponents();
    // The names must match the "type" texts in kMainScene exactly, and they must be registered
    // before that scene is loaded.
    engine::data::RegisterComponent<TestMonitor>("TestMonitor");
    engine::data::RegisterComponent<TestSceneFlow>("TestSceneFlow");

    engine::EngineSettings settings;
    // The same size as the canvas reference resolution in the scenes, so one canvas unit is one
    // pixel and expected positions can be read straight from the scene text.
    settings.screenWidth = 1080;
    settings.screenHeight = 1920;
    engine = std::make_unique<testing_support::EngineHarness>(settings);
    // Some tests leave another screen size behind; this puts the standard one back for the next
    // test.
    engine::Screen::SetSize(1080, 1920);
    engine::tween::Install(engine->Get());
    engine::ui::UISettings ui;
    // The interface takes its assets from the repository, while scenes come from the scratch
    // folder below.
    ui.assetsDir = AssetsDir();
    engine::ui::Install(engine->Get(), ui);
    files = std::make_unique<engine::data::SceneFiles>(_scratch);
    // The engine gets a plain pointer, and the fixture stays the owner. The scene source therefore
    // has to live as long as the engine does.
    engine->SetSceneSource(files.get());
    // Added as text under the name that "_perfects" in kMainScene refers to, so no template file
    // is needed.
    files->AddTemplateText("Praise", kPraiseTemplate);
    WriteScene("Main", kMainScene);
    WriteScene("StartMenuScene", kStartMenuScene);
  }

  void TearDown() override {
    // The engine goes first because it still points at the scene source. Left to the destructor,
    // the order would be wrong: members are destroyed in reverse order of declaration, so files
    // would go before engine.
    engine.reset();
    files.reset();
    // Drops the values this test stored before the folder under them is given up.
    engine::Preferences::ResetShared();
    engine::DataFolder::SetOverride("");
    // With an error code the removal does not throw, so a folder that cannot be cleaned up does
    // not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(_scratch, ignored);
  }

  void WriteScene(const std::string& name, const std::string& text) const {
    // Opening truncates, so writing a name again replaces that scene for the next Load. The
    // temporary stream is closed at the end of the statement, which puts the text on disk before
    // anything reads it.
    std::ofstream(_scratch + "/scenes/" + name + ".json") << text;
  }

  /// Loads a scene alone and runs its first frame.
  void Load(const std::string& name) {
    // A fatal check leaves this function alone, not the calling test, so callers that use the
    // scene's objects still check for null.
    ASSERT_TRUE(engine::SceneManager::LoadScene(name));
    Frame();
    // Looked at after the frame, so the test goes on with a scene that has come up and run once.
    ASSERT_TRUE(engine::SceneManager::GetSceneByName(name).isLoaded) << name;
  }

  void Frame(double dt = 1.0 / 60.0) { engine->Frame(dt); }
  // Steps of one sixtieth of a second, so 0.1 seconds is about six frames.
  void RunFor(double seconds) { engine->RunFor(seconds, 1.0 / 60.0); }

  /// The object at a path of names (the first root of that name, then children by name).
  engine::SceneObject* At(const std::string& path) const {
    // For "Canvas/UI/HUD" the root is found as "Canvas", then rest becomes "UI/HUD" and gives the
    // name "UI", then "HUD" with no slash left, which ends the search.
    std::string rest = path;
    const size_t slash = rest.find('/');
    // Without a slash, substr takes the whole text, and the root itself is the answer.
    engine::SceneObject* object = engine->Find(rest.substr(0, slash));
    // slash is not updated; it tells only whether there is anything below the root. The walk ends
    // at the last name or as soon as a step finds nothing.
    while (object != nullptr && slash != std::string::npos) {
      rest = rest.substr(rest.find('/') + 1);
      const size_t next = rest.find('/');
      const std::string name = rest.substr(0, next);
      engine::SceneObject* found = nullptr;
      // Goes by name and not by active state, so hidden panels are found too. Among children of
      // the same name the first one wins.
      for (engine::Transform* child : object->GetTransform().Children()) {
        if (child->GetSceneObject().Name() == name) {
          found = &child->GetSceneObject();
          break;
        }
      }
      // Null when no child matched, which ends the loop and makes the whole path fail instead of
      // returning the nearest parent.
      object = found;
      if (next == std::string::npos) break;
    }
    return object;
  }

  // Null covers both a missing object and an object without that component.
  template <class T>
  T* Get(const std::string& path) const {
    engine::SceneObject* object = At(path);
    return object ? object->GetComponent<T>() : nullptr;
  }

  std::string TextOf(const std::string& path) const {
    auto* label = Get<engine::ui::TextLabel>(path);
    // A missing label gives a text that names the path, so a failed comparison explains itself
    // instead of crashing.
    return label ? label->Text() : std::string("<no label at ") + path + ">";
  }

  engine::Vec2 AnchoredOf(const std::string& path) const {
    auto* rect = Get<engine::ui::UIRect>(path);
    // A position far outside the scenes' layout marks a missing rectangle, because zero would look
    // like a panel in its open place.
    return rect ? rect->AnchoredPosition() : engine::Vec2(-99999.0f);
  }

  /// Presses and releases the pointer on the middle of an object's rectangle, then runs a frame.
  void Tap(const std::string& path) {
    auto* rect = Get<engine::ui::UIRect>(path);
    ASSERT_NE(rect, nullptr) << path;
    // Positions may have changed since the last frame, and the screen rectangle is only right
    // after the layout has caught up.
    engine::ui::SyncLayout(rect->GetSceneObject());
    const engine::ui::Rect screen = rect->ScreenRect();
    // The middle of the rectangle: one that starts at x 100 and is 400 wide is pressed at x 300.
    TapAt({screen.x + screen.width * 0.5f, screen.y + screen.height * 0.5f});
  }

  void TapAt(const engine::Vec2& at) {
    // Press and release are both fed before a single frame runs, so the interface receives a whole
    // click in that frame.
    for (auto type : {engine::InputEvent::Type::PointerDown, engine::InputEvent::Type::PointerUp}) {
      engine::InputEvent event;
      event.type = type;
      event.position = at;
      engine::Input::Feed(event);
    }
    Frame();
  }

  // Needs a loaded scene with a UIcontroller, since the instance is not checked.
  game::UIcontroller& Controller() const { return *game::UIcontroller::Instance(); }
  TestMonitor& Monitor() const { return *Get<TestMonitor>("Services"); }
  TestSceneFlow& Flow() const { return *Get<TestSceneFlow>("Services"); }

  std::unique_ptr<testing_support::EngineHarness> engine;
  std::unique_ptr<engine::data::SceneFiles> files;

 private:
  std::string _scratch;
};

}  // namespace ui_game_testing
