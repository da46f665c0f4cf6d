#include "engine/ui/ui_system.h"

#include "engine/base/log.h"
#include "engine/base/profile.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/scene_object.h"
#include "engine/data/component_registry.h"
#include "engine/data/scene_files.h"
#include "engine/render/render_system.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/font.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/image_library.h"
#include "engine/ui/text_label.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_renderer.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

namespace engine::ui {
namespace {

std::string ChooseAssetsDir(const std::string& given) {
  if (!given.empty()) return given;
  if (Engine* engine = Engine::TryCurrent()) {
    // The cast gives null when the scene source is of another kind, and the search below then
    // decides.
    if (auto* files = dynamic_cast<data::SceneFiles*>(engine->GetSceneSource())) {
      return files->AssetsDir();
    }
  }
  return data::FindAssetsDir("");
}

// Walks an object and the active objects below it, parents first. Objects that carry a canvas of
// their own (other than the root) are skipped with their subtrees: they draw as canvases.
void VisitTree(SceneObject& object, bool root, const GroupState& above,
               const std::function<void(SceneObject&, const GroupState&)>& visit) {
  if (!object.ActiveInHierarchy()) return;
  if (!root && object.GetComponent<Canvas>() != nullptr) return;
  if (root) {
    SyncLayout(object);
  } else if (const auto* rect = object.GetComponent<UIRect>()) {
    rect->Sync();  // the parents were placed just before
  }
  // Each object's state is built from its parent's and handed down by const reference, so what one
  // branch adds does not reach its siblings.
  GroupState state = above.With(object);
  // Visiting before descending gives the paint order: a parent lies under its children, and a
  // later sibling lies over an earlier one.
  visit(object, state);
  for (Transform* child : object.GetTransform().Children()) {
    VisitTree(child->GetSceneObject(), false, state, visit);
  }
}

}  // namespace

UISystem::UISystem(UISettings settings) : _settings(std::move(settings)) {}

// Defined here because the header only forward-declares the types held by the unique_ptr members,
// and destroying them needs the full types.
UISystem::~UISystem() = default;

// The library is kept only after both faces have loaded, so a non-null result has regular and
// bold. After a failure the first test returns the still empty pointer, which keeps the error to
// one line.
FontLibrary* UISystem::Fonts() {
  if (_fonts || _fontsFailed) return _fonts.get();
  auto library = FontLibrary::Create();
  if (!library) {
    _fontsFailed = true;
    Log::Error(library.Error());
    return nullptr;
  }
  for (const char* name : {TextLabel::kRegularFont, TextLabel::kBoldFont}) {
    auto font = library.Value()->Load(name, AssetsDir() + "/fonts/" + name + ".ttf");
    if (!font) {
      // Text stays invisible but the game goes on; the line says which file is missing.
      _fontsFailed = true;
      Log::Error(font.Error());
      return nullptr;
    }
  }
  _fonts = std::move(library.Value());
  return _fonts.get();
}

const std::string& UISystem::AssetsDir() {
  // Chosen on first use, so the scene files may be set on the engine after the system is added.
  if (!_assetsChosen) {
    // The choice overwrites the setting, so the folder stays the same for later callers even if
    // the engine's scene source changes.
    _settings.assetsDir = ChooseAssetsDir(_settings.assetsDir);
    _assetsChosen = true;
  }
  return _settings.assetsDir;
}

ImageLibrary& UISystem::Images() {
  if (!_images) _images = std::make_unique<ImageLibrary>(AssetsDir());
  return *_images;
}

void UISystem::VisitCanvases(const Visitor& visit) {
  std::vector<Canvas*> canvases = Canvas::Running();
  // A stable sort keeps canvases of equal order as they were listed: orders 1, 0, 1 become 0, then
  // the two 1s in their former sequence.
  std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
    return a->SortOrder() < b->SortOrder();
  });
  for (Canvas* canvas : canvases) {
    SceneObject& root = canvas->GetSceneObject();
    GroupState above;
    // A canvas nested in another is skipped by the outer walk, so the group state above it is
    // gathered here; without this, groups over its parent would not affect it.
    if (Transform* parent = root.GetTransform().Parent()) {
      above = GroupState::Of(parent->GetSceneObject());
    }
    VisitTree(root, true, above, [&](SceneObject& object, const GroupState& state) {
      visit(object, object.GetTransform().LocalToWorldMatrix(), state);
    });
  }
}

