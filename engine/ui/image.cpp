#include "engine/ui/image.h"

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/data/field_codec.h"
#include "engine/ui/image_library.h"
#include "engine/ui/shape_mask.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

void Image::DeclareFields(data::FieldBuilder<Image>& f) {
  f.Field<engine::Color>("color", &Image::_color)
      .Field<bool>("raycastTarget", &Image::_raycastTarget)
      .Field("cornerRadius", &Image::_cornerRadius)
      .Field("texture", &Image::_texture)
      .Field("preserveAspect", &Image::_preserveAspect);
}

void Image::Emit(UIDrawContext& context, const Mat4& toScreen, const Rect& localRect) {
  if (localRect.width <= 0.0f || localRect.height <= 0.0f) return;
  UIQuad quad;
  quad.color = EffectiveColor();
  quad.color.a *= context.alpha;
  if (quad.color.a <= 0.0f) return;
  if (!_texture.empty() && context.images != nullptr) {
    auto image = context.images->Load(_texture);
    if (image) {
      // A picture covers the rectangle (or the largest part of it with the picture's ratio);
      // rounding applies to plain images only.
      Rect area = localRect;
      const ImageData& picture = *image.Value();
      if (_preserveAspect && picture.width > 0 && picture.height > 0) {
        float ratio = static_cast<float>(picture.width) / static_cast<float>(picture.height);
        Vec2 size(localRect.width, localRect.height);
        if (size.x / size.y > ratio) {
          size.x = size.y * ratio;
        } else {
          size.y = size.x / ratio;
        }
        Vec2 center = localRect.Center();
        area = Rect::FromMinMax(center - size * 0.5f, center + size * 0.5f);
      }
      quad.corners = ToScreen(toScreen, area);
      quad.texture = {UITextureKind::Image, image.Value()};
      quad.shade = UIShade::Picture;
      quad.uvTopLeft = Vec2(0.0f);
      quad.uvBottomRight =
          Vec2(static_cast<float>(image.Value()->width), static_cast<float>(image.Value()->height));
      context.mesh.Add(quad);
      return;
    }
    if (!_reported) {
      // One line per image, not one per frame; the image is drawn in its plain colour.
      _reported = true;
      Log::Error(image.Error() + " (image on '" + GetSceneObject().Path() + "')");
    }
  }
  float radius =
      std::clamp(_cornerRadius, 0.0f, 0.5f * std::min(localRect.width, localRect.height));
  if (radius <= 0.0f) {
    quad.corners = ToScreen(toScreen, localRect);
    context.mesh.Add(quad);
    return;
  }
  // Nine slices: the four corners read the quarter disc of the shape mask, turned to face
  // outward; the edges and the middle read full coverage.
  const float xs[4] = {localRect.x, localRect.x + radius, localRect.Max().x - radius,
                       localRect.Max().x};
  const float ys[4] = {localRect.y, localRect.y + radius, localRect.Max().y - radius,
                       localRect.Max().y};
  const Vec2 outer = ShapeMask::DiscOuter();
  const Vec2 inner = ShapeMask::DiscInner();
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      Rect cell = Rect::FromMinMax({xs[column], ys[row]}, {xs[column + 1], ys[row + 1]});
      if (cell.width <= 0.0f || cell.height <= 0.0f) continue;
      quad.corners = ToScreen(toScreen, cell);
      bool left = column == 0;
      bool right = column == 2;
      bool bottom = row == 0;
      bool top = row == 2;
      if ((left || right) && (bottom || top)) {
        // The texel at the quad's upper-left (and lower-right) corner, outer or inner.
        quad.uvTopLeft = {left ? outer.x : inner.x, top ? outer.y : inner.y};
        quad.uvBottomRight = {left ? inner.x : outer.x, top ? inner.y : outer.y};
      } else {
        quad.uvTopLeft = ShapeMask::SolidPoint();
        quad.uvBottomRight = ShapeMask::SolidPoint();
      }
      context.mesh.Add(quad);
    }
  }
}

}  // namespace engine::ui
