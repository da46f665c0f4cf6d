#include "engine/ui/glyph_atlas.h"

#include "engine/ui/shape_mask.h"

#include <algorithm>

namespace engine::ui {
namespace {

constexpr int kPadding = 1;
constexpr int kMaxSide = 4096;

}  // namespace

GlyphAtlas::GlyphAtlas(Font& font, int pixelSize)
    : _font(font), _pixelSize(pixelSize), _metrics(font.Metrics(pixelSize)) {
  // Start with room for about half the printable ASCII set at full cell size; glyphs are mostly
  // narrower than a cell, so most texts never grow it. Glyphs are drawn as texts first use them:
  // a start draws the few dozen its first screens show, not every size's whole set.
  while (_width < kMaxSide && (_width / (pixelSize + 2)) * (_width / (pixelSize + 2)) < 48) {
    _width *= 2;
  }
  _height = _width;
  _pixels.assign(static_cast<size_t>(_width) * static_cast<size_t>(_height), 0);
  // The shapes of plain and rounded rectangles come first, at the upper-left corner, so panels
  // can be drawn in the same call as the text.
  int x = 0;
  int y = 0;
  Place(ShapeMask::kWidth, ShapeMask::kHeight, x, y);
  ShapeMask::Write(_pixels.data(), _width);
}

bool GlyphAtlas::Grow() {
  if (_width >= kMaxSide && _height >= kMaxSide) return false;
  // Growing down keeps every row where it was; growing right needs the rows copied wider.
  if (_height <= _width) {
    _height *= 2;
    _pixels.resize(static_cast<size_t>(_width) * static_cast<size_t>(_height), 0);
  } else {
    int wider = _width * 2;
    std::vector<uint8_t> pixels(static_cast<size_t>(wider) * static_cast<size_t>(_height), 0);
    for (int row = 0; row < _height; ++row) {
      std::copy_n(_pixels.begin() + static_cast<ptrdiff_t>(row) * _width, _width,
                  pixels.begin() + static_cast<ptrdiff_t>(row) * wider);
    }
    _pixels = std::move(pixels);
    _width = wider;
  }
  ++_revision;
  return true;
}

bool GlyphAtlas::Place(int width, int height, int& x, int& y) {
  int w = width + kPadding;
  int h = height + kPadding;
  for (;;) {
    for (Shelf& shelf : _shelves) {
      if (h <= shelf.height && shelf.used + w <= _width) {
        x = shelf.used;
        y = shelf.y;
        shelf.used += w;
        return true;
      }
    }
    int top = _shelves.empty() ? 0 : _shelves.back().y + _shelves.back().height;
    if (top + h <= _height && w <= _width) {
      _shelves.push_back({top, h, w});
      x = 0;
      y = top;
      return true;
    }
    if (!Grow()) return false;
  }
}

const GlyphAtlas::Glyph& GlyphAtlas::Get(char32_t codepoint) {
  auto found = _glyphs.find(codepoint);
  if (found != _glyphs.end()) return found->second;
  return Add(codepoint, _font.Render(_pixelSize, codepoint));
}

const GlyphAtlas::Glyph& GlyphAtlas::GetOutline(char32_t codepoint, int radius) {
  radius = std::clamp(radius, 1, 16);
  uint64_t key = static_cast<uint64_t>(codepoint) | (static_cast<uint64_t>(radius) << 32);
  auto found = _glyphs.find(key);
  if (found != _glyphs.end()) return found->second;
  return Add(key, _font.RenderOutline(_pixelSize, codepoint, radius));
}

const GlyphAtlas::Glyph& GlyphAtlas::Add(uint64_t key, const GlyphBitmap& bitmap) {
  Glyph glyph;
  glyph.width = bitmap.width;
  glyph.height = bitmap.height;
  glyph.bearingX = bitmap.bearingX;
  glyph.bearingY = bitmap.bearingY;
  glyph.advance = bitmap.advance;
  if (bitmap.width > 0 && bitmap.height > 0) {
    if (Place(bitmap.width, bitmap.height, glyph.x, glyph.y)) {
      for (int row = 0; row < bitmap.height; ++row) {
        std::copy_n(bitmap.pixels.begin() + static_cast<ptrdiff_t>(row) * bitmap.width,
                    bitmap.width,
                    _pixels.begin() + static_cast<ptrdiff_t>(glyph.y + row) * _width + glyph.x);
      }
      ++_revision;
    } else {
      // The image is at its largest: keep the spacing, draw nothing.
      glyph.width = 0;
      glyph.height = 0;
    }
  }
  return _glyphs.emplace(key, glyph).first->second;
}

}  // namespace engine::ui
