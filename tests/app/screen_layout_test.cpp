// The game's own scenes laid out on the phones players hold: tall and short portrait shapes,
// notches, tablets and landscape windows. Everything is measured with the interface's own
// rectangle maths (the rectangles the pointer hits and the letters' ink as they are set), not
// from pixels.

#include "app/engine_setup.h"
#include "engine/base/log.h"
#include "engine/core/input.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/data/project.h"
#include "engine/data/scene_files.h"
#include "engine/math/math.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/text_label.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "game/flow/api/prefs_wrapper.h"
#include "game/flow/game_monitor.h"
#include "game/ui/pause_menu.h"
#include "game/ui/ui_controller.h"
#include "real_game_fixture.h"
#include "support/engine_harness.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::ui::Rect;
using testing_support::AssetsDir;
namespace fs = std::filesystem;

// A phone: its screen in pixels and the insets its system reports (left, bottom, right, top).
struct Shape {
  const char* name;
  int width;
  int height;
  engine::Vec4 insets{0.0f};
};

// Portrait from 4:3 to 21:9, with and without notches, and landscape windows.
const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      {"16:9 1080x1920", 1080, 1920},
      {"20:9 1080x2400", 1080, 2400},
      {"19.5:9 1080x2340", 1080, 2340},
      {"iPhone 1170x2532 notch", 1170, 2532, {0.0f, 102.0f, 0.0f, 141.0f}},
      {"4:3 1080x1440", 1080, 1440},
      {"4:3 tablet 1536x2048", 1536, 2048},
      {"21:9 1080x2520 notch", 1080, 2520, {0.0f, 0.0f, 0.0f, 130.0f}},
      {"360x640", 360, 640},
      {"390x844 notch", 390, 844, {0.0f, 34.0f, 0.0f, 47.0f}},
      {"412x915", 412, 915},
      {"20:9 432x960 notch", 432, 960, {0.0f, 20.0f, 0.0f, 48.0f}},
      {"1.334 exactly 750x1000", 750, 1000},
      {"landscape 1920x1080", 1920, 1080},
      {"landscape 1280x720", 1280, 720},
      {"landscape phone 2400x1080 notch", 2400, 1080, {130.0f, 60.0f, 130.0f, 0.0f}},
  };
  return shapes;
}

Rect SafeRect(const Shape& shape) {
  return {shape.insets.x, shape.insets.y,
          static_cast<float>(shape.width) - shape.insets.x - shape.insets.z,
          static_cast<float>(shape.height) - shape.insets.y - shape.insets.w};
}

// Inside with a tolerance of a fraction of a pixel for the float maths.
bool Inside(const Rect& inner, const Rect& outer, float slack = 0.5f) {
  return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
         inner.x + inner.width <= outer.x + outer.width + slack &&
         inner.y + inner.height <= outer.y + outer.height + slack;
}

bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string Show(const Rect& r) {
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
         " x " + std::to_string(r.height) + ")";
}

