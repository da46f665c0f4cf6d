#include "engine/ui/ui_mesh.h"

#include <cmath>

namespace engine::ui {
namespace {

uint8_t ToByte(float value) {
  return static_cast<uint8_t>(std::lround(math::Clamp01(value) * 255.0f));
}

}  // namespace

void UIMesh::Add(const UIQuad& quad) {
  if (_batches.empty() || !(_batches.back().texture == quad.texture)) {
    _batches.push_back({quad.texture, static_cast<uint32_t>(_vertices.size()), 0});
  }
  const Vec2 uvs[4] = {{quad.uvTopLeft.x, quad.uvBottomRight.y},
                       {quad.uvBottomRight.x, quad.uvBottomRight.y},
                       {quad.uvBottomRight.x, quad.uvTopLeft.y},
                       {quad.uvTopLeft.x, quad.uvTopLeft.y}};
  std::array<uint8_t, 4> color = {ToByte(quad.color.r), ToByte(quad.color.g), ToByte(quad.color.b),
                                  ToByte(quad.color.a)};
  Vec4 shape(quad.halfSize, quad.cornerRadius, static_cast<float>(quad.shade));
  static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
  for (int index : kOrder) {
    UIVertex vertex;
    vertex.position = quad.corners[static_cast<size_t>(index)];
    vertex.uv = uvs[index];
    vertex.color = color;
    vertex.local = quad.local[static_cast<size_t>(index)];
    vertex.shape = shape;
    _vertices.push_back(vertex);
  }
  _batches.back().count += 6;
}

void UIMesh::Clear() {
  _vertices.clear();
  _batches.clear();
}

}  // namespace engine::ui
