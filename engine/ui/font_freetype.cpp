// The desktop's font rasteriser: FreeType, with its stroker for outlined letters.
#include "engine/ui/font_rasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>

namespace engine::ui {
namespace {

// FreeType gives a null text when it is built without its error strings, so the number is the
// fallback.
std::string FreeTypeReason(FT_Error error) {
  const char* text = FT_Error_String(error);
  return text ? std::string(text) : "error " + std::to_string(error);
}

// The size and coverage bytes of a rendered FreeType bitmap, row by row (its rows may be padded).
void CopyCoverage(const FT_Bitmap& bitmap, GlyphBitmap& glyph) {
  glyph.width = static_cast<int>(bitmap.width);
  glyph.height = static_cast<int>(bitmap.rows);
  // A blank glyph such as a space has no rows or columns; the buffer stays empty and the loop does
  // not run.
  glyph.pixels.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height));
  for (int row = 0; row < glyph.height; ++row) {
    // Source rows step by pitch, copied rows by width. With width 5 and pitch 8, row 2 is read
    // from offset 16 and written at offset 10.
    const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    std::copy(source, source + glyph.width,
              glyph.pixels.begin() + static_cast<ptrdiff_t>(row) * glyph.width);
  }
}

// Wraps one FreeType face, which has a single current size and a single glyph slot. Each drawing
// call therefore sets the size first and copies its result out before the next load overwrites the
// slot.
class FreeTypeFace : public FontFace {
 public:
  FreeTypeFace(FT_Library library, FT_Face face) : _library(library), _face(face) {}
  // Must run before the library is shut down, since FT_Done_FreeType also destroys the faces still
  // open.
  ~FreeTypeFace() override { FT_Done_Face(_face); }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  GlyphBitmap Render(int pixelSize, char32_t codepoint) override;
  GlyphBitmap RenderOutline(int pixelSize, char32_t codepoint, int radius) override;
  FontMetrics Metrics(int pixelSize) override;
  float Kerning(int pixelSize, char32_t left, char32_t right) override;
  bool HasGlyph(char32_t codepoint) const override {
    // Index 0 stands for the missing glyph, so any other index means the face has the character.
    return FT_Get_Char_Index(_face, codepoint) != 0;
  }

 private:
  void UseSize(int pixelSize);

  // Borrowed from the rasteriser; needed here to create strokers.
  FT_Library _library = nullptr;
  FT_Face _face = nullptr;
  // The size last given to FreeType, with 0 until the first one is set.
  int _currentSize = 0;
};

// Owns the FreeType library handle, which the faces it opens share without owning.
class FreeTypeRasterizer : public FontRasterizer {
 public:
  explicit FreeTypeRasterizer(FT_Library library) : _library(library) {}
  ~FreeTypeRasterizer() override { FT_Done_FreeType(_library); }
  FreeTypeRasterizer(const FreeTypeRasterizer&) = delete;
  FreeTypeRasterizer& operator=(const FreeTypeRasterizer&) = delete;

  Result<std::unique_ptr<FontFace>> OpenFace(const std::string& path) override;

 private:
  FT_Library _library = nullptr;
};

Result<std::unique_ptr<FontFace>> FreeTypeRasterizer::OpenFace(const std::string& path) {
  using R = Result<std::unique_ptr<FontFace>>;
  FT_Face face = nullptr;
  // Index 0 picks the first face when a file holds several.
  FT_Error error = FT_New_Face(_library, path.c_str(), 0, &face);
  if (error != 0) {
    return R::Failure("[ui] cannot open the font " + path + ": " + FreeTypeReason(error));
  }
  // Owned before the check below, so that the failure return closes the face too.
  std::unique_ptr<FontFace> owned = std::make_unique<FreeTypeFace>(_library, face);
  // Faces made only of bitmaps come in fixed sizes and have no outline to stroke.
  if ((face->face_flags & FT_FACE_FLAG_SCALABLE) == 0) {
    return R::Failure("[ui] the font " + path + " is not a scalable outline font");
  }
  return R(std::move(owned));
}

void FreeTypeFace::UseSize(int pixelSize) {
  // Runs of characters usually share a size, so the repeated call is saved.
  if (_currentSize == pixelSize) return;
  // A width of 0 tells FreeType to use the height for both.
  FT_Set_Pixel_Sizes(_face, 0, static_cast<FT_UInt>(pixelSize));
  _currentSize = pixelSize;
}

