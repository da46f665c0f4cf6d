#pragma once

#include <cstdint>
#include <vector>

namespace engine::ui {

/// One glyph drawn by the rasteriser: coverage bytes, top row first, and its metrics in pixels.
struct GlyphBitmap {
  /// Size of the bitmap in pixels.
  int width = 0;
  int height = 0;
  /// From the pen to the left edge of the bitmap.
  int bearingX = 0;
  /// From the baseline up to the top row of the bitmap.
  int bearingY = 0;
  /// How far the pen moves after the glyph.
  float advance = 0.0f;
  /// Coverage bytes, width x height.
  std::vector<uint8_t> pixels;
};

/// Line metrics of a face at one pixel size, in pixels.
struct FontMetrics {
  /// Baseline to the top of the tallest glyphs.
  float ascender = 0.0f;
  /// Baseline to the bottom of the deepest glyphs (negative: below the baseline).
  float descender = 0.0f;
  /// Baseline to baseline.
  float lineHeight = 0.0f;
};

/// One font face as the platform's rasteriser holds it (FreeType on the desktop, stb_truetype in
/// the browser); made by a FontRasterizer, which must outlive it. Sizes are pixels per em.
class FontFace {
 public:
  virtual ~FontFace() = default;

  /// Rasterises one character; a character the face lacks gives its missing-glyph box.
  virtual GlyphBitmap Render(int pixelSize, char32_t codepoint) = 0;
  /// Rasterises the character grown by a round stroke of radius pixels all round; the metrics
  /// are those of the grown shape.
  virtual GlyphBitmap RenderOutline(int pixelSize, char32_t codepoint, int radius) = 0;
  /// Line metrics at pixelSize.
  virtual FontMetrics Metrics(int pixelSize) = 0;
  /// The kerning between two characters, in pixels (0 when the face has none).
  virtual float Kerning(int pixelSize, char32_t left, char32_t right) = 0;
  /// True when the face has a glyph for the character.
  virtual bool HasGlyph(char32_t codepoint) const = 0;
};

}  // namespace engine::ui
