#pragma once

// A small interface scene for tests: an engine at a chosen screen size, the interface system
// (headless unless told otherwise), a canvas and helpers to add rectangles, images, labels and
// buttons and to script the pointer.

#include "engine/core/input.h"
#include "engine/core/scene_object.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/text_label.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "support/engine_harness.h"
#include "support/test_files.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace ui_testing {

using testing_support::AssetsDir;

/// The assets folder of the repository (set for the tests by CTest).
/// An engine with an interface system and one canvas.
class UIScene {
 public:
  explicit UIScene(int width = 1080, int height = 1920, bool draw = false,
                   const std::string& assetsDir = AssetsDir()) {
    engine::EngineSettings settings;
    settings.screenWidth = width;
    settings.screenHeight = height;
    _engine = std::make_unique<testing_support::EngineHarness>(settings);
    engine::Screen::SetSize(width, height);
    engine::ui::UISettings ui;
    ui.assetsDir = assetsDir;
    ui.draw = draw;
    system = engine::ui::Install(_engine->Get(), ui);
    canvasObject = _engine->CreateObject("Canvas");
    canvas = canvasObject->AddComponent<engine::ui::Canvas>();
  }

  testing_support::EngineHarness& Engine() { return *_engine; }

  /// An object with a rectangle under parent (the canvas when null).
  engine::ui::UIRect* AddRect(const std::string& name, const engine::Vec2& anchorMin,
                              const engine::Vec2& anchorMax, const engine::Vec2& pivot,
                              const engine::Vec2& anchoredPosition, const engine::Vec2& sizeDelta,
                              engine::SceneObject* parent = nullptr) {
    engine::SceneObject* object = _engine->CreateObject(name);
    object->GetTransform().SetParent(&(parent ? parent : canvasObject)->GetTransform(), false);
    auto* rect = object->AddComponent<engine::ui::UIRect>();
    rect->SetAnchorMin(anchorMin);
    rect->SetAnchorMax(anchorMax);
    rect->SetPivot(pivot);
    rect->SetSizeDelta(sizeDelta);
    rect->SetAnchoredPosition(anchoredPosition);
    return rect;
  }

  /// A centred rectangle of a size at an anchored position, with an image.
  engine::ui::Image* AddImage(const std::string& name, const engine::Vec2& position,
                              const engine::Vec2& size, const engine::Color& color,
                              engine::SceneObject* parent = nullptr) {
    auto* rect = AddRect(name, engine::Vec2(0.5f), engine::Vec2(0.5f), engine::Vec2(0.5f), position,
                         size, parent);
    auto* image = rect->GetSceneObject().AddComponent<engine::ui::Image>();
    image->SetColor(color);
    return image;
  }

  /// A button with an image that counts its clicks.
  engine::ui::Button* AddButton(const std::string& name, const engine::Vec2& position,
                                const engine::Vec2& size, int* clicks,
                                engine::SceneObject* parent = nullptr) {
    auto* image = AddImage(name, position, size, engine::Color{1, 1, 1, 1}, parent);
    auto* button = image->GetSceneObject().AddComponent<engine::ui::Button>();
    if (clicks) button->AddListener([clicks] { ++*clicks; });
    return button;
  }

  /// Feeds one pointer event for the next frame.
  static void Pointer(engine::InputEvent::Type type, const engine::Vec2& position) {
    engine::InputEvent event;
    event.type = type;
    event.position = position;
    engine::Input::Feed(event);
  }
  void Down(const engine::Vec2& p) { Pointer(engine::InputEvent::Type::PointerDown, p); }
  void Move(const engine::Vec2& p) { Pointer(engine::InputEvent::Type::PointerMove, p); }
  void Up(const engine::Vec2& p) { Pointer(engine::InputEvent::Type::PointerUp, p); }
  void Frame() { _engine->Frame(1.0 / 60.0); }

  engine::ui::UISystem* system = nullptr;
  engine::SceneObject* canvasObject = nullptr;
  engine::ui::Canvas* canvas = nullptr;

 private:
  std::unique_ptr<testing_support::EngineHarness> _engine;
};

}  // namespace ui_testing
