#pragma once

#include <string>

#include "engine/math/math.h"
#include "engine/render/gl.h"
#include "engine/render/mesh_batcher.h"
#include "engine/render/mesh_drawer.h"
#include "engine/render/shader_program.h"

namespace engine::render {

class Light;
class MeshDrawer;

/// The scene's light as a frame uses it, with the square of its shadow map.
struct LightSetup {
  Vec3 direction{0.0f, -1.0f, 0.0f};
  Vec3 color{1.0f};
  float shadowStrength = 0.6f;
  /// Whether the light wants a shadow map at all (shadows on, strength above 0).
  bool shadowsWanted = true;
  /// World to the shadow map's clip space.
  Mat4 viewProj{1.0f};
};

/// The light's depth map: where the shadowed square lies and the depth of what casts shadows in
/// it, drawn before the main pass, which reads it.
class ShadowPass {
 public:
  /// The most bands of the read region drawn apart, each under its own scissor: more hug its
  /// outline closer, each costs a draw call.
  static constexpr int kBands = 4;

  /// Makes the depth texture and its framebuffer; false with the error when they are incomplete.
  bool Init(std::string& error);
  ~ShadowPass();

  /// The light (or the default one without) and its shadowed square ahead of the camera.
  LightSetup Setup(const Light* light, const Vec3& cameraPosition, const Vec3& cameraForward) const;
  /// Draws the batches into the depth map, only inside region (the texels outside keep what
  /// they held: nothing reads them this frame); returns the draw calls made. Leaves the
  /// framebuffer and viewport to the caller.
  int Draw(MeshDrawer& meshes, const std::vector<MeshBatcher::Batch>& batches,
           const std::vector<float>& instanceData, const Mat4& lightViewProj,
           const ShadowRegion& region);
  /// Texels a side of the map.
  int Size() const { return _size; }
  /// The depth texture, for the main pass.
  GLuint Texture() const { return _texture; }

 private:
  ShaderProgram _program;
  std::vector<MergedPart> _parts;
  GLuint _texture = 0;
  GLuint _framebuffer = 0;
  int _size = MeshBatcher::kShadowMapSize;
};

}  // namespace engine::render
