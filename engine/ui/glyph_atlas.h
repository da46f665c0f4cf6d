#pragma once

#include "engine/ui/font.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::ui {

/// The glyphs of one face at one pixel size, packed into one coverage image (one byte a pixel,
/// top row first) in shelves. Glyphs are drawn on first use. The image grows (doubling, up to 4096
/// a side) when it is full; a glyph's pixel place never changes, so texture coordinates are taken
/// against the current size. The upper-left corner holds the ShapeMask shapes.
class GlyphAtlas {
 public:
  /// One glyph's place in the image and its metrics, in pixels.
  struct Glyph {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int bearingX = 0;
    int bearingY = 0;
    float advance = 0.0f;
  };

  /// Makes the atlas of font at pixelSize; the font must outlive it.
  GlyphAtlas(Font& font, int pixelSize);

  /// The glyph of a character, drawn into the image if new (a character the face lacks gets its
  /// missing-glyph box). A glyph that no longer fits keeps its advance and draws nothing.
  const Glyph& Get(char32_t codepoint);
  /// The character's outline of radius pixels (1..16), drawn into the image if new.
  const Glyph& GetOutline(char32_t codepoint, int radius);
  /// Kerning between two characters, in pixels.
  float Kerning(char32_t left, char32_t right) { return _font.Kerning(_pixelSize, left, right); }
  /// Line metrics, in pixels.
  const FontMetrics& Metrics() const { return _metrics; }
  /// The pixel size the glyphs are drawn at.
  int PixelSize() const { return _pixelSize; }
  /// Size of the image in texels.
  int Width() const { return _width; }
  int Height() const { return _height; }
  /// Coverage bytes, Width() x Height(), top row first.
  const std::vector<uint8_t>& Pixels() const { return _pixels; }
  /// Counts the changes of the image, so a texture knows when to upload again.
  uint64_t Revision() const { return _revision; }
  /// Number of glyphs and outlines drawn so far.
  size_t GlyphCount() const { return _glyphs.size(); }

 private:
  bool Place(int width, int height, int& x, int& y);
  bool Grow();

  Font& _font;
  int _pixelSize;
  FontMetrics _metrics;
  int _width = 256;
  int _height = 256;
  std::vector<uint8_t> _pixels;
  const Glyph& Add(uint64_t key, const GlyphBitmap& bitmap);

  // Keyed by the character, with the outline radius in the bits above it (0 for the letter).
  std::unordered_map<uint64_t, Glyph> _glyphs;
  // Shelves: rows of glyphs of up to a height; a new shelf opens below the last.
  struct Shelf {
    int y;
    int height;
    int used;
  };
  std::vector<Shelf> _shelves;
  uint64_t _revision = 1;
};

}  // namespace engine::ui
