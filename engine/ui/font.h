#pragma once

#include "engine/base/result.h"
#include "engine/ui/font_face.h"
#include "engine/ui/font_rasterizer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine::ui {

class GlyphAtlas;

/// A font face read from a TrueType file, with one glyph atlas per pixel size, made when first
/// asked for. Owns its face; the rasteriser it came from must outlive it.
class Font {
 public:
  ~Font();
  /// Not copyable: it owns its face.
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  /// Opens the face in path; the message names the file and the rasteriser's reason.
  static Result<std::unique_ptr<Font>> Open(FontRasterizer& rasterizer, const std::string& path);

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
  bool HasGlyph(char32_t codepoint) const { return _face->HasGlyph(codepoint); }
  /// The file the face came from.
  const std::string& Path() const { return _path; }

 private:
  Font() = default;

  std::unique_ptr<FontFace> _face;
  std::string _path;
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
  std::unique_ptr<FontRasterizer> _rasterizer;
  std::map<std::string, std::unique_ptr<Font>> _fonts;
};

}  // namespace engine::ui
