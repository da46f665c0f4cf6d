#pragma once

#include "engine/math/math.h"

#include <array>
#include <cstdint>
#include <vector>

namespace engine::ui {

/// What a batch of quads samples: nothing (plain colour), a glyph atlas or an image.
enum class UITextureKind : uint8_t { White, Atlas, Image };

/// A texture by its source object on the CPU side; the renderer keeps the GL texture of each.
struct UITextureRef {
  UITextureKind kind = UITextureKind::White;
  const void* source = nullptr;
  friend bool operator==(const UITextureRef&, const UITextureRef&) = default;
};

/// One vertex of the interface's triangles.
struct UIVertex {
  /// Screen pixels, origin lower left.
  Vec2 position{0.0f};
  Vec2 uv{0.0f};
  /// RGBA, 0..255.
  std::array<uint8_t, 4> color{255, 255, 255, 255};
  /// The point relative to the middle of its rectangle, in the rectangle's own units.
  Vec2 local{0.0f};
  /// Half the rectangle's size, its corner radius (own units) and the shading mode.
  Vec4 shape{0.0f};
};

/// A run of vertices that share a texture: one draw call.
struct UIBatch {
  UITextureRef texture;
  uint32_t first = 0;
  uint32_t count = 0;
};

/// How a quad's fragments are shaded.
enum class UIShade : uint8_t {
  /// Texture colour (white for none) times the vertex colour, cut to the rounded rectangle.
  Fill = 0,
  /// The texture's red channel is the coverage of a glyph.
  Glyph = 1,
};

/// One quad to draw.
struct UIQuad {
  /// Screen corners: lower left, lower right, upper right, upper left.
  std::array<Vec2, 4> corners{};
  /// Texture coordinates of the upper-left and lower-right corners (images are top row first).
  Vec2 uvTopLeft{0.0f, 0.0f};
  Vec2 uvBottomRight{1.0f, 1.0f};
  Color color;
  /// Corners relative to the middle of the rectangle, in its own units (for rounding).
  std::array<Vec2, 4> local{};
  Vec2 halfSize{0.0f};
  float cornerRadius = 0.0f;
  UIShade shade = UIShade::Fill;
  UITextureRef texture;
};

/// The interface's triangles for one frame, in drawing order, cut into batches by texture.
/// Built on the CPU, so layout and drawing order can be checked without a GL context.
class UIMesh {
 public:
  /// Appends a quad (two triangles); a new batch starts when the texture changes.
  void Add(const UIQuad& quad);
  /// Forgets everything, keeping the memory.
  void Clear();
  const std::vector<UIVertex>& Vertices() const { return _vertices; }
  const std::vector<UIBatch>& Batches() const { return _batches; }
  /// Number of quads added since the last Clear.
  size_t QuadCount() const { return _vertices.size() / 6; }

 private:
  std::vector<UIVertex> _vertices;
  std::vector<UIBatch> _batches;
};

}  // namespace engine::ui
