#pragma once

namespace engine::render::shaders {

/// Lit or flat surfaces of meshes and polylines, with instance attributes for the pose and
/// material, a shadow map and fog.
extern const char* const kSurfaceVertex;
extern const char* const kSurfaceFragment;
/// Depth only, into the light's shadow map.
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;
/// The sky gradient behind everything, from one triangle that covers the screen.
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
/// Camera-facing particle quads, built on the CPU.
extern const char* const kParticleVertex;
extern const char* const kParticleFragment;

}  // namespace engine::render::shaders