void UISystem::BuildCanvasMesh(UIMesh& mesh) {
  mesh.Clear();
  UIDrawContext context{mesh, Fonts(), &Images()};
  // The held button and what is on it are drawn shrunk about the button's middle.
  Button* pressed = _pressed.Get();
  Mat4 press(1.0f);
  if (pressed != nullptr && pressed->IsPressed() && pressed->PressedScale() != 1.0f) {
    if (auto rect = LocalRectOf(pressed->GetSceneObject())) {
      // The walk below has not placed anything yet, so the button is laid out here before its
      // matrix is read.
      SyncLayout(pressed->GetSceneObject());
      Vec3 middle(pressed->GetTransform().LocalToWorldMatrix() * Vec4(rect->Center(), 0.0f, 1.0f));
      float s = pressed->PressedScale();
      // Read right to left: move the middle to the origin, shrink, move back. With the middle at
      // (100, 50) and a scale of 0.9, the point (120, 50) lands on (118, 50).
      press = glm::translate(Mat4(1.0f), middle) * glm::scale(Mat4(1.0f), Vec3(s, s, 1.0f)) *
              glm::translate(Mat4(1.0f), -middle);
    }
  }
  VisitCanvases([&](SceneObject& object, const Mat4& toScreen, const GroupState& state) {
    // Returning skips this object's own graphics; the walk still goes on to its children.
    if (state.alpha <= 0.0f) return;
    auto rect = LocalRectOf(object);
    if (!rect) return;
    context.alpha = state.alpha;
    bool onPressed = pressed != nullptr && object.GetTransform().IsChildOf(pressed->GetTransform());
    // The shrink is multiplied on the left because it works in screen pixels, after the object's
    // own matrix has been applied.
    Mat4 matrix = onPressed ? press * toScreen : toScreen;
    for (Graphic* graphic : object.GetComponents<Graphic>()) {
      if (graphic->IsActiveAndEnabled()) graphic->Emit(context, matrix, *rect);
    }
  });
}

void UISystem::BuildOverlayMesh(const std::vector<Overlay::Item>& items, UIMesh& mesh) {
  // Cleared before the font check, so missing fonts give an empty mesh and not the text of an
  // earlier frame.
  mesh.Clear();
  FontLibrary* fonts = Fonts();
  if (fonts == nullptr) return;
  // Needed to flip y: on a screen 600 high, a rectangle at y 10 with height 20 gets its lower edge
  // at 600 - 10 - 20 = 570.
  float height = static_cast<float>(Screen::Height());
  for (const Overlay::Item& item : items) {
    Font* font = fonts->Find(item.style.bold ? TextLabel::kBoldFont : TextLabel::kRegularFont);
    if (font == nullptr) continue;
    // Overlay rectangles count y down from the top; the mesh counts y up from the bottom.
    Rect box{item.rect.x, height - item.rect.y - item.rect.height, item.rect.width,
             item.rect.height};
    TextLayoutSettings settings{item.style.alignment, item.style.wrap, 1.0f};
    EmitText(mesh, *font, item.text, static_cast<float>(item.style.fontSize), settings, Mat4(1.0f),
             box, item.style.color, nullptr, 0.0f);
  }
}

Graphic* UISystem::Raycast(const Vec2& point) {
  Graphic* top = nullptr;
  VisitCanvases([&](SceneObject& object, const Mat4& toScreen, const GroupState& state) {
    if (!state.blocksRaycasts) return;
    auto rect = LocalRectOf(object);
    if (!rect) return;
    bool inside = false;
    bool tested = false;
    for (Graphic* graphic : object.GetComponents<Graphic>()) {
      if (!graphic->IsActiveAndEnabled() || !graphic->RaycastTarget()) continue;
      if (!tested) {
        // One inverse per object, and only for objects with a graphic that takes hits.
        Vec2 local(glm::inverse(toScreen) * Vec4(point, 0.0f, 1.0f));
        inside = rect->Contains(local);
        tested = true;
      }
      if (inside) top = graphic;
    }
  });
  return top;
}

Button* UISystem::ButtonAt(const Vec2& point) {
  Graphic* graphic = Raycast(point);
  if (graphic == nullptr) return nullptr;
  for (Transform* t = &graphic->GetTransform(); t != nullptr; t = t->Parent()) {
    for (Button* button : t->GetSceneObject().GetComponents<Button>()) {
      if (!button->IsActiveAndEnabled()) continue;
      bool usable = button->Interactable() && GroupState::Of(button->GetSceneObject()).interactable;
      // The first enabled button settles the answer: one that is not interactable blocks the press
      // and does not pass it to a button further up.
      return usable ? button : nullptr;
    }
  }
  return nullptr;
}

