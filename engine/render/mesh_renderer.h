#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/render/material.h"
#include "engine/render/mesh_data.h"
#include "engine/render/primitive.h"

namespace engine::render {

/// Draws a procedural mesh with a material at its object's transform. Renderers whose meshes
/// have equal parameters are drawn together in one instanced call.
class MeshRenderer : public Component {
 public:
  static void DeclareFields(data::FieldBuilder<MeshRenderer>& f);

  /// The mesh of this renderer in object space (vertices and triangle indices), for example for
  /// a mesh collider. Built on each call; the renderer keeps its own cached copy on the GPU.
  MeshData GetMeshData() const { return mesh.Build(); }

  /// The shape drawn.
  Primitive mesh;
  /// How it looks.
  Material material;
  /// Whether the object darkens what lies under it in the light's shadow map.
  bool castShadows = true;
};

}  // namespace engine::render
