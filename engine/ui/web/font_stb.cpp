// The browser's font rasteriser: stb_truetype (one header from Debian's stb) instead of FreeType,
// which has no web build here and would add a few hundred kilobytes to the download. The metrics
// follow FreeType's for scalable faces: sizes in pixels per em, ascender rounded up, descender
// down, whole-pixel advances.
#include "engine/ui/font_rasterizer.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace engine::ui {
namespace {

// The parsed info points into bytes instead of copying the file, so bytes must stay unchanged and
// alive for as long as info is used. Copying this struct would leave the copy's info pointing at
// the original's buffer.
struct StbFont {
  std::vector<unsigned char> bytes;
  stbtt_fontinfo info{};
};

// Factor from font units to pixels, with the em square mapped to pixelSize. In a face with 2048
// units per em, size 32 gives 1/64, so an advance of 1024 units becomes 16 pixels.
float Scale(const StbFont& face, int pixelSize) {
  return stbtt_ScaleForMappingEmToPixels(&face.info, static_cast<float>(pixelSize));
}

// Shared by Render and RenderOutline, and takes a glyph index, not a codepoint. A glyph without
// ink, such as a space, comes back with an empty bitmap but still carries its advance.
GlyphBitmap RenderGlyph(const StbFont& face, int pixelSize, int glyph) {
  GlyphBitmap result;
  const float scale = Scale(face, pixelSize);
  int advance = 0;
  int bearing = 0;
  stbtt_GetGlyphHMetrics(&face.info, glyph, &advance, &bearing);
  result.advance = std::round(static_cast<float>(advance) * scale);
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  // The box is in whole pixels relative to the pen position, with y growing downwards, so the part
  // above the baseline has negative y. A box from y0 = -12 to y1 = 3 gives height 15 and, with the
  // sign turned, bearingY 12.
  stbtt_GetGlyphBitmapBox(&face.info, glyph, scale, scale, &x0, &y0, &x1, &y1);
  result.width = std::max(0, x1 - x0);
  result.height = std::max(0, y1 - y0);
  result.bearingX = x0;
  result.bearingY = -y0;
  result.pixels.assign(static_cast<size_t>(result.width) * static_cast<size_t>(result.height), 0);
  if (result.width > 0 && result.height > 0) {
    // The stride equals the width, so rows lie without padding; RenderOutline relies on this when
    // it indexes the letter's pixels.
    stbtt_MakeGlyphBitmap(&face.info, result.pixels.data(), result.width, result.height,
                          result.width, scale, scale, glyph);
  }
  return result;
}

class StbFace : public FontFace {
 public:
  explicit StbFace(std::unique_ptr<StbFont> font) : _font(std::move(font)) {}

  GlyphBitmap Render(int pixelSize, char32_t codepoint) override;
  GlyphBitmap RenderOutline(int pixelSize, char32_t codepoint, int radius) override;
  FontMetrics Metrics(int pixelSize) override;
  float Kerning(int pixelSize, char32_t left, char32_t right) override;
  bool HasGlyph(char32_t codepoint) const override {
    return stbtt_FindGlyphIndex(&_font->info, static_cast<int>(codepoint)) != 0;
  }

