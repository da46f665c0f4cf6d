/*
 * Lists a renderer in the current DrawLists while enabled; without one, both calls do nothing.
 */
#include "engine/render/mesh_renderer.h"

namespace engine::render {

void MeshRenderer::OnEnable() {
  if (DrawLists* lists = DrawLists::Current()) lists->meshes.Add(*this);
}

void MeshRenderer::OnDisable() {
  if (DrawLists* lists = DrawLists::Current()) lists->meshes.Remove(*this);
}

}  // namespace engine::render
