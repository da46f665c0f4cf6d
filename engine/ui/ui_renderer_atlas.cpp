/*
 * Packs the sources a mesh reads into one texture, in rows filled from left to right. Prepare
 * lists the distinct sources, finds places with Fit, starts over if one does not fit, and uploads
 * those whose revision differs from the one last copied. Places persist between frames, so unless
 * a repack happens an unchanged source is not uploaded again. Offset then answers from those
 * places and makes no GL calls.
 */
#include "engine/ui/ui_renderer_atlas.h"

#include "engine/ui/glyph_atlas.h"
#include "engine/ui/image_library.h"

#include <algorithm>

namespace engine::ui {
namespace {

// Texels of border around each source: enough for a bilinear read half a texel past its edge.
constexpr int kBorder = 2;
// The key of the renderer's own shape texture.
const char kShapesKey = 0;

}  // namespace

UIRendererAtlas::UIRendererAtlas(int side) : _side(side) {}

UIRendererAtlas::~UIRendererAtlas() {
  if (_texture != 0) glDeleteTextures(1, &_texture);
}

UIRendererAtlas::Source UIRendererAtlas::Describe(const UITextureRef& texture,
                                                  const uint8_t* shapes, int shapesSide) {
  switch (texture.kind) {
    case UITextureKind::Atlas: {
      const auto* atlas = static_cast<const GlyphAtlas*>(texture.source);
      return {atlas, atlas->Width(), atlas->Height(), atlas->Revision(), atlas->Pixels().data(),
              true};
    }
    case UITextureKind::Image: {
      const auto* image = static_cast<const ImageData*>(texture.source);
      return {image, image->width, image->height, 0, image->pixels.data(), false};
    }
    case UITextureKind::Shapes:
      break;
  }
  // Shapes have no object to point at, so the address of kShapesKey is the key, as in Offset.
  // Revision 0 stays fixed: one upload a place is enough.
  return {&kShapesKey, shapesSide, shapesSide, 0, shapes, true};
}

// Takes the next free spot in the row, border included, and opens a new row when the width runs
// out. With side 2048, a 128 x 128 source first takes 132 x 132 and its texels start at (2, 2);
// the next one starts at x = 132 + 2 = 134.
bool UIRendererAtlas::Fit(Place& place, int width, int height) {
  const int w = width + 2 * kBorder;
  const int h = height + 2 * kBorder;
  if (w > _side || h > _side) return false;
  if (_cursorX + w > _side) {
    _cursorX = 0;
    _cursorY += _rowHeight;
    _rowHeight = 0;
  }
  if (_cursorY + h > _side) return false;
  place.x = _cursorX + kBorder;
  place.y = _cursorY + kBorder;
  place.width = width;
  place.height = height;
  // Nothing has been copied here yet; this value differs from the 0 of pictures and shapes, so
  // Prepare uploads them.
  place.revision = UINT64_MAX;
  place.placed = true;
  _cursorX += w;
  _rowHeight = std::max(_rowHeight, h);
  return true;
}

void UIRendererAtlas::Prepare(const UIMesh& mesh, const uint8_t* shapes, int shapesSide) {
  if (_texture == 0) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    _side = std::min(_side, static_cast<int>(most));
    glGenTextures(1, &_texture);
    glBindTexture(GL_TEXTURE_2D, _texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, _side, _side, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  _wanted.clear();
  for (const UIBatch& batch : mesh.Batches()) {
    Source source = Describe(batch.texture, shapes, shapesSide);
    // Upload clamps to the last texel, which an empty source lacks.
    if (source.width <= 0 || source.height <= 0 || source.pixels == nullptr) continue;
    bool seen = false;
    for (const Source& s : _wanted) seen |= s.key == source.key;
    if (!seen) _wanted.push_back(source);
  }
  // Sources whose size changed (a grown glyph atlas) move to a new place; when the texture is
  // full, everything this frame reads is packed again from the corner.
  bool full = false;
  for (const Source& s : _wanted) {
    Place& place = _places[s.key];
    if (place.placed && place.width == s.width && place.height == s.height) continue;
    // The old rectangle is not reused until a repack resets the cursor.
    place = Place();
    if (!Fit(place, s.width, s.height)) full = true;
  }
  if (full) {
    _places.clear();
    _cursorX = 0;
    _cursorY = 0;
    _rowHeight = 0;
    for (const Source& s : _wanted) {
      Place& place = _places[s.key];
      // Still no room: it stays unplaced, so Offset returns false and the renderer uses a separate
      // texture.
      if (!Fit(place, s.width, s.height)) place = Place();
    }
  }
  // Upload writes to the bound texture, so this must come first.
  glBindTexture(GL_TEXTURE_2D, _texture);
  for (const Source& s : _wanted) {
    Place& place = _places[s.key];
    if (!place.placed || place.revision == s.revision) continue;
    Upload(s, place);
    place.revision = s.revision;
  }
}

void UIRendererAtlas::Upload(const Source& source, const Place& place) {
  // The source with its border of repeated edge texels, as RGBA; coverage goes to every channel.
  const int w = source.width + 2 * kBorder;
  const int h = source.height + 2 * kBorder;
  _staging.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    // Clamping repeats the edge: with a height of 4, y = 0..7 reads rows 0, 0, 0, 1, 2, 3, 3, 3.
    const int sy = std::clamp(y - kBorder, 0, source.height - 1);
    for (int x = 0; x < w; ++x) {
      const int sx = std::clamp(x - kBorder, 0, source.width - 1);
      uint8_t* out = &_staging[(static_cast<size_t>(y) * w + x) * 4];
      const size_t at = static_cast<size_t>(sy) * source.width + sx;
      if (source.coverage) {
        const uint8_t c = source.pixels[at];
        out[0] = out[1] = out[2] = out[3] = c;
      } else {
        std::copy_n(source.pixels + at * 4, 4, out);
      }
    }
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, place.x - kBorder, place.y - kBorder, w, h, GL_RGBA,
                  GL_UNSIGNED_BYTE, _staging.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// On false, offset keeps the caller's value; the renderer starts from zero and so leaves those
// coordinates alone.
bool UIRendererAtlas::Offset(const UITextureRef& texture, Vec2& offset) const {
  const void* key = texture.kind == UITextureKind::Shapes ? &kShapesKey : texture.source;
  auto found = _places.find(key);
  if (found == _places.end() || !found->second.placed) return false;
  offset = Vec2(static_cast<float>(found->second.x), static_cast<float>(found->second.y));
  return true;
}

}  // namespace engine::ui
