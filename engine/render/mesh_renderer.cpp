#include "engine/render/mesh_renderer.h"

#include "engine/data/field_codec.h"

namespace engine::render {

void MeshRenderer::OnEnable() {
  if (DrawLists* lists = DrawLists::Current()) lists->meshes.Add(*this);
}

void MeshRenderer::OnDisable() {
  if (DrawLists* lists = DrawLists::Current()) lists->meshes.Remove(*this);
}

void MeshRenderer::DeclareFields(data::FieldBuilder<MeshRenderer>& f) {
  f.Field("mesh", &MeshRenderer::mesh)
      .Field("material", &MeshRenderer::material)
      .Field("castShadows", &MeshRenderer::castShadows);
}

}  // namespace engine::render
