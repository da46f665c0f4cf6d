#pragma once

#include "engine/core/result.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace engine::ui {

class GlyphAtlas;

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

/// A font face read from a TrueType file, with one glyph atlas per pixel size, made when first
/// asked for. Owns its face; the library it came from must outlive it.
class Font {
 public:
  ~Font();
  /// Not copyable: it owns its face.
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  /// Opens the face in path; the message names the file and FreeType's reason.
  static Result<std::unique_ptr<Font>> Open(FT_LibraryRec_* library, const std::string& path);

  /// The atlas of this face at pixelSize (clamped to 1..256).
  GlyphAtlas& AtlasFor(int pixelSize);
  /// Rasterises one character at pixelSize; a character the face lacks gives its missing-glyph box.
  GlyphBitmap Render(int pixelSize, char32_t codepoint);
  /// Rasterises the character grown by a stroke of radius pixels all round (its outline, to draw
  /// under the letter itself). The metrics are those of the grown shape.
  GlyphBitmap RenderOutline(int pixelSize, char32_t codepoint, int radius);
  /// Line metrics at pixelSize.
  FontMetrics Metrics(int pixelSize);
  /// The kerning between two characters at pixelSize, in pixels (0 when the face has none).
  float Kerning(int pixelSize, char32_t left, char32_t right);
  /// True when the face has a glyph for the character.
  bool HasGlyph(char32_t codepoint) const;
  /// The file the face came from.
  const std::string& Path() const { return _path; }

 private:
  Font() = default;
  void UseSize(int pixelSize);

  FT_LibraryRec_* _library = nullptr;
  FT_FaceRec_* _face = nullptr;
  std::string _path;
  int _currentSize = 0;
  std::map<int, std::unique_ptr<GlyphAtlas>> _atlases;
};

/// The rasteriser and the faces opened through it, by name ("DejaVuSans", "DejaVuSans-Bold").
class FontLibrary {
 public:
  ~FontLibrary();
  /// Not copyable: it owns the rasteriser.
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  /// Starts the rasteriser.
  static Result<std::unique_ptr<FontLibrary>> Create();
  /// Opens the font file at path under name; a name already open is returned as it is.
  Result<Font*> Load(const std::string& name, const std::string& path);
  /// A face opened before, or nullptr.
  Font* Find(const std::string& name) const;

 private:
  FontLibrary() = default;
  FT_LibraryRec_* _library = nullptr;
  std::map<std::string, std::unique_ptr<Font>> _fonts;
};

}  // namespace engine::ui
