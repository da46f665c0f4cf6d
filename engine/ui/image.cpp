#include "engine/ui/image.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/ui/image_library.h"

#include <algorithm>

namespace engine::ui {

void Image::DeclareFields(data::FieldBuilder<Image>& f) {
  f.Field<engine::Color>("color", &Image::_color)
      .Field<bool>("raycastTarget", &Image::_raycastTarget)
      .Field("cornerRadius", &Image::_cornerRadius)
      .Field("texture", &Image::_texture);
}

void Image::Emit(UIDrawContext& context, const Mat4& toScreen, const Rect& localRect) {
  if (localRect.width <= 0.0f || localRect.height <= 0.0f) return;
  UIQuad quad;
  quad.corners = ToScreen(toScreen, localRect);
  quad.color = EffectiveColor();
  if (quad.color.a <= 0.0f) return;
  quad.halfSize = Vec2(localRect.width, localRect.height) * 0.5f;
  quad.cornerRadius = std::clamp(_cornerRadius, 0.0f, std::min(quad.halfSize.x, quad.halfSize.y));
  Vec2 center = localRect.Center();
  std::array<Vec2, 4> corners = {localRect.Min(), Vec2(localRect.Max().x, localRect.Min().y),
                                 localRect.Max(), Vec2(localRect.Min().x, localRect.Max().y)};
  for (size_t i = 0; i < 4; ++i) quad.local[i] = corners[i] - center;
  if (!_texture.empty() && context.images != nullptr) {
    auto image = context.images->Load(_texture);
    if (image) {
      quad.texture = {UITextureKind::Image, image.Value()};
    } else if (!_reported) {
      // One line per image, not one per frame; the image is drawn in its plain colour.
      _reported = true;
      Log::Error(image.Error() + " (image on '" + GetSceneObject().Path() + "')");
    }
  }
  context.mesh.Add(quad);
}

}  // namespace engine::ui