 private:
  std::unique_ptr<StbFont> _font;
};

class StbRasterizer : public FontRasterizer {
 public:
  Result<std::unique_ptr<FontFace>> OpenFace(const std::string& path) override;
};

Result<std::unique_ptr<FontFace>> StbRasterizer::OpenFace(const std::string& path) {
  using R = Result<std::unique_ptr<FontFace>>;
  std::ifstream in(path, std::ios::binary);
  if (!in) return R::Failure("[ui] cannot open the font " + path + ": no such file");
  auto font = std::make_unique<StbFont>();
  // The whole file stays in memory, because glyph outlines are read from it on every later render.
  font->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const int offset = stbtt_GetFontOffsetForIndex(font->bytes.data(), 0);
  if (font->bytes.size() < 12 || offset < 0 ||
      stbtt_InitFont(&font->info, font->bytes.data(), offset) == 0) {
    return R::Failure("[ui] cannot open the font " + path + ": not a TrueType font");
  }
  return R(std::make_unique<StbFace>(std::move(font)));
}

GlyphBitmap StbFace::Render(int pixelSize, char32_t codepoint) {
  // Index 0 is the face's missing-glyph box, which is what a character it lacks should show.
  const int glyph = stbtt_FindGlyphIndex(&_font->info, static_cast<int>(codepoint));
  return RenderGlyph(*_font, pixelSize, glyph);
}

GlyphBitmap StbFace::RenderOutline(int pixelSize, char32_t codepoint, int radius) {
  const int glyph = stbtt_FindGlyphIndex(&_font->info, static_cast<int>(codepoint));
  GlyphBitmap letter = RenderGlyph(*_font, pixelSize, glyph);
  // A negative radius counts as 0, for which the brush is the single offset (0, 0) and the result
  // equals the plain letter.
  radius = std::max(0, radius);
  // The letter grown by a round brush of the radius: each pixel takes the strongest coverage
  // within that distance, which is what a round-joined stroke's outer border encloses.
  GlyphBitmap grown;
  // The bitmap gains radius pixels on each side and the bearings move out with it, so the outline
  // lines up under the letter when both are drawn at the same pen position. A 10 by 14 letter with
  // radius 2 becomes 14 by 18. The advance stays the letter's own, which keeps outlined and plain
  // text equally spaced.
  grown.width = letter.width + 2 * radius;
  grown.height = letter.height + 2 * radius;
  grown.bearingX = letter.bearingX - radius;
  grown.bearingY = letter.bearingY + radius;
  grown.advance = letter.advance;
  grown.pixels.assign(static_cast<size_t>(grown.width) * static_cast<size_t>(grown.height), 0);
  if (letter.width == 0 || letter.height == 0) return grown;
  std::vector<std::pair<int, int>> brush;
  // The extra half pixel rounds the brush off less harshly. For radius 2 the reach is 2.5: offset
  // (1, 2) at 2.24 is in, the corner (2, 2) at 2.83 is out, leaving 21 of the 25 offsets.
  const float reach = static_cast<float>(radius) + 0.5f;
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      if (std::sqrt(static_cast<float>(dx * dx + dy * dy)) <= reach) brush.emplace_back(dx, dy);
    }
  }
  for (int y = 0; y < letter.height; ++y) {
    for (int x = 0; x < letter.width; ++x) {
      const uint8_t coverage = letter.pixels[static_cast<size_t>(y) * letter.width + x];
      if (coverage == 0) continue;
      for (const auto& [dx, dy] : brush) {
        // Adding radius keeps both indices in range: y + radius + dy runs from 0 to grown.height -
        // 1, and x likewise.
        uint8_t& out = grown.pixels[static_cast<size_t>(y + radius + dy) * grown.width +
                                    static_cast<size_t>(x + radius + dx)];
        // Taking the maximum makes the result independent of the order of the offsets and cannot
        // overflow the byte, as a sum could.
        out = std::max(out, coverage);
      }
    }
  }
  return grown;
}

FontMetrics StbFace::Metrics(int pixelSize) {
  int ascent = 0;
  int descent = 0;
  int lineGap = 0;
  stbtt_GetFontVMetrics(&_font->info, &ascent, &descent, &lineGap);
  const float scale = Scale(*_font, pixelSize);
  FontMetrics result;
  // The descent is negative below the baseline, so ceil and floor both round away from it. With
  // scale 1/64, an ascent of 1900 gives 30 and a descent of -500 gives -8.
  result.ascender = std::ceil(static_cast<float>(ascent) * scale);
  result.descender = std::floor(static_cast<float>(descent) * scale);
  // Rounded from the unrounded sum, so it can differ from ascender minus descender.
  result.lineHeight = std::round(static_cast<float>(ascent - descent + lineGap) * scale);
  return result;
}

float StbFace::Kerning(int pixelSize, char32_t left, char32_t right) {
  const int kern =
      stbtt_GetCodepointKernAdvance(&_font->info, static_cast<int>(left), static_cast<int>(right));
  // Whole pixels, to match the advances; at scale 1/64 a pair value of -100 becomes -2, while -20
  // vanishes.
  return std::round(static_cast<float>(kern) * Scale(*_font, pixelSize));
}

}  // namespace

Result<std::unique_ptr<FontRasterizer>> FontRasterizer::Create() {
  return Result<std::unique_ptr<FontRasterizer>>(std::make_unique<StbRasterizer>());
}

}  // namespace engine::ui
