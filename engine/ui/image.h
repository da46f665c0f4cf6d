#pragma once

#include "engine/data/field_builder_fwd.h"
#include "engine/ui/graphic.h"

#include <string>

namespace engine::ui {

/// A filled rectangle: a colour and rounded corners, or a picture from the assets folder
/// stretched over it (tinted by the colour; pictures are not rounded).
class Image : public Graphic {
 public:
  /// Binds the fields scene files may set.
  static void DeclareFields(data::FieldBuilder<Image>& f);

  /// Corner radius in the rectangle's units; limited to half the shorter side when drawn.
  float CornerRadius() const { return _cornerRadius; }
  /// Sets the corner radius.
  void SetCornerRadius(float radius) { _cornerRadius = radius; }
  /// The picture's path relative to the assets folder; empty for a plain colour.
  const std::string& Texture() const { return _texture; }
  /// Sets the picture's path (empty for none).
  void SetTexture(std::string path) { _texture = std::move(path); }
  /// Whether a picture keeps its width-to-height ratio, fitted and centred in the rectangle,
  /// instead of being stretched over it.
  bool PreserveAspect() const { return _preserveAspect; }
  /// Sets whether the picture keeps its ratio.
  void SetPreserveAspect(bool preserve) { _preserveAspect = preserve; }

  /// Adds the rectangle's quad.
  void Emit(UIDrawContext& context, const Mat4& toScreen, const Rect& localRect) override;

 private:
  float _cornerRadius = 0.0f;
  std::string _texture;
  bool _preserveAspect = false;
  bool _reported = false;
};

}  // namespace engine::ui
