#pragma once

#include "engine/math/math.h"

namespace engine::ui {

/// An axis-aligned rectangle: corner (x, y) and size. What the corner means depends on the user:
/// layout rectangles are y up (the lower-left corner); overlay rectangles are y down from the top
/// of the screen (the upper-left corner), like a window's coordinates.
struct Rect {
  /// The corner.
  float x = 0.0f;
  float y = 0.0f;
  /// The size.
  float width = 0.0f;
  float height = 0.0f;

  /// The corner with the smallest coordinates.
  Vec2 Min() const { return {x, y}; }
  /// The corner with the largest coordinates.
  Vec2 Max() const { return {x + width, y + height}; }
  /// The middle point.
  Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  /// True when point lies inside or on the border.
  bool Contains(const Vec2& point) const {
    return point.x >= x && point.y >= y && point.x <= x + width && point.y <= y + height;
  }
  /// The rectangle spanned by two corners.
  static Rect FromMinMax(const Vec2& min, const Vec2& max) {
    return {min.x, min.y, max.x - min.x, max.y - min.y};
  }
  /// Equal when every field is.
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace engine::ui
