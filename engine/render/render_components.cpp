/*
 * Ties six render component types to the names that scene and template files use for them. Nothing
 * here touches GL, so it works without a window. Renaming a string breaks files that use the old
 * name.
 */
#include "engine/render/render_components.h"

#include "engine/data/component_registry.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/polyline_renderer.h"
#include "engine/render/render_settings.h"

namespace engine::render {

void RegisterRenderComponents() {
  data::RegisterComponent<Camera>("Camera");
  data::RegisterComponent<MeshRenderer>("MeshRenderer");
  data::RegisterComponent<Light>("Light");
  data::RegisterComponent<RenderSettings>("RenderSettings");
  data::RegisterComponent<PolylineRenderer>("PolylineRenderer");
  data::RegisterComponent<ParticleSystem>("ParticleSystem");
}

}  // namespace engine::render