GlyphBitmap FreeTypeFace::Render(int pixelSize, char32_t codepoint) {
  GlyphBitmap glyph;
  UseSize(pixelSize);
  FT_UInt index = FT_Get_Char_Index(_face, codepoint);
  // Index 0 is the face's missing-glyph box, which is what a character it lacks should show.
  if (FT_Load_Glyph(_face, index, FT_LOAD_DEFAULT) != 0) return glyph;
  // If loading or rendering fails, the caller gets an empty glyph with no advance rather than an
  // error.
  if (FT_Render_Glyph(_face->glyph, FT_RENDER_MODE_NORMAL) != 0) return glyph;
  const FT_GlyphSlot slot = _face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  CopyCoverage(bitmap, glyph);
  glyph.bearingX = slot->bitmap_left;
  glyph.bearingY = slot->bitmap_top;
  // FreeType counts advances in 1/64 pixel: 832 becomes 13.
  glyph.advance = static_cast<float>(slot->advance.x) / 64.0f;
  return glyph;
}

GlyphBitmap FreeTypeFace::RenderOutline(int pixelSize, char32_t codepoint, int radius) {
  GlyphBitmap result;
  UseSize(pixelSize);
  FT_UInt index = FT_Get_Char_Index(_face, codepoint);
  // Embedded bitmaps are refused because the stroker works on outlines only.
  if (FT_Load_Glyph(_face, index, FT_LOAD_NO_BITMAP) != 0) return result;
  FT_Glyph glyph = nullptr;
  // Takes a copy out of the slot, which this method must release on every path from here on.
  if (FT_Get_Glyph(_face->glyph, &glyph) != 0) return result;
  FT_Stroker stroker = nullptr;
  if (FT_Stroker_New(_library, &stroker) != 0) {
    FT_Done_Glyph(glyph);
    return result;
  }
  // The radius is in 1/64 pixel as well, so 2 pixels become 128.
  FT_Stroker_Set(stroker, static_cast<FT_Fixed>(radius) * 64, FT_STROKER_LINECAP_ROUND,
                 FT_STROKER_LINEJOIN_ROUND, 0);
  // The outside border of the stroke encloses the letter and the stroke around it.
  bool ok = FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1) == 0 &&
            FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0;
  FT_Stroker_Done(stroker);
  if (ok) {
    auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    CopyCoverage(bitmap, result);
    result.bearingX = bitmapGlyph->left;
    result.bearingY = bitmapGlyph->top;
    // Read from the slot, which still holds the plain letter, so the stroke does not widen the
    // step. The bearings above are those of the grown shape.
    result.advance = static_cast<float>(_face->glyph->advance.x) / 64.0f;
  }
  // Both conversions replace the glyph and free the one they were given. On failure the handle
  // keeps the last good one, so this single call fits either outcome.
  FT_Done_Glyph(glyph);
  return result;
}

FontMetrics FreeTypeFace::Metrics(int pixelSize) {
  UseSize(pixelSize);
  // These belong to the current size, so they must be read after UseSize; they too are in 1/64
  // pixel.
  const FT_Size_Metrics& metrics = _face->size->metrics;
  FontMetrics result;
  result.ascender = static_cast<float>(metrics.ascender) / 64.0f;
  result.descender = static_cast<float>(metrics.descender) / 64.0f;
  result.lineHeight = static_cast<float>(metrics.height) / 64.0f;
  return result;
}

float FreeTypeFace::Kerning(int pixelSize, char32_t left, char32_t right) {
  if (!FT_HAS_KERNING(_face)) return 0.0f;
  UseSize(pixelSize);
  // Starts at zero, so a failed lookup means no kerning.
  FT_Vector delta{0, 0};
  FT_Get_Kerning(_face, FT_Get_Char_Index(_face, left), FT_Get_Char_Index(_face, right),
                 FT_KERNING_DEFAULT, &delta);
  // The default mode fits kerning to whole pixels at usual sizes: -128 gives -2, which pulls the
  // pair together.
  return static_cast<float>(delta.x) / 64.0f;
}

}  // namespace

Result<std::unique_ptr<FontRasterizer>> FontRasterizer::Create() {
  using R = Result<std::unique_ptr<FontRasterizer>>;
  FT_Library library = nullptr;
  FT_Error error = FT_Init_FreeType(&library);
  if (error != 0) return R::Failure("[ui] cannot start FreeType: " + FreeTypeReason(error));
  // From here the rasteriser owns the library and shuts it down in its destructor.
  return R(std::make_unique<FreeTypeRasterizer>(library));
}

}  // namespace engine::ui
