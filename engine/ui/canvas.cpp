/*
 * Fits a canvas measured in reference units to the current screen and keeps the list of running
 * canvases. The scale comes from the whole screen, while the covered rectangle may lose the
 * safe-area insets; Size divides the second by the first. ApplyToTransform writes both into the
 * transform. Enabling does this once and joins the list; nothing here follows a later change of
 * screen size, so ApplyToTransform has to be called again for that.
 */
#include "engine/ui/canvas.h"

#include "engine/core/input.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {
namespace {

// Built on first use, so it does not depend on the order in which statics are initialised. It
// holds references rather than plain pointers so that Running can notice dead canvases.
std::vector<Ref<Canvas>>& RunningList() {
  static std::vector<Ref<Canvas>> list;
  return list;
}

}  // namespace

void Canvas::DeclareFields(data::FieldBuilder<Canvas>& f) {
  f.Field("referenceResolution", &Canvas::_referenceResolution)
      .Field("screenMatchMode", &Canvas::_screenMatchMode)
      .Field("matchWidthOrHeight", &Canvas::_matchWidthOrHeight)
      .Field("applySafeArea", &Canvas::_applySafeArea)
      .Field("sortOrder", &Canvas::_sortOrder);
}

float Canvas::ComputeScaleFactor(const Vec2& screen, const Vec2& reference, float match) {
  if (screen.x <= 0.0f || screen.y <= 0.0f || reference.x <= 0.0f || reference.y <= 0.0f) {
    return 1.0f;
  }
  // Blending the logarithms keeps the result symmetric: a screen twice as wide and half as
  // high as the reference gets 1 at match 0.5, where a linear blend would favour the larger.
  float t = math::Clamp01(match);
  // For a 2160 x 1920 screen and a 1080 x 1920 reference the logs are 1 and 0; match 0.5 gives
  // 2^0.5, about 1.41.
  float logWidth = std::log2(screen.x / reference.x);
  float logHeight = std::log2(screen.y / reference.y);
  return std::exp2(logWidth + (logHeight - logWidth) * t);
}

float Canvas::ComputeScaleFactor(const Vec2& screen, const Vec2& reference, ScreenMatchMode mode,
                                 float match) {
  if (mode == ScreenMatchMode::MatchWidthOrHeight) {
    return ComputeScaleFactor(screen, reference, match);
  }
  // Repeated here because only the blended overload above has its own check, and these modes
  // divide by the reference too.
  if (screen.x <= 0.0f || screen.y <= 0.0f || reference.x <= 0.0f || reference.y <= 0.0f) {
    return 1.0f;
  }
  const float byWidth = screen.x / reference.x;
  const float byHeight = screen.y / reference.y;
  // On a 1080 x 2400 screen with a 1080 x 1920 reference the scales are 1 and 1.25. Expand takes
  // 1, for a canvas of 1080 x 2400 units; Shrink takes 1.25, for 864 x 1920.
  return mode == ScreenMatchMode::Expand ? std::min(byWidth, byHeight)
                                         : std::max(byWidth, byHeight);
}

float Canvas::ScaleFactor() const {
  Vec2 screen(static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height()));
  return ComputeScaleFactor(screen, _referenceResolution, _screenMatchMode, _matchWidthOrHeight);
}

Rect Canvas::PixelRect() const {
  Rect rect{0.0f, 0.0f, static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
  if (!_applySafeArea) return rect;
  // Insets are left, bottom, right, top; negative insets mean nothing and are ignored.
  Vec4 insets = glm::max(Screen::SafeArea(), Vec4(0.0f));
  rect.x += insets.x;
  rect.y += insets.y;
  // Insets larger than the screen give an empty area, not a negative one. With 60 at the bottom
  // and 100 at the top, a height of 1920 becomes 1760, starting at y 60.
  rect.width = std::max(0.0f, rect.width - insets.x - insets.z);
  rect.height = std::max(0.0f, rect.height - insets.y - insets.w);
  return rect;
}

Vec2 Canvas::Size() const {
  Rect pixels = PixelRect();
  float scale = ScaleFactor();
  return {pixels.width / scale, pixels.height / scale};
}

void Canvas::ApplyToTransform() const {
  Transform& transform = GetTransform();
  Rect pixels = PixelRect();
  float scale = ScaleFactor();
  // Only x and y belong to the canvas; the depth set on the transform is kept.
  Vec3 position(pixels.Center(), transform.Position().z);
  if (transform.Position() != position) transform.SetPosition(position);
  Vec3 localScale(scale, scale, 1.0f);
  if (transform.LocalScale() != localScale) transform.SetLocalScale(localScale);
  if (transform.LocalRotation() != math::Identity()) transform.SetLocalRotation(math::Identity());
}

std::vector<Canvas*> Canvas::Running() {
  std::vector<Canvas*> result;
  auto& list = RunningList();
  // Drop entries whose canvas went away without a disable call (a dead engine in tests).
  list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<Canvas>& c) { return !c; }),
             list.end());
  for (const Ref<Canvas>& canvas : list) result.push_back(canvas.Get());
  return result;
}

void Canvas::OnEnable() {
  ApplyToTransform();
  auto& list = RunningList();
  // A canvas already listed keeps its place, so it cannot appear twice.
  if (std::find(list.begin(), list.end(), Ref<Canvas>(this)) == list.end()) list.push_back(this);
}

void Canvas::OnDisable() {
  auto& list = RunningList();
  list.erase(std::remove(list.begin(), list.end(), Ref<Canvas>(this)), list.end());
}

}  // namespace engine::ui
