#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/data/field_codec.h"
#include "engine/render/draw_lists.h"
#include "engine/render/material.h"
#include "engine/render/mesh_data.h"
#include "engine/render/primitive.h"

namespace engine::render {

/// Draws a procedural mesh with a material at its object's transform. Renderers whose meshes
/// have equal parameters are drawn together in one instanced call.
class MeshRenderer : public Component {
 public:
  static void DeclareFields(data::FieldBuilder<MeshRenderer>& f) {
    f.Field("mesh", &MeshRenderer::mesh)
        .Field("material", &MeshRenderer::material)
        .Field("castShadows", &MeshRenderer::castShadows);
  }

  /// The mesh of this renderer in object space (vertices and triangle indices), for example for
  /// a mesh collider. Built on each call; the renderer keeps its own cached copy on the GPU.
  MeshData GetMeshData() const { return mesh.Build(); }

  /// The shape drawn.
  Primitive mesh;
  /// How it looks.
  Material material;
  /// Whether the object darkens what lies under it in the light's shadow map.
  bool castShadows = true;

  /// Joins the renderer's list of what it draws.
  void OnEnable() override;
  /// Leaves the renderer's list.
  void OnDisable() override;

 private:
  template <class>
  friend class DrawList;
  friend class RenderSystem;
  /// What the renderer worked out from mesh the last time it changed: the GPU mesh's number in
  /// the renderer's mesh table and the stretch of the unit shape. Copies start without one.
  struct BatchCache {
    BatchCache() = default;
    BatchCache(const BatchCache& /*other*/) {}
    BatchCache& operator=(const BatchCache& /*other*/) { return *this; }
    const void* table = nullptr;
    Primitive shape;
    uint32_t mesh = 0;
    float meshRadius = 0.0f;
    Vec3 stretch{1.0f};
  };
  DrawSlot _drawSlot;
  BatchCache _batchCache;
};

}  // namespace engine::render
