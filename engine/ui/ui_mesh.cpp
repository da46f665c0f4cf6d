/*
 * Collects quads as a flat list of triangle vertices and cuts the list into batches by texture.
 * Add only ever compares with the last batch, so drawing order is kept and a texture that returns
 * later starts a new batch.
 */
#include "engine/ui/ui_mesh.h"

#include <cmath>

namespace engine::ui {
namespace {

uint8_t ToByte(float value) {
  // Clamping comes first so that out-of-range colours cannot wrap around in the byte; 0.5 becomes
  // 127.5 and rounds to 128.
  return static_cast<uint8_t>(std::lround(math::Clamp01(value) * 255.0f));
}

bool HoldsShapes(UITextureKind kind) {
  return kind == UITextureKind::Shapes || kind == UITextureKind::Atlas;
}

}  // namespace

void UIMesh::Add(const UIQuad& quad) {
  if (_batches.empty()) {
    _batches.push_back({quad.texture, 0, 0});
  } else if (!(_batches.back().texture == quad.texture)) {
    // Shapes, atlas A, shapes make one batch, retargeted to A at the second quad; a following quad
    // from atlas B opens another.
    UITextureRef& current = _batches.back().texture;
    if (quad.texture.kind == UITextureKind::Shapes && HoldsShapes(current.kind)) {
      // Shapes sit at the same texels in every atlas: keep drawing in this batch.
    } else if (current.kind == UITextureKind::Shapes && quad.texture.kind == UITextureKind::Atlas) {
      // Everything so far used only the shapes, which this atlas has too.
      current = quad.texture;
    } else {
      _batches.push_back({quad.texture, static_cast<uint32_t>(_vertices.size()), 0});
    }
  }
  // Listed in the order of the corners, from the lower left. Texture y runs down, so the lower
  // corners take the y of uvBottomRight.
  const Vec2 uvs[4] = {{quad.uvTopLeft.x, quad.uvBottomRight.y},
                       {quad.uvBottomRight.x, quad.uvBottomRight.y},
                       {quad.uvBottomRight.x, quad.uvTopLeft.y},
                       {quad.uvTopLeft.x, quad.uvTopLeft.y}};
  std::array<uint8_t, 4> color = {ToByte(quad.color.r), ToByte(quad.color.g), ToByte(quad.color.b),
                                  ToByte(quad.color.a)};
  static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
  for (int index : kOrder) {
    UIVertex vertex;
    vertex.position = quad.corners[static_cast<size_t>(index)];
    vertex.uv = uvs[index];
    vertex.color = color;
    vertex.shade = static_cast<float>(quad.shade);
    _vertices.push_back(vertex);
  }
  _batches.back().count += 6;
}

void UIMesh::Clear() {
  _vertices.clear();
  _batches.clear();
}

}  // namespace engine::ui
