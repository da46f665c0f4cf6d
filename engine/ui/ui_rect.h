#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/math/math.h"
#include "engine/ui/rect.h"

#include <array>
#include <cstdint>
#include <optional>

namespace engine::ui {

/// The frame a rectangle is laid out in: its parent's size and pivot, in the parent's units.
struct RectFrame {
  /// Size and pivot of the parent's rectangle.
  Vec2 size{0.0f};
  Vec2 pivot{0.5f};
};

/// Where a rectangle lands inside its parent's frame.
struct RectPlacement {
  /// The rectangle's pivot in the parent's local space (the parent's pivot is the origin).
  Vec2 localPosition{0.0f};
  /// The rectangle's size in its own units.
  Vec2 size{0.0f};
  /// The point the anchored position is measured from, in the parent's local space.
  Vec2 referencePoint{0.0f};
};

/// A rectangle of the interface, laid out against its parent's rectangle (the parent object's
/// UIRect or Canvas) by anchors, a pivot, an anchored position and a size delta:
/// the anchors are fractions of the parent's rectangle; the size is the span between the anchors
/// plus sizeDelta; anchoredPosition is where the pivot sits, measured from the anchors' point
/// picked by the pivot. Parents and children are those of the object hierarchy.
///
/// The object's transform holds the result: its local position is the pivot's place in the
/// parent's space, so world positions and scale work as for any object. Moving the transform by
/// other means (SetPosition, SetParent keeping the world position) moves the anchored position
/// with it; while the transform is left alone, the anchored position is kept when the parent
/// changes size. When the component is created, its anchored position places the transform.
class UIRect : public Component {
 public:
  /// A 100 x 100 rectangle in the middle of its parent.
  UIRect() = default;
  /// A copy keeps the layout fields and places its own transform afresh.
  UIRect(const UIRect& other);

  /// Binds the fields scene files may set.
  static void DeclareFields(data::FieldBuilder<UIRect>& f);

  /// The layout rule on its own: where a rectangle with these settings lands in frame.
  static RectPlacement Solve(const RectFrame& frame, const Vec2& anchorMin, const Vec2& anchorMax,
                             const Vec2& pivot, const Vec2& anchoredPosition,
                             const Vec2& sizeDelta);

  /// The lower-left anchor, a fraction of the parent's rectangle.
  const Vec2& AnchorMin() const { return _anchorMin; }
  /// Sets the lower-left anchor; the anchored position is kept.
  void SetAnchorMin(const Vec2& anchor);
  /// The upper-right anchor, a fraction of the parent's rectangle.
  const Vec2& AnchorMax() const { return _anchorMax; }
  /// Sets the upper-right anchor; the anchored position is kept.
  void SetAnchorMax(const Vec2& anchor);
  /// The point of the rectangle that is placed, a fraction of its size.
  const Vec2& Pivot() const { return _pivot; }
  /// Sets the pivot; the anchored position is kept (so the rectangle moves around it).
  void SetPivot(const Vec2& pivot);
  /// The pivot's offset from the anchors' reference point, in the parent's units; follows moves
  /// of the transform made since the last call.
  Vec2 AnchoredPosition() const;
  /// Moves the rectangle (and its transform) so that the pivot sits at position.
  void SetAnchoredPosition(const Vec2& position);
  /// The size beyond the span of the anchors, in the parent's units.
  const Vec2& SizeDelta() const { return _sizeDelta; }
  /// Sets the size beyond the span of the anchors.
  void SetSizeDelta(const Vec2& sizeDelta);

  /// The rectangle's size in its own units.
  Vec2 Size() const;
  /// The rectangle in its own local space (the pivot is the origin), y up.
  Rect LocalRect() const;
  /// The four corners in screen pixels (lower left, lower right, upper right, upper left).
  std::array<Vec2, 4> ScreenCorners() const;
  /// The smallest screen rectangle, in pixels, that holds the corners.
  Rect ScreenRect() const;
  /// True when a screen point (pixels, origin lower left) lies on the rectangle.
  bool ContainsScreenPoint(const Vec2& point) const;

  /// Brings the transform and the anchored position into agreement: adopts moves of the transform
  /// made by others, then places the transform for the current layout.
  void Sync() const;
  /// Sync for every rectangle and canvas from the root down to this one.
  void SyncChain() const;

  /// Places the transform from the anchored position.
  void Awake() override;

 private:
  RectPlacement Place() const;

  Vec2 _anchorMin{0.5f};
  Vec2 _anchorMax{0.5f};
  Vec2 _pivot{0.5f};
  mutable Vec2 _anchoredPosition{0.0f};
  Vec2 _sizeDelta{100.0f};
  mutable bool _applied = false;
  mutable uint64_t _appliedVersion = 0;
};

/// The frame an object lays its children out in: a Canvas's or a UIRect's size and pivot.
/// Objects with neither count as a frame of size zero at their origin.
RectFrame FrameOf(const SceneObject& object);
/// The rectangle of an object in its own local space: its Canvas's or UIRect's, or nullopt.
std::optional<Rect> LocalRectOf(const SceneObject& object);
/// Syncs the layout of an object and its ancestors, so its transform can be read.
void SyncLayout(const SceneObject& object);

}  // namespace engine::ui
