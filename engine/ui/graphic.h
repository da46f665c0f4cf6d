#pragma once

#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/ui/rect.h"
#include "engine/ui/ui_mesh.h"

namespace engine::ui {

class FontLibrary;
class ImageLibrary;

/// What a graphic needs to put its quads into the frame's mesh.
struct UIDrawContext {
  /// Where the quads go.
  UIMesh& mesh;
  /// Faces for text; nullptr draws no text.
  FontLibrary* fonts = nullptr;
  /// Pictures for images; nullptr draws images untextured.
  ImageLibrary* images = nullptr;
  /// The alpha of the groups above the graphic being drawn.
  float alpha = 1.0f;
};

/// Base of everything the interface draws on a rectangle (images, text labels): a colour, a tint
/// that buttons set for their pressed look, and whether the pointer can hit it.
class Graphic : public Component {
 public:
  /// The colour set in the data.
  const engine::Color& GetColor() const { return _color; }
  /// Sets the colour.
  void SetColor(const engine::Color& color) { _color = color; }
  /// A multiplier on the colour that is not saved (buttons use it for their states).
  const engine::Color& Tint() const { return _tint; }
  /// Sets the tint.
  void SetTint(const engine::Color& tint) { _tint = tint; }
  /// Colour times tint.
  engine::Color EffectiveColor() const;
  /// Whether the pointer hits this graphic (and so reaches the button it belongs to).
  bool RaycastTarget() const { return _raycastTarget; }
  /// Sets whether the pointer hits this graphic.
  void SetRaycastTarget(bool target) { _raycastTarget = target; }

  /// Adds this graphic's quads: localRect is its rectangle in its object's space, toScreen that
  /// object's local-to-screen matrix. Called by the interface system in drawing order.
  virtual void Emit(UIDrawContext& context, const Mat4& toScreen, const Rect& localRect) = 0;

 protected:
  engine::Color _color;
  engine::Color _tint;
  bool _raycastTarget = true;
};

/// The screen corners of a local rectangle (lower left, lower right, upper right, upper left).
std::array<Vec2, 4> ToScreen(const Mat4& toScreen, const Rect& local);

}  // namespace engine::ui
