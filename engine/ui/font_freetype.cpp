#include "engine/ui/font.h"

#include "engine/ui/glyph_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>

namespace engine::ui {
namespace {

std::string FreeTypeReason(FT_Error error) {
  const char* text = FT_Error_String(error);
  return text ? std::string(text) : "error " + std::to_string(error);
}

}  // namespace

Font::~Font() {
  _atlases.clear();
  if (_face) FT_Done_Face(_face);
}

Result<std::unique_ptr<Font>> Font::Open(FT_LibraryRec_* library, const std::string& path) {
  using R = Result<std::unique_ptr<Font>>;
  std::unique_ptr<Font> font(new Font());
  font->_path = path;
  font->_library = library;
  FT_Error error = FT_New_Face(library, path.c_str(), 0, &font->_face);
  if (error != 0) {
    font->_face = nullptr;
    return R::Failure("[ui] cannot open the font " + path + ": " + FreeTypeReason(error));
  }
  if ((font->_face->face_flags & FT_FACE_FLAG_SCALABLE) == 0) {
    return R::Failure("[ui] the font " + path + " is not a scalable outline font");
  }
  return R(std::move(font));
}

void Font::UseSize(int pixelSize) {
  if (_currentSize == pixelSize) return;
  FT_Set_Pixel_Sizes(_face, 0, static_cast<FT_UInt>(pixelSize));
  _currentSize = pixelSize;
}

GlyphAtlas& Font::AtlasFor(int pixelSize) {
  pixelSize = std::clamp(pixelSize, 1, 256);
  auto& slot = _atlases[pixelSize];
  if (!slot) slot = std::make_unique<GlyphAtlas>(*this, pixelSize);
  return *slot;
}

GlyphBitmap Font::Render(int pixelSize, char32_t codepoint) {
  GlyphBitmap glyph;
  UseSize(pixelSize);
  FT_UInt index = FT_Get_Char_Index(_face, codepoint);
  // Index 0 is the face's missing-glyph box, which is what a character it lacks should show.
  if (FT_Load_Glyph(_face, index, FT_LOAD_DEFAULT) != 0) return glyph;
  if (FT_Render_Glyph(_face->glyph, FT_RENDER_MODE_NORMAL) != 0) return glyph;
  const FT_GlyphSlot slot = _face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.height = static_cast<int>(bitmap.rows);
  glyph.bearingX = slot->bitmap_left;
  glyph.bearingY = slot->bitmap_top;
  glyph.advance = static_cast<float>(slot->advance.x) / 64.0f;
  glyph.pixels.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height));
  for (int row = 0; row < glyph.height; ++row) {
    const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    std::copy(source, source + glyph.width,
              glyph.pixels.begin() + static_cast<ptrdiff_t>(row) * glyph.width);
  }
  return glyph;
}

GlyphBitmap Font::RenderOutline(int pixelSize, char32_t codepoint, int radius) {
  GlyphBitmap result;
  UseSize(pixelSize);
  FT_UInt index = FT_Get_Char_Index(_face, codepoint);
  if (FT_Load_Glyph(_face, index, FT_LOAD_NO_BITMAP) != 0) return result;
  FT_Glyph glyph = nullptr;
  if (FT_Get_Glyph(_face->glyph, &glyph) != 0) return result;
  FT_Stroker stroker = nullptr;
  if (FT_Stroker_New(_library, &stroker) != 0) {
    FT_Done_Glyph(glyph);
    return result;
  }
  FT_Stroker_Set(stroker, static_cast<FT_Fixed>(radius) * 64, FT_STROKER_LINECAP_ROUND,
                 FT_STROKER_LINEJOIN_ROUND, 0);
  // The outside border of the stroke encloses the letter and the stroke around it.
  bool ok = FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1) == 0 &&
            FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0;
  FT_Stroker_Done(stroker);
  if (ok) {
    auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    result.width = static_cast<int>(bitmap.width);
    result.height = static_cast<int>(bitmap.rows);
    result.bearingX = bitmapGlyph->left;
    result.bearingY = bitmapGlyph->top;
    result.advance = static_cast<float>(_face->glyph->advance.x) / 64.0f;
    result.pixels.resize(static_cast<size_t>(result.width) * static_cast<size_t>(result.height));
    for (int row = 0; row < result.height; ++row) {
      const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
      std::copy(source, source + result.width,
                result.pixels.begin() + static_cast<ptrdiff_t>(row) * result.width);
    }
  }
  FT_Done_Glyph(glyph);
  return result;
}

FontMetrics Font::Metrics(int pixelSize) {
  UseSize(pixelSize);
  const FT_Size_Metrics& metrics = _face->size->metrics;
  FontMetrics result;
  result.ascender = static_cast<float>(metrics.ascender) / 64.0f;
  result.descender = static_cast<float>(metrics.descender) / 64.0f;
  result.lineHeight = static_cast<float>(metrics.height) / 64.0f;
  return result;
}

float Font::Kerning(int pixelSize, char32_t left, char32_t right) {
  if (!FT_HAS_KERNING(_face)) return 0.0f;
  UseSize(pixelSize);
  FT_Vector delta{0, 0};
  FT_Get_Kerning(_face, FT_Get_Char_Index(_face, left), FT_Get_Char_Index(_face, right),
                 FT_KERNING_DEFAULT, &delta);
  return static_cast<float>(delta.x) / 64.0f;
}

bool Font::HasGlyph(char32_t codepoint) const { return FT_Get_Char_Index(_face, codepoint) != 0; }

FontLibrary::~FontLibrary() {
  _fonts.clear();
  if (_library) FT_Done_FreeType(_library);
}

Result<std::unique_ptr<FontLibrary>> FontLibrary::Create() {
  using R = Result<std::unique_ptr<FontLibrary>>;
  std::unique_ptr<FontLibrary> library(new FontLibrary());
  FT_Error error = FT_Init_FreeType(&library->_library);
  if (error != 0) {
    library->_library = nullptr;
    return R::Failure("[ui] cannot start FreeType: " + FreeTypeReason(error));
  }
  return R(std::move(library));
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
