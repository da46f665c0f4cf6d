#include "engine/render/shadow_pass.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/render/light.h"
#include "engine/render/mesh_drawer.h"
#include "engine/render/render_shaders.h"

namespace engine::render {

bool ShadowPass::Init(std::string& error) {
  auto program = ShaderProgram::Compile(shaders::kShadowVertex, shaders::kShadowFragment, "shadow");
  if (!program) {
    error = program.Error();
    return false;
  }
  _program = std::move(program.Value());
  glGenTextures(1, &_texture);
  glBindTexture(GL_TEXTURE_2D, _texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, _size, _size, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &_framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _texture, 0);
  GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    error =
        "[render] the shadow map framebuffer is incomplete (status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

ShadowPass::~ShadowPass() {
  glDeleteFramebuffers(1, &_framebuffer);
  glDeleteTextures(1, &_texture);
}

LightSetup ShadowPass::Setup(const Light* light, const Vec3& cameraPosition,
                             const Vec3& cameraForward) const {
  LightSetup setup;
  setup.direction = math::Normalized(Vec3(-0.35f, -1.0f, 0.55f));
  setup.color = Vec3(1.0f, 0.96f, 0.9f);
  bool shadows = true;
  float shadowDistance = 40.0f;
  if (light != nullptr) {
    setup.direction = math::Normalized(light->GetTransform().Forward());
    setup.color = Vec3(light->color.r, light->color.g, light->color.b) * light->intensity;
    setup.shadowStrength = std::clamp(light->shadowStrength, 0.0f, 1.0f);
    shadows = light->shadows;
    shadowDistance = std::max(1.0f, light->shadowDistance);
  }
  setup.shadowsWanted = shadows && setup.shadowStrength > 0.0f;
  Vec3 up = std::abs(setup.direction.y) > 0.99f ? Vec3(0.0f, 0.0f, 1.0f) : math::Up;
  Mat4 lightView = glm::lookAt(Vec3(0.0f), setup.direction, up);
  // The shadowed square sits ahead of the camera; its centre snaps to whole texels so the
  // shadow edges do not crawl as the camera moves.
  Vec3 centre = cameraPosition + cameraForward * (shadowDistance * 0.4f);
  Vec3 c = Vec3(lightView * Vec4(centre, 1.0f));
  float texel = shadowDistance / static_cast<float>(_size);
  c.x = std::floor(c.x / texel) * texel;
  c.y = std::floor(c.y / texel) * texel;
  float half = shadowDistance * 0.5f;
  Mat4 projection = glm::ortho(c.x - half, c.x + half, c.y - half, c.y + half,
                               -c.z - shadowDistance * 2.0f, -c.z + shadowDistance * 2.0f);
  setup.viewProj = projection * lightView;
  return setup;
}

int ShadowPass::Draw(MeshDrawer& meshes, const std::vector<MeshBatcher::Batch>& batches,
                     const std::vector<float>& instanceData, const Mat4& lightViewProj,
                     const ShadowRegion& region) {
  glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
  glViewport(0, 0, _size, _size);
  // The whole map is cleared: a clear under a scissor is drawn texel by texel like a triangle,
  // a whole one is not.
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 3.0f);
  _program.Use();
  glUniformMatrix4fv(_program.Uniform("u_lightViewProj"), 1, GL_FALSE,
                     glm::value_ptr(lightViewProj));
  // Depth alone needs no instancing: every caster's triangles, moved into the world, in one call;
  // or, when only a region of the map is read, in a call per band of it, each under a scissor
  // that keeps the rasteriser inside the band.
  _parts.clear();
  if (!region.IsWhole()) {
    for (const ShadowRegion::Band& band : region.Bands(kBands)) {
      _parts.push_back({band.low, band.high, band.texels});
    }
  }
  int calls = 0;
  if (region.IsWhole()) {
    calls = meshes.DrawMerged(batches, instanceData);
  } else if (!_parts.empty()) {
    calls = meshes.DrawMerged(batches, instanceData, lightViewProj, _parts, region.WorldPlanes());
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  return calls;
}

}  // namespace engine::render
