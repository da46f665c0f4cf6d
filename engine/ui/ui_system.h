#pragma once

#include "engine/core/engine_system.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/overlay.h"
#include "engine/ui/ui_mesh.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Engine;
class SceneObject;
}  // namespace engine

namespace engine::ui {

class Button;
class Canvas;
class FontLibrary;
class Graphic;
class ImageLibrary;
class UIRenderer;

/// How the interface system starts.
struct UISettings {
  /// The assets folder (fonts in fonts/, pictures); empty takes the scene files' folder, or the
  /// one data::FindAssetsDir finds.
  std::string assetsDir;
  /// Draws with the GL context that is current at Render time; off runs layout and the pointer
  /// only (headless).
  bool draw = false;
};

/// The interface's frame work, added after the render system: the pointer's presses and clicks
/// on buttons (after the frame's routines), the canvases drawn over the scene (Render) and the
/// immediate-mode overlay drawn over them (AfterOverlay). Without drawing it still lays out,
/// handles the pointer and empties the overlay each frame.
class UISystem : public EngineSystem {
 public:
  /// Makes the system; nothing is opened until first needed.
  explicit UISystem(UISettings settings = {});
  ~UISystem() override;

  /// Handles the primary pointer against the canvases' buttons.
  void AfterRoutines(float deltaTime, float unscaledDeltaTime) override;
  /// Draws every running canvas, in sort order.
  void Render() override;
  /// Draws the overlay asked for in this frame's OnGUI calls, then empties it.
  void AfterOverlay() override;

  /// Turns drawing on (a GL context must be current at Render time) or off.
  void SetDrawing(bool draw) { _settings.draw = draw; }
  /// Whether the system draws.
  bool Drawing() const { return _settings.draw; }
  /// The assets folder in use (the settings' one, else found when first needed).
  const std::string& AssetsDir();

  /// The font faces, opened on first use from the assets folder; nullptr (with one error line)
  /// when they cannot be read.
  FontLibrary* Fonts();
  /// The pictures of images.
  ImageLibrary& Images();

  /// Puts the running canvases' quads into mesh in drawing order (needs no GL context).
  void BuildCanvasMesh(UIMesh& mesh);
  /// Puts the quads of overlay labels into mesh (needs no GL context).
  void BuildOverlayMesh(const std::vector<Overlay::Item>& items, UIMesh& mesh);

  /// The topmost graphic that catches the pointer at a screen point (pixels, origin lower left).
  Graphic* Raycast(const Vec2& point);
  /// The button a press at point reaches: the first enabled button on the topmost graphic's object
  /// or above it, when it is interactable; nullptr otherwise.
  Button* ButtonAt(const Vec2& point);
  /// True when a graphic of a canvas catches the pointer where it is now (for game code that
  /// wants to ignore presses that land on the interface).
  bool IsPointerOverUI();
  /// The button of the press held now, or nullptr.
  Button* PressedButton() const;

  /// Draw calls of the last frame's canvases and overlay.
  int DrawCalls() const { return _drawCalls; }
  /// The last mesh of the canvases and of the overlay (kept from the last drawing).
  const UIMesh& CanvasMesh() const { return _canvasMesh; }
  /// The last mesh of the overlay.
  const UIMesh& OverlayMesh() const { return _overlayMesh; }

 private:
  using Visitor = std::function<void(SceneObject&, const Mat4&, const GroupState&)>;
  void VisitCanvases(const Visitor& visit);
  bool EnsureRenderer();

  UISettings _settings;
  std::unique_ptr<FontLibrary> _fonts;
  bool _fontsFailed = false;
  bool _assetsChosen = false;
  std::unique_ptr<ImageLibrary> _images;
  std::unique_ptr<UIRenderer> _renderer;
  bool _rendererFailed = false;
  UIMesh _canvasMesh;
  UIMesh _overlayMesh;
  Ref<Button> _pressed;
  int _drawCalls = 0;
};

/// Registers the interface's components for scene files: Canvas, UIRect, Image, TextLabel,
/// Button, CanvasGroup.
void RegisterUIComponents();
/// Registers the components and adds the interface system to engine; returns the system. Call it
/// after the render system is installed: drawing is then switched on whatever the settings say.
UISystem* Install(Engine& engine, UISettings settings = {});

}  // namespace engine::ui
