#pragma once

#include "engine/core/component.h"
#include "engine/data/field_codec.h"
#include "engine/math/math.h"
#include "engine/ui/rect.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace engine::ui {

/// How a canvas scales its reference resolution to the screen.
enum class ScreenMatchMode : uint8_t {
  /// Follows the width, the height or a blend of both (matchWidthOrHeight).
  MatchWidthOrHeight,
  /// The whole reference resolution stays on screen: the smaller of the two scales, so the
  /// canvas grows past the reference along the other side. Fits tall phones, tablets and
  /// landscape windows alike.
  Expand,
  /// The canvas never grows past the reference: the larger of the two scales.
  Shrink,
};

/// The root of an interface: lays its children out in a space of reference units
/// (1080 x 1920 by default) that is scaled to fit the screen, the way a "scale with screen size"
/// canvas does. The canvas covers the screen less the safe-area insets (unless told not to).
/// Its object's transform is placed by the canvas: at the centre of the covered area, in pixels,
/// scaled by the scale factor, so world positions below a canvas are screen pixels (origin lower
/// left, y up, like the pointer). A canvas belongs on a root object.
class Canvas : public Component {
 public:
  /// Binds the fields scene files may set.
  static void DeclareFields(data::FieldBuilder<Canvas>& f);

  /// The scale factor for a screen: screen and reference sizes blended on a log scale,
  /// match 0 follows the width, 1 the height. Degenerate sizes give 1.
  static float ComputeScaleFactor(const Vec2& screen, const Vec2& reference, float match);
  /// The scale factor for a screen in a match mode (match only counts for MatchWidthOrHeight).
  static float ComputeScaleFactor(const Vec2& screen, const Vec2& reference, ScreenMatchMode mode,
                                  float match);

  /// Reference units to pixels for the current screen.
  float ScaleFactor() const;
  /// The covered area in pixels, origin lower left.
  Rect PixelRect() const;
  /// The size of the canvas in reference units (what children stretch over).
  Vec2 Size() const;
  /// Puts the transform where the canvas says (only writes when something changed).
  void ApplyToTransform() const;

  /// The reference resolution, in reference units.
  const Vec2& ReferenceResolution() const { return _referenceResolution; }
  /// Sets the reference resolution.
  void SetReferenceResolution(const Vec2& size) { _referenceResolution = size; }
  /// 0 follows the screen width, 1 the height, between blends.
  float MatchWidthOrHeight() const { return _matchWidthOrHeight; }
  /// Sets the blend, limited to 0..1.
  void SetMatchWidthOrHeight(float match) { _matchWidthOrHeight = math::Clamp01(match); }
  /// How the reference resolution is scaled to the screen.
  ScreenMatchMode MatchMode() const { return _screenMatchMode; }
  /// Sets how the reference resolution is scaled to the screen.
  void SetMatchMode(ScreenMatchMode mode) { _screenMatchMode = mode; }
  /// Whether the safe-area insets shrink the covered area.
  bool ApplySafeArea() const { return _applySafeArea; }
  /// Turns the safe-area insets on or off.
  void SetApplySafeArea(bool apply) { _applySafeArea = apply; }
  /// Canvases draw in rising sort order; a later canvas is on top and gets the pointer first.
  int SortOrder() const { return _sortOrder; }
  /// Sets the sort order.
  void SetSortOrder(int order) { _sortOrder = order; }

  /// Every canvas that runs now, in the order they started running.
  static std::vector<Canvas*> Running();

  /// Places the transform and adds this canvas to the running list.
  void OnEnable() override;
  /// Takes this canvas off the running list.
  void OnDisable() override;

 private:
  Vec2 _referenceResolution{1080.0f, 1920.0f};
  ScreenMatchMode _screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  float _matchWidthOrHeight = 0.0f;
  bool _applySafeArea = true;
  int _sortOrder = 0;
};

}  // namespace engine::ui

namespace engine::data {

/// File names of the screen match modes.
template <>
struct EnumNames<engine::ui::ScreenMatchMode> {
  static constexpr bool defined = true;
  static const std::array<std::string_view, 3>& Names() {
    static const std::array<std::string_view, 3> names = {"MatchWidthOrHeight", "Expand", "Shrink"};
    return names;
  }
};

}  // namespace engine::data
