#pragma once

namespace engine::render {

/// Registers Camera, MeshRenderer, Light, RenderSettings, PolylineRenderer and ParticleSystem
/// for scene and template files. Call once at start-up, with or without a window.
void RegisterRenderComponents();

}  // namespace engine::render
