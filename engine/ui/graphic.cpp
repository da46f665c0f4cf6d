/*
 * Supplies what a graphic needs to fill in a quad: its tinted colour and its rectangle's four
 * corners on screen.
 */
#include "engine/ui/graphic.h"

namespace engine::ui {

engine::Color Graphic::EffectiveColor() const {
  return {_color.r * _tint.r, _color.g * _tint.g, _color.b * _tint.b, _color.a * _tint.a};
}

std::array<Vec2, 4> ToScreen(const Mat4& toScreen, const Rect& local) {
  std::array<Vec2, 4> corners = {local.Min(), Vec2(local.Max().x, local.Min().y), local.Max(),
                                 Vec2(local.Min().x, local.Max().y)};
  // The w of 1 makes the matrix's translation count.
  for (Vec2& corner : corners) corner = Vec2(toScreen * Vec4(corner, 0.0f, 1.0f));
  return corners;
}

}  // namespace engine::ui
