#pragma once

#include "engine/math/math.h"

#include <cstdint>

namespace engine::ui {

/// The coverage shapes every one-channel texture of the interface keeps in its upper-left corner
/// (the glyph atlases and the renderer's own shape texture): a quarter disc for rounded corners
/// and a fully covered block for plain fills. Plain and rounded rectangles are drawn from these
/// by texture coordinates alone, so they share a draw call with text and the shader does one
/// texture read a pixel and nothing else. Coordinates are in texels, y down from the top row.
struct ShapeMask {
  /// Radius of the quarter disc in texels; its centre is at (kRadius, kRadius).
  static constexpr int kRadius = 64;
  /// Width and height of the area the shapes take (reserve it before anything else).
  static constexpr int kWidth = 69;
  static constexpr int kHeight = 66;

  /// The texel point that reads full coverage with linear filtering.
  static Vec2 SolidPoint() { return {67.0f, 1.0f}; }
  /// The outer corner of the quarter disc (no coverage) and its centre (full coverage).
  static Vec2 DiscOuter() { return {0.0f, 0.0f}; }
  /// The quarter disc's centre, where coverage is full.
  static Vec2 DiscInner() { return {static_cast<float>(kRadius), static_cast<float>(kRadius)}; }

  /// Writes the shapes into the upper-left corner of a one-byte-a-texel image of stride texels a
  /// row (at least kWidth wide and kHeight high).
  static void Write(uint8_t* pixels, int stride);
};

}  // namespace engine::ui
