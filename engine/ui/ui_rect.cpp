/*
 * Lays out rectangles against their parent's and keeps each object's transform in step with the
 * result. Solve holds the arithmetic, Place feeds it the parent's frame, and Sync compares the
 * transform's version with the one it last recorded to decide which side leads, the stored
 * anchored position or the transform. Setters sync before and after a change, and screen queries
 * sync from the root down first because they read world matrices.
 */
#include "engine/ui/ui_rect.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/data/field_codec.h"
#include "engine/ui/canvas.h"

#include <algorithm>

namespace engine::ui {

// Reads the source through AnchoredPosition so that pending moves of its transform are included.
// _applied stays false, so the copy's first Sync places its transform instead of adopting the
// position found there.
UIRect::UIRect(const UIRect& other)
    : Component(other),
      _anchorMin(other._anchorMin),
      _anchorMax(other._anchorMax),
      _pivot(other._pivot),
      _anchoredPosition(other.AnchoredPosition()),
      _sizeDelta(other._sizeDelta) {}

void UIRect::DeclareFields(data::FieldBuilder<UIRect>& f) {
  f.Field("anchorMin", &UIRect::_anchorMin)
      .Field("anchorMax", &UIRect::_anchorMax)
      .Field("pivot", &UIRect::_pivot)
      .Field("anchoredPosition", &UIRect::_anchoredPosition)
      .Field("sizeDelta", &UIRect::_sizeDelta);
}

RectPlacement UIRect::Solve(const RectFrame& frame, const Vec2& anchorMin, const Vec2& anchorMax,
                            const Vec2& pivot, const Vec2& anchoredPosition,
                            const Vec2& sizeDelta) {
  // The parent's rectangle runs from -pivot * size to (1 - pivot) * size in its own space.
  Vec2 parentMin = -frame.pivot * frame.size;
  // For a 200 x 100 parent with pivot 0.5, parentMin is (-100, -50). Anchors (0, 0) and (1, 0),
  // pivot (0.5, 0), sizeDelta (-20, 30) and anchoredPosition (0, 10) then give size (180, 30),
  // reference point (0, -50) and local position (0, -40).
  Vec2 low = parentMin + anchorMin * frame.size;
  Vec2 high = parentMin + anchorMax * frame.size;
  RectPlacement placement;
  placement.size = (high - low) + sizeDelta;
  placement.referencePoint = low + (high - low) * pivot;
  placement.localPosition = placement.referencePoint + anchoredPosition;
  return placement;
}

RectPlacement UIRect::Place() const {
  RectFrame frame;
  if (Transform* parent = GetTransform().Parent()) frame = FrameOf(parent->GetSceneObject());
  return Solve(frame, _anchorMin, _anchorMax, _pivot, _anchoredPosition, _sizeDelta);
}

void UIRect::Sync() const {
  Transform& transform = GetTransform();
  RectPlacement placement = Place();
  if (_applied && transform.Version() != _appliedVersion) {
    // Someone moved or re-parented the transform: its place is the truth now.
    _anchoredPosition = Vec2(transform.LocalPosition()) - placement.referencePoint;
    placement.localPosition = placement.referencePoint + _anchoredPosition;
  }
  Vec3 local = transform.LocalPosition();
  if (local.x != placement.localPosition.x || local.y != placement.localPosition.y) {
    transform.SetLocalPosition(Vec3(placement.localPosition, local.z));
  }
  _applied = true;
  // Read after the write above, so the next Sync does not take this move for someone else's.
  _appliedVersion = transform.Version();
}

void UIRect::SyncChain() const { SyncLayout(GetSceneObject()); }

void UIRect::Awake() { Sync(); }

void UIRect::SetAnchorMin(const Vec2& anchor) {
  // Adopts outside moves while the old anchors still hold. If the transform was moved to x = 30
  // with the reference point at 0, and the new anchor shifts that point to -100, skipping this
  // would store 130 instead of 30.
  Sync();
  _anchorMin = anchor;
  Sync();
}

void UIRect::SetAnchorMax(const Vec2& anchor) {
  Sync();
  _anchorMax = anchor;
  Sync();
}

void UIRect::SetPivot(const Vec2& pivot) {
  Sync();
  _pivot = pivot;
  Sync();
}

Vec2 UIRect::AnchoredPosition() const {
  Sync();
  return _anchoredPosition;
}

void UIRect::SetAnchoredPosition(const Vec2& position) {
  Sync();
  _anchoredPosition = position;
  Sync();
}

void UIRect::SetSizeDelta(const Vec2& sizeDelta) {
  Sync();
  _sizeDelta = sizeDelta;
  Sync();
}

Vec2 UIRect::Size() const { return Place().size; }

Rect UIRect::LocalRect() const {
  Vec2 size = Size();
  return Rect::FromMinMax(-_pivot * size, (Vec2(1.0f) - _pivot) * size);
}

std::array<Vec2, 4> UIRect::ScreenCorners() const {
  SyncChain();
  Rect local = LocalRect();
  Mat4 toWorld = GetTransform().LocalToWorldMatrix();
  std::array<Vec2, 4> corners = {local.Min(), Vec2(local.Max().x, local.Min().y), local.Max(),
                                 Vec2(local.Min().x, local.Max().y)};
  for (Vec2& corner : corners) corner = Vec2(toWorld * Vec4(corner, 0.0f, 1.0f));
  return corners;
}

Rect UIRect::ScreenRect() const {
  auto corners = ScreenCorners();
  Vec2 low = corners[0];
  Vec2 high = corners[0];
  for (const Vec2& corner : corners) {
    low = glm::min(low, corner);
    high = glm::max(high, corner);
  }
  return Rect::FromMinMax(low, high);
}

bool UIRect::ContainsScreenPoint(const Vec2& point) const {
  SyncChain();
  // Taking the point into local space lets a rotated or scaled rectangle be tested as a plain
  // axis-aligned one.
  Mat4 toLocal = glm::inverse(GetTransform().LocalToWorldMatrix());
  Vec2 local(toLocal * Vec4(point, 0.0f, 1.0f));
  return LocalRect().Contains(local);
}

RectFrame FrameOf(const SceneObject& object) {
  if (const auto* canvas = object.GetComponent<Canvas>()) return {canvas->Size(), Vec2(0.5f)};
  if (const auto* rect = object.GetComponent<UIRect>()) return {rect->Size(), rect->Pivot()};
  // With a size of zero every anchor lands on the object's origin, so a child's size is just its
  // sizeDelta.
  return {};
}

std::optional<Rect> LocalRectOf(const SceneObject& object) {
  if (const auto* canvas = object.GetComponent<Canvas>()) {
    Vec2 size = canvas->Size();
    return Rect::FromMinMax(-size * 0.5f, size * 0.5f);
  }
  if (const auto* rect = object.GetComponent<UIRect>()) return rect->LocalRect();
  return std::nullopt;
}

void SyncLayout(const SceneObject& object) {
  // Recursing before the work below places ancestors first, and the walk continues past objects
  // that have neither component.
  if (Transform* parent = object.GetTransform().Parent()) SyncLayout(parent->GetSceneObject());
  if (const auto* canvas = object.GetComponent<Canvas>()) {
    canvas->ApplyToTransform();
  } else if (const auto* rect = object.GetComponent<UIRect>()) {
    rect->Sync();
  }
}

}  // namespace engine::ui