// WCAG's relative luminance and contrast ratio of two opaque colours.
double Luminance(const engine::Color& c) {
  auto channel = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
double Contrast(const engine::Color& a, const engine::Color& b) {
  double la = Luminance(a);
  double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
engine::Color Over(const engine::Color& top, const engine::Color& below) {
  return {top.r * top.a + below.r * (1.0f - top.a), top.g * top.a + below.g * (1.0f - top.a),
          top.b * top.a + below.b * (1.0f - top.a), 1.0f};
}

class ScreenLayoutTest : public app_test::RealGameFixture {
 protected:
  void Start(const Shape& shape) {
    RealGameFixture::Start(shape.width, shape.height, shape.insets);
  }
  void Load(const std::string& scene, int level) {
    game::PrefsWrapper::SetMaxLevelReached(level);
    game::PrefsWrapper::SetLevel(level);
    RealGameFixture::Load(scene);
  }

  Rect ScreenRectOf(const std::string& path) const {
    engine::SceneObject* object = At(path);
    EXPECT_NE(object, nullptr) << path;
    if (object == nullptr) return {};
    auto* rect = object->GetComponent<engine::ui::UIRect>();
    EXPECT_NE(rect, nullptr) << path;
    return rect ? rect->ScreenRect() : Rect{};
  }
  void Tap(const Rect& screen) {
    for (auto type : {engine::InputEvent::Type::PointerDown, engine::InputEvent::Type::PointerUp}) {
      engine::InputEvent event;
      event.type = type;
      event.position = screen.Center();
      engine::Input::Feed(event);
      engine->Frame(1.0 / 60.0);
    }
  }
  game::PauseMenu* Pause() const {
    engine::SceneObject* panel = At("Canvas/UI/PauseMenu");
    return panel ? panel->GetComponent<game::PauseMenu>() : nullptr;
  }

  // Every label below root: its letters as drawn lie inside its own rectangle and inside the
  // rectangle of the button or panel that holds it.
  void ExpectEveryLabelInside(engine::SceneObject& root) {
    auto* ui = engine->GetSystem<engine::ui::UISystem>();
    ASSERT_NE(ui, nullptr);
    engine::ui::FontLibrary* fonts = ui->Fonts();
    ASSERT_NE(fonts, nullptr);
    int checked = 0;
    std::function<void(engine::SceneObject&)> visit = [&](engine::SceneObject& object) {
      if (auto* label = object.GetComponent<engine::ui::TextLabel>();
          label != nullptr && !label->Text().empty()) {
        SCOPED_TRACE(object.Path() + " \"" + label->Text() + "\"");
        auto ink = label->LocalInkRect(*fonts);
        ASSERT_TRUE(ink.has_value());
        const engine::Mat4 toScreen = object.GetTransform().LocalToWorldMatrix();
        const engine::Vec2 low(toScreen * engine::Vec4(ink->Min(), 0.0f, 1.0f));
        const engine::Vec2 high(toScreen * engine::Vec4(ink->Max(), 0.0f, 1.0f));
        const Rect inkScreen = Rect::FromMinMax(glm::min(low, high), glm::max(low, high));
        const Rect own = object.GetComponent<engine::ui::UIRect>()->ScreenRect();
        EXPECT_TRUE(Inside(inkScreen, own, 1.0f)) << Show(inkScreen) << " in " << Show(own);
        engine::Transform* parent = object.GetTransform().Parent();
        auto* holder =
            parent ? parent->GetSceneObject().GetComponent<engine::ui::UIRect>() : nullptr;
        const bool boxed = parent && (parent->GetSceneObject().GetComponent<engine::ui::Button>() ||
                                      parent->GetSceneObject().GetComponent<engine::ui::Image>());
        if (holder != nullptr && boxed) {
          const Rect box = holder->ScreenRect();
          EXPECT_TRUE(Inside(inkScreen, box, 1.0f)) << Show(inkScreen) << " in " << Show(box);
        }
        ++checked;
      }
      for (engine::Transform* child : object.GetTransform().Children())
        visit(child->GetSceneObject());
    };
    visit(root);
    EXPECT_GT(checked, 5);
  }
};

TEST_F(ScreenLayoutTest, HudButtonsLieInTheTopBarTheSafeAreaAndTheScreen) {
  for (const Shape& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    Start(shape);
    Load("Main", 1);
    const Rect screen{0.0f, 0.0f, static_cast<float>(shape.width),
                      static_cast<float>(shape.height)};
    const Rect safe = SafeRect(shape);
    const Rect bar = ScreenRectOf("Canvas/UI/HUD/TopBar");
    const Rect pause = ScreenRectOf("Canvas/UI/HUD/Pause");
    const Rect restart = ScreenRectOf("Canvas/UI/HUD/Restart");
    const Rect level = ScreenRectOf("Canvas/UI/HUD/Level");
    for (const auto& [name, rect] :
         {std::pair{"pause", pause}, std::pair{"restart", restart}, std::pair{"level", level}}) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(Inside(rect, bar)) << Show(rect) << " in the bar " << Show(bar);
      EXPECT_TRUE(Inside(rect, safe)) << Show(rect) << " in the safe area " << Show(safe);
      EXPECT_TRUE(Inside(rect, screen)) << Show(rect) << " on " << Show(screen);
    }
    // Big enough for a thumb in either orientation: 150 of the 1080 units across a portrait
    // phone, and a landscape screen's height counts as 1920 units.
    for (const Rect& button : {pause, restart}) {
      EXPECT_GE(std::min(button.width, button.height),
                0.075f * static_cast<float>(std::min(shape.width, shape.height)));
    }
    EXPECT_FALSE(Overlap(pause, restart));
    EXPECT_FALSE(Overlap(pause, level));
    EXPECT_FALSE(Overlap(restart, level));
    // The bar reaches the top of the safe area, the buttons sit at its edges.
    EXPECT_GE(bar.y + bar.height, safe.y + safe.height - 0.5f);
    EXPECT_LT(pause.Center().x, level.Center().x);
    EXPECT_GT(restart.Center().x, level.Center().x);

    // Every closed panel is out of sight; the pause button opens its panel, which then lies
    // inside the safe area.
    for (const char* panel : {"Canvas/UI/WinMenu", "Canvas/UI/FailMenu", "Canvas/UI/PauseMenu"}) {
      EXPECT_FALSE(Overlap(ScreenRectOf(panel), screen)) << panel;
    }
    ASSERT_NE(Pause(), nullptr);
    Tap(pause);
    EXPECT_TRUE(Pause()->IsOpened());
    engine->RunFor(0.5, 1.0 / 60.0);
    const Rect open = ScreenRectOf("Canvas/UI/PauseMenu");
    EXPECT_TRUE(Inside(open, safe)) << Show(open) << " in the safe area " << Show(safe);
  }
}

TEST_F(ScreenLayoutTest, TheReplaysShapeKeepsTheButtonsWhereTheyWere) {
  // The recorded replays tap the buttons at 1080x1920: their middles stay where they were.
  Start({"16:9", 1080, 1920});
  Load("Main", 1);
  EXPECT_EQ(ScreenRectOf("Canvas/UI/HUD/Pause").Center(), engine::Vec2(110.0f, 1810.0f));
  EXPECT_EQ(ScreenRectOf("Canvas/UI/HUD/Restart").Center(), engine::Vec2(970.0f, 1810.0f));
  EXPECT_EQ(ScreenRectOf("Canvas/UI/HUD/Pause").width, 150.0f);
}

TEST_F(ScreenLayoutTest, SafeAreaGivenAtStartAndOnResizeReachesTheHud) {
  Shape notch{"20:9 notch", 1080, 2400, {0.0f, 60.0f, 0.0f, 144.0f}};
  Start(notch);
  Load("Main", 1);
  const Rect first = ScreenRectOf("Canvas/UI/HUD/Pause");
  EXPECT_LE(first.y + first.height, 2400.0f - 144.0f + 0.5f);
  Shape plain{"20:9", 1080, 2400};
  Start(plain);
  Load("Main", 1);
  const Rect without = ScreenRectOf("Canvas/UI/HUD/Pause");
  // At the same width the canvas has the same scale, so the button moves down by the inset.
  EXPECT_NEAR((without.y + without.height) - (first.y + first.height), 144.0f, 0.5f);

  // A turn of the phone: new size and insets arrive while the game runs.
  engine::Screen::SetSize(1080, 2340);
  engine::Screen::SetSafeArea(engine::Vec4(0.0f, 0.0f, 0.0f, 200.0f));
  engine->Frame(1.0 / 60.0);
  const Rect turned = ScreenRectOf("Canvas/UI/HUD/Pause");
  EXPECT_NEAR(turned.y + turned.height, 2340.0f - 200.0f - 35.0f, 0.5f);
  Tap(turned);
  ASSERT_NE(Pause(), nullptr);
  EXPECT_TRUE(Pause()->IsOpened());
}

TEST_F(ScreenLayoutTest, EveryLabelFitsItsButtonOrPanelAtTheExtremeLevels) {
  const std::vector<Shape> shapes = {{"16:9", 1080, 1920},
                                     {"20:9 notch", 1080, 2400, {0.0f, 0.0f, 0.0f, 130.0f}},
                                     {"4:3", 1536, 2048},
                                     {"small", 360, 640}};
  const int top = std::numeric_limits<int>::max();
  for (const Shape& shape : shapes) {
    for (int level : {1, 9, 2147483646, top}) {
      SCOPED_TRACE(std::string(shape.name) + " at level " + std::to_string(level));
      Start(shape);
      Load("StartMenuScene", level);
      ASSERT_NE(At("Canvas/Menu/ButtonsLevel"), nullptr);
      EXPECT_EQ(At("Canvas/Menu/ButtonsLevel")->GetComponent<engine::ui::TextLabel>()->Text(),
                std::to_string(level));
      ExpectEveryLabelInside(*At("Canvas"));

      Load("Main", level);
      auto* monitor = game::GameMonitor::Instance();
      ASSERT_NE(monitor, nullptr);
      EXPECT_EQ(At("Canvas/UI/HUD/Level")->GetComponent<engine::ui::TextLabel>()->Text(),
                std::to_string(level));
      game::UIcontroller::Instance()->ShowMenu<game::PauseMenu>();
      engine->RunFor(0.5, 1.0 / 60.0);
      ExpectEveryLabelInside(*At("Canvas"));
      Pause()->Close();
      engine->RunFor(0.5, 1.0 / 60.0);
      if (level < top) {
        monitor->Win();
        engine->RunFor(0.5, 1.0 / 60.0);
        EXPECT_EQ(At("Canvas/UI/WinMenu/Level")->GetComponent<engine::ui::TextLabel>()->Text(),
                  std::to_string(level));
        ExpectEveryLabelInside(*At("Canvas"));
      }
    }
  }
}

TEST_F(ScreenLayoutTest, TheTutorialHintReadsOnAnyGroundAndTheHandStaysOffIt) {
  for (const Shape& shape :
       {Shape{"16:9", 1080, 1920}, Shape{"20:9", 1080, 2400}, Shape{"4:3", 1536, 2048}}) {
    SCOPED_TRACE(shape.name);
    Start(shape);
    Load("Main", 1);
    const std::string hand = "TutorialCanvas/Hand";
    engine::SceneObject* hint = At(hand + "/Hint");
    engine::SceneObject* plate = At(hand + "/HintPlate");
    ASSERT_NE(hint, nullptr);
    ASSERT_NE(plate, nullptr);
    const engine::Color text = hint->GetComponent<engine::ui::TextLabel>()->GetColor();
    const engine::Color backing = plate->GetComponent<engine::ui::Image>()->GetColor();
    // The plate is drawn over whatever the level shows: white is the worst case for white
    // letters, the levels' light grass and sand come next, black the other end.
    for (const engine::Color& ground :
         {engine::Color{1, 1, 1, 1}, engine::Color{0.69f, 0.99f, 0.55f, 1},
          engine::Color{0.96f, 0.86f, 0.6f, 1}, engine::Color{0, 0, 0, 1}}) {
      const double ratio = Contrast(Over(text, Over(backing, ground)), Over(backing, ground));
      EXPECT_GE(ratio, 4.5) << "on ground " << ground.r << "," << ground.g << "," << ground.b;
    }
    // Before the plate, white on the light grass was about 1.2 to 1: the plate is what helps.
    EXPECT_LT(Contrast(text, engine::Color{0.69f, 0.99f, 0.55f, 1}), 1.5);

    const Rect words = ScreenRectOf(hand + "/Hint");
    const Rect back = ScreenRectOf(hand + "/HintPlate");
    EXPECT_TRUE(Inside(words, back)) << Show(words) << " on " << Show(back);
    // A whole swing there and back, frame by frame: no part of the finger crosses the words.
    float leftmost = 1e9f;
    float rightmost = -1e9f;
    for (int frame = 0; frame < 90; ++frame) {
      engine->Frame(1.0 / 60.0);
      for (const char* part : {"/Finger", "/Finger/Tip"}) {
        const Rect finger = ScreenRectOf(hand + part);
        EXPECT_FALSE(Overlap(finger, back))
            << part << " " << Show(finger) << " over " << Show(back);
        leftmost = std::min(leftmost, finger.x);
        rightmost = std::max(rightmost, finger.x + finger.width);
      }
    }
    // The finger did swing under the words' width (the check above is not about a still hand).
    EXPECT_LT(leftmost, back.x + back.width * 0.25f);
    EXPECT_GT(rightmost, back.x + back.width * 0.75f);
  }
}

TEST_F(ScreenLayoutTest, TheStartMenusMachineStandsClearOfTheControls) {
  for (const Shape& shape :
       {Shape{"16:9", 1080, 1920}, Shape{"20:9", 1080, 2400}, Shape{"4:3", 1536, 2048},
        Shape{"390x844 notch", 390, 844, {0.0f, 34.0f, 0.0f, 47.0f}}}) {
    SCOPED_TRACE(shape.name);
    Start(shape);
    Load("StartMenuScene", 1);
    engine::SceneObject* machine = At("ShowMachine");
    engine::SceneObject* eye = At("Camera");
    ASSERT_NE(machine, nullptr);
    ASSERT_NE(eye, nullptr);
    auto* camera = eye->GetComponent<engine::render::Camera>();
    ASSERT_NE(camera, nullptr);
    // The machine's box, a little larger than the model (2.6 wide with its roller, 1.6 high).
    engine::Vec2 low(1e9f);
    engine::Vec2 high(-1e9f);
    const engine::Mat4 toWorld = machine->GetTransform().LocalToWorldMatrix();
    for (float x : {-1.6f, 1.6f}) {
      for (float y : {-0.7f, 1.2f}) {
        for (float z : {-1.6f, 1.6f}) {
          const engine::Vec3 world(toWorld * engine::Vec4(x, y, z, 1.0f));
          const engine::Vec2 point(camera->WorldToScreenPoint(world));
          low = glm::min(low, point);
          high = glm::max(high, point);
        }
      }
    }
    const Rect body = Rect::FromMinMax(low, high);
    for (const char* control : {"Title", "Sound", "Haptics", "LevelCaption", "ButtonsLevel", "Down",
                                "Up", "Play", "Reset"}) {
      const Rect rect = ScreenRectOf(std::string("Canvas/Menu/") + control);
      EXPECT_FALSE(Overlap(body, rect))
          << control << " " << Show(rect) << " and the machine " << Show(body);
    }
    // And it is in the picture.
    EXPECT_TRUE(Inside(
        body, Rect{0.0f, 0.0f, static_cast<float>(shape.width), static_cast<float>(shape.height)}))
        << Show(body);
  }
}

TEST(ScreenWithoutEngine, SettersChangeNothingAndSayWhy) {
  ASSERT_FALSE(engine::EngineRunning());
  std::vector<std::string> errors;
  const int listener =
      engine::Log::AddListener([&](engine::Log::Level level, const std::string& line) {
        if (level == engine::Log::Level::Error) errors.push_back(line);
      });
  engine::Screen::SetSafeArea(engine::Vec4(0.0f, 34.0f, 0.0f, 48.0f));
  engine::Screen::SetSize(390, 844);
  engine::Log::RemoveListener(listener);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("EngineSettings"), std::string::npos) << errors[0];
  EXPECT_EQ(engine::Screen::SafeArea(), engine::Vec4(0.0f));
  EXPECT_EQ(engine::Screen::Width(), 1080);

  // What the platform measured goes in through the settings and is there from the start.
  engine::EngineSettings settings;
  settings.screenWidth = 390;
  settings.screenHeight = 844;
  settings.safeArea = engine::Vec4(0.0f, 34.0f, 0.0f, 48.0f);
  testing_support::EngineHarness running(settings);
  EXPECT_EQ(engine::Screen::SafeArea(), settings.safeArea);
  EXPECT_EQ(engine::Screen::Height(), 844);
}

}  // namespace