bool UISystem::IsPointerOverUI() { return Raycast(Input::PointerPosition()) != nullptr; }

Button* UISystem::PressedButton() const { return _pressed.Get(); }

void UISystem::AfterRoutines(float /*deltaTime*/, float /*unscaledDeltaTime*/) {
  // Keep the canvases where the screen puts them, so world positions read in LateUpdate and in
  // the next frame's calls are screen pixels even after a resize.
  for (Canvas* canvas : Canvas::Running()) canvas->ApplyToTransform();
  Button* pressed = _pressed.Get();
  if (pressed != nullptr && (!pressed->IsActiveAndEnabled() || !pressed->Interactable() ||
                             !GroupState::Of(pressed->GetSceneObject()).interactable)) {
    pressed->SetPressed(false);
    _pressed = nullptr;
    pressed = nullptr;
  }
  bool down = Input::GetPointerDown();
  bool held = Input::GetPointer();
  bool up = Input::GetPointerUp();
  // Only a press that starts, or one that is held on a button, needs to know what is under the
  // pointer: a finger held or lifted anywhere else (steering) costs no hit test.
  if (!down && pressed == nullptr) return;
  Vec2 point = Input::PointerPosition();
  Button* under = ButtonAt(point);
  if (down) {
    if (pressed != nullptr) pressed->SetPressed(false);
    _pressed = under;
    pressed = under;
    if (pressed != nullptr) pressed->SetPressed(true);
  } else if (pressed != nullptr) {
    pressed->SetPressed(under == pressed);
  }
  if (up && pressed != nullptr) {
    bool inside = under == pressed;
    pressed->SetPressed(false);
    _pressed = nullptr;
    if (inside) pressed->Click();
  } else if (!held && !down && pressed != nullptr) {
    // The release was missed (the pointer left the window): drop the press without a click.
    pressed->SetPressed(false);
    _pressed = nullptr;
  }
}

bool UISystem::EnsureRenderer() {
  if (_renderer) return true;
  if (_rendererFailed) return false;
  auto renderer = UIRenderer::Create();
  if (!renderer) {
    _rendererFailed = true;
    Log::Error(renderer.Error() + "; the interface is not drawn");
    return false;
  }
  _renderer = std::move(renderer.Value());
  return true;
}

namespace {
// False on the frames the renderer leaves undrawn (a headless run that only wants its picture).
bool SceneDrawsThisFrame() {
  Engine* engine = Engine::TryCurrent();
  const render::RenderSystem* render = engine ? engine->GetSystem<render::RenderSystem>() : nullptr;
  return render == nullptr || render->DrawsThisFrame();
}
}  // namespace

void UISystem::Render() {
  _drawCalls = 0;
  if (!_settings.draw) return;
  BuildCanvasMesh(_canvasMesh);
  if (!SceneDrawsThisFrame() || !EnsureRenderer()) return;
  _drawCalls += _renderer->Draw(_canvasMesh, Screen::Width(), Screen::Height());
}

void UISystem::AfterOverlay() {
  const std::vector<Overlay::Item>& items = Overlay::Finish();
  // The overlay is a developer's aid: a player's build keeps its labels (tools read them) but
  // does not draw them.
  if (!_settings.draw || !IsDeveloperProfile()) return;
  BuildOverlayMesh(items, _overlayMesh);
  if (!SceneDrawsThisFrame() || !EnsureRenderer()) return;
  _drawCalls += _renderer->Draw(_overlayMesh, Screen::Width(), Screen::Height());
}

void RegisterUIComponents() {
  data::RegisterComponent<Canvas>("Canvas");
  data::RegisterComponent<UIRect>("UIRect");
  data::RegisterComponent<Image>("Image");
  data::RegisterComponent<TextLabel>("TextLabel");
  data::RegisterComponent<Button>("Button");
  data::RegisterComponent<CanvasGroup>("CanvasGroup");
}

UISystem* Install(Engine& engine, UISettings settings) {
  RegisterUIComponents();
  // With a renderer there is a GL context to draw into.
  if (engine.GetSystem<render::RenderSystem>() != nullptr) settings.draw = true;
  return static_cast<UISystem*>(engine.AddSystem(std::make_unique<UISystem>(std::move(settings))));
}

}  // namespace engine::ui
