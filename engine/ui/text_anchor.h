#pragma once

#include "engine/data/value_fields_fwd.h"
#include "engine/math/math.h"

#include <array>
#include <string_view>

namespace engine::ui {

/// Where text sits inside its rectangle: three rows (upper, middle, lower) of three columns.
enum class TextAnchor : uint8_t {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

/// Horizontal place of an anchor: 0 left, 0.5 centre, 1 right.
inline float HorizontalFraction(TextAnchor anchor) {
  return static_cast<float>(static_cast<int>(anchor) % 3) * 0.5f;
}
/// Vertical place of an anchor, y up: 1 upper, 0.5 middle, 0 lower.
inline float VerticalFraction(TextAnchor anchor) {
  return 1.0f - static_cast<float>(static_cast<int>(anchor) / 3) * 0.5f;
}

}  // namespace engine::ui

namespace engine::data {

/// File names of the text anchors.
template <>
struct EnumNames<engine::ui::TextAnchor> {
  static constexpr bool defined = true;
  static const std::array<std::string_view, 9>& Names() {
    static const std::array<std::string_view, 9> names = {
        "UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
        "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight"};
    return names;
  }
};

}  // namespace engine::data
