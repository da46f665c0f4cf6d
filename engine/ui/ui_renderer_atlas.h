#pragma once

#include "engine/math/math.h"
#include "engine/render/gl.h"
#include "engine/ui/ui_mesh.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine::ui {

/// One RGBA texture that holds the interface's shapes, glyph atlases and pictures side by side,
/// so that a frame's quads draw from one texture in one call. Each source keeps a place with a
/// border of its own edge texels (sampling at its edges reads what clamping its own texture would)
/// and is uploaded again when it changes. When the sources of a frame no longer fit, they are
/// packed again from the start; a source larger than the texture is left out (drawn from its own).
class UIRendererAtlas {
 public:
  /// A texture of side texels (the driver's largest at most); made on first use.
  explicit UIRendererAtlas(int side = 2048);
  ~UIRendererAtlas();
  UIRendererAtlas(const UIRendererAtlas&) = delete;
  UIRendererAtlas& operator=(const UIRendererAtlas&) = delete;

  /// Places and uploads every source mesh's batches read; call before Offset.
  void Prepare(const UIMesh& mesh, const uint8_t* shapes, int shapesSide);
  /// Where the texel (0, 0) of a source lies in the texture; false for a source left out.
  bool Offset(const UITextureRef& texture, Vec2& offset) const;
  /// The texture (0 before the first Prepare).
  GLuint Texture() const { return _texture; }

 private:
  struct Place {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    uint64_t revision = UINT64_MAX;
    bool placed = false;
  };
  struct Source {
    const void* key;
    int width;
    int height;
    uint64_t revision;
    /// Coverage (one byte a texel) or RGBA.
    const uint8_t* pixels;
    bool coverage;
  };
  static Source Describe(const UITextureRef& texture, const uint8_t* shapes, int shapesSide);
  bool Fit(Place& place, int width, int height);
  void Upload(const Source& source, const Place& place);

  int _side;
  GLuint _texture = 0;
  std::unordered_map<const void*, Place> _places;
  std::vector<Source> _wanted;
  std::vector<uint8_t> _staging;
  int _cursorX = 0;
  int _cursorY = 0;
  int _rowHeight = 0;
};

}  // namespace engine::ui
