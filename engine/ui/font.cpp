/*
 * Opens fonts by name and hands out their glyphs, metrics and per-size atlases. The library owns
 * the rasteriser and its fonts, and a font owns its face and atlases. Both destructors release
 * these in dependency order, users before what they use. Glyph and metric calls pass straight to
 * the face.
 */
#include "engine/ui/font.h"

#include "engine/ui/glyph_atlas.h"

#include <algorithm>

namespace engine::ui {

Font::~Font() {
  // The atlases hold a reference to this font; they go before its face.
  _atlases.clear();
  _face.reset();
}

Result<std::unique_ptr<Font>> Font::Open(FontRasterizer& rasterizer, const std::string& path) {
  using R = Result<std::unique_ptr<Font>>;
  auto face = rasterizer.OpenFace(path);
  if (!face) return R::Failure(face.Error());
  std::unique_ptr<Font> font(new Font());
  font->_path = path;
  font->_face = std::move(face.Value());
  return R(std::move(font));
}

GlyphAtlas& Font::AtlasFor(int pixelSize) {
  // Sizes out of range share the atlas at the limit: 0 gets the one for 1, and 300 the one for
  // 256. Render and the other calls below do not clamp.
  pixelSize = std::clamp(pixelSize, 1, 256);
  auto& slot = _atlases[pixelSize];
  // The atlas keeps a reference to this font, so the font must stay at one address; Open creates
  // it on the heap.
  if (!slot) slot = std::make_unique<GlyphAtlas>(*this, pixelSize);
  return *slot;
}

GlyphBitmap Font::Render(int pixelSize, char32_t codepoint) {
  return _face->Render(pixelSize, codepoint);
}

GlyphBitmap Font::RenderOutline(int pixelSize, char32_t codepoint, int radius) {
  return _face->RenderOutline(pixelSize, codepoint, radius);
}

FontMetrics Font::Metrics(int pixelSize) { return _face->Metrics(pixelSize); }

float Font::Kerning(int pixelSize, char32_t left, char32_t right) {
  return _face->Kerning(pixelSize, left, right);
}

FontLibrary::~FontLibrary() {
  // Faces go before the rasteriser that made them.
  _fonts.clear();
  _rasterizer.reset();
}

Result<std::unique_ptr<FontLibrary>> FontLibrary::Create() {
  using R = Result<std::unique_ptr<FontLibrary>>;
  auto rasterizer = FontRasterizer::Create();
  if (!rasterizer) return R::Failure(rasterizer.Error());
  std::unique_ptr<FontLibrary> library(new FontLibrary());
  library->_rasterizer = std::move(rasterizer.Value());
  return R(std::move(library));
}

Result<Font*> FontLibrary::Load(const std::string& name, const std::string& path) {
  // The name alone decides: a second path under a known name is ignored.
  if (Font* known = Find(name)) return known;
  auto opened = Font::Open(*_rasterizer, path);
  if (!opened) return Result<Font*>::Failure(opened.Error());
  // Taken before the move empties the owner; the font itself stays where it is, so the pointer
  // lasts as long as the library.
  Font* font = opened.Value().get();
  _fonts[name] = std::move(opened.Value());
  return font;
}

Font* FontLibrary::Find(const std::string& name) const {
  auto it = _fonts.find(name);
  return it == _fonts.end() ? nullptr : it->second.get();
}

}  // namespace engine::ui
