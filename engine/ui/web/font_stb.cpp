// The browser's font rasteriser: stb_truetype (one header from Debian's stb) instead of FreeType,
// which has no web build here and would add a few hundred kilobytes to the download. The metrics
// follow FreeType's for scalable faces: sizes in pixels per em, ascender rounded up, descender
// down, whole-pixel advances.
#include "engine/ui/font.h"
#include "engine/ui/glyph_atlas.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

// The opaque types that font.h names: here they hold stb_truetype's state.
struct FT_LibraryRec_ {
  int faces = 0;
};

struct FT_FaceRec_ {
  std::vector<unsigned char> bytes;
  stbtt_fontinfo info{};
};

namespace engine::ui {
namespace {

float Scale(const FT_FaceRec_& face, int pixelSize) {
  return stbtt_ScaleForMappingEmToPixels(&face.info, static_cast<float>(pixelSize));
}

GlyphBitmap RenderGlyph(const FT_FaceRec_& face, int pixelSize, int glyph) {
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
  stbtt_GetGlyphBitmapBox(&face.info, glyph, scale, scale, &x0, &y0, &x1, &y1);
  result.width = std::max(0, x1 - x0);
  result.height = std::max(0, y1 - y0);
  result.bearingX = x0;
  result.bearingY = -y0;
  result.pixels.assign(static_cast<size_t>(result.width) * static_cast<size_t>(result.height), 0);
  if (result.width > 0 && result.height > 0) {
    stbtt_MakeGlyphBitmap(&face.info, result.pixels.data(), result.width, result.height,
                          result.width, scale, scale, glyph);
  }
  return result;
}

}  // namespace

Font::~Font() {
  _atlases.clear();
  delete _face;
}

Result<std::unique_ptr<Font>> Font::Open(FT_LibraryRec_* library, const std::string& path) {
  using R = Result<std::unique_ptr<Font>>;
  std::unique_ptr<Font> font(new Font());
  font->_path = path;
  font->_library = library;
  std::ifstream in(path, std::ios::binary);
  if (!in) return R::Failure("[ui] cannot open the font " + path + ": no such file");
  auto face = std::make_unique<FT_FaceRec_>();
  face->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const int offset = stbtt_GetFontOffsetForIndex(face->bytes.data(), 0);
  if (face->bytes.size() < 12 || offset < 0 ||
      stbtt_InitFont(&face->info, face->bytes.data(), offset) == 0) {
    return R::Failure("[ui] cannot open the font " + path + ": not a TrueType font");
  }
  font->_face = face.release();
  if (library != nullptr) ++library->faces;
  return R(std::move(font));
}

void Font::UseSize(int pixelSize) { _currentSize = pixelSize; }

GlyphAtlas& Font::AtlasFor(int pixelSize) {
  pixelSize = std::clamp(pixelSize, 1, 256);
  auto& slot = _atlases[pixelSize];
  if (!slot) slot = std::make_unique<GlyphAtlas>(*this, pixelSize);
  return *slot;
}

GlyphBitmap Font::Render(int pixelSize, char32_t codepoint) {
  UseSize(pixelSize);
  // Index 0 is the face's missing-glyph box, which is what a character it lacks should show.
  const int glyph = stbtt_FindGlyphIndex(&_face->info, static_cast<int>(codepoint));
  return RenderGlyph(*_face, pixelSize, glyph);
}

GlyphBitmap Font::RenderOutline(int pixelSize, char32_t codepoint, int radius) {
  UseSize(pixelSize);
  const int glyph = stbtt_FindGlyphIndex(&_face->info, static_cast<int>(codepoint));
  GlyphBitmap letter = RenderGlyph(*_face, pixelSize, glyph);
  radius = std::max(0, radius);
  // The letter grown by a round brush of the radius: each pixel takes the strongest coverage
  // within that distance, which is what a round-joined stroke's outer border encloses.
  GlyphBitmap grown;
  grown.width = letter.width + 2 * radius;
  grown.height = letter.height + 2 * radius;
  grown.bearingX = letter.bearingX - radius;
  grown.bearingY = letter.bearingY + radius;
  grown.advance = letter.advance;
  grown.pixels.assign(static_cast<size_t>(grown.width) * static_cast<size_t>(grown.height), 0);
  if (letter.width == 0 || letter.height == 0) return grown;
  std::vector<std::pair<int, int>> brush;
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
        uint8_t& out = grown.pixels[static_cast<size_t>(y + radius + dy) * grown.width +
                                    static_cast<size_t>(x + radius + dx)];
        out = std::max(out, coverage);
      }
    }
  }
  return grown;
}

FontMetrics Font::Metrics(int pixelSize) {
  UseSize(pixelSize);
  int ascent = 0;
  int descent = 0;
  int lineGap = 0;
  stbtt_GetFontVMetrics(&_face->info, &ascent, &descent, &lineGap);
  const float scale = Scale(*_face, pixelSize);
  FontMetrics result;
  result.ascender = std::ceil(static_cast<float>(ascent) * scale);
  result.descender = std::floor(static_cast<float>(descent) * scale);
  result.lineHeight = std::round(static_cast<float>(ascent - descent + lineGap) * scale);
  return result;
}

float Font::Kerning(int pixelSize, char32_t left, char32_t right) {
  UseSize(pixelSize);
  const int kern =
      stbtt_GetCodepointKernAdvance(&_face->info, static_cast<int>(left), static_cast<int>(right));
  return std::round(static_cast<float>(kern) * Scale(*_face, pixelSize));
}

bool Font::HasGlyph(char32_t codepoint) const {
  return stbtt_FindGlyphIndex(&_face->info, static_cast<int>(codepoint)) != 0;
}

FontLibrary::~FontLibrary() {
  _fonts.clear();
  delete _library;
}

Result<std::unique_ptr<FontLibrary>> FontLibrary::Create() {
  std::unique_ptr<FontLibrary> library(new FontLibrary());
  library->_library = new FT_LibraryRec_();
  return Result<std::unique_ptr<FontLibrary>>(std::move(library));
}

Result<Font*> FontLibrary::Load(const std::string& name, const std::string& path) {
  if (Font* known = Find(name)) return known;
  auto opened = Font::Open(_library, path);
  if (!opened) return Result<Font*>::Failure(opened.Error());
  Font* font = opened.Value().get();
  _fonts[name] = std::move(opened.Value());
  return font;
}

Font* FontLibrary::Find(const std::string& name) const {
  auto it = _fonts.find(name);
  return it == _fonts.end() ? nullptr : it->second.get();
}

}  // namespace engine::ui
