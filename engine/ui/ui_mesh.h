#pragma once

#include "engine/math/math.h"

#include <array>
#include <cstdint>
#include <vector>

namespace engine::ui {

/// What a batch of quads samples: the renderer's shape texture, a glyph atlas (which holds the
/// same shapes, see ShapeMask) or a picture.
enum class UITextureKind : uint8_t { Shapes, Atlas, Image };

/// A texture by its source object on the CPU side; the renderer keeps the GL texture of each.
struct UITextureRef {
  /// Which kind of texture.
  UITextureKind kind = UITextureKind::Shapes;
  /// The atlas or picture (nullptr for the shapes).
  const void* source = nullptr;
  /// Equal when kind and source are.
  friend bool operator==(const UITextureRef&, const UITextureRef&) = default;
};

/// How a quad's fragments are shaded.
enum class UIShade : uint8_t {
  /// The texture's one channel is the coverage of the vertex colour (glyphs, shapes).
  Coverage = 0,
  /// Texture colour times the vertex colour (pictures).
  Picture = 1,
};

/// One vertex of the interface's triangles.
struct UIVertex {
  /// Screen pixels, origin lower left.
  Vec2 position{0.0f};
  /// Texture coordinates in texels of the batch's texture, y down from its top row.
  Vec2 uv{0.0f};
  /// RGBA, 0..255.
  std::array<uint8_t, 4> color{255, 255, 255, 255};
  /// The shading mode (UIShade).
  float shade = 0.0f;
};

/// A run of vertices that share a texture: one draw call.
struct UIBatch {
  /// The texture the batch draws with.
  UITextureRef texture;
  /// First vertex and number of vertices.
  uint32_t first = 0;
  uint32_t count = 0;
};

/// One quad to draw.
struct UIQuad {
  /// Screen corners: lower left, lower right, upper right, upper left.
  std::array<Vec2, 4> corners{};
  /// Texture coordinates, in texels, of the upper-left and lower-right corners (textures are top
  /// row first). The defaults read full coverage: a plain fill.
  Vec2 uvTopLeft{67.0f, 1.0f};
  Vec2 uvBottomRight{67.0f, 1.0f};
  /// Colour of the quad.
  Color color;
  /// How it is shaded and with what texture.
  UIShade shade = UIShade::Coverage;
  UITextureRef texture;
};

/// The interface's triangles for one frame, in drawing order, cut into batches by texture.
/// Built on the CPU, so layout and drawing order can be checked without a GL context.
class UIMesh {
 public:
  /// Appends a quad (two triangles). Quads on the shape texture join a batch of an atlas, which
  /// holds the same shapes; a new batch starts when a quad needs another texture.
  void Add(const UIQuad& quad);
  /// Forgets everything, keeping the memory.
  void Clear();
  /// The vertices in drawing order.
  const std::vector<UIVertex>& Vertices() const { return _vertices; }
  /// The draw calls in order.
  const std::vector<UIBatch>& Batches() const { return _batches; }
  /// Number of quads added since the last Clear.
  size_t QuadCount() const { return _vertices.size() / 6; }

 private:
  std::vector<UIVertex> _vertices;
  std::vector<UIBatch> _batches;
};

}  // namespace engine::ui
