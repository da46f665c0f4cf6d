/*
 * Draws the camera's picture into a multisampled target or straight to the screen. After Init, a
 * frame takes its framebuffer from Target, which the caller binds, then Begin clears it and loads
 * the surface uniforms. DrawSky comes after the opaque draws, filling pixels they left at the far
 * depth, and Resolve copies the samples to the screen. The sample count and the target's size are
 * shared state: changing either makes Target give its renderbuffers new storage.
 */
#include "engine/render/main_pass.h"

#include "engine/render/gl_draw.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine/base/log.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_shaders.h"
#include "engine/render/shadow_pass.h"

namespace engine::render {
namespace {

Vec3 Rgb(const Color& c) { return Vec3(c.r, c.g, c.b); }

}  // namespace

bool MainPass::Init(std::string& error) {
  // Stops at the first program that fails, so the sky is not tried after a bad surface shader and
  // its VAO is not made.
  for (auto [target, vertex, fragment, label] :
       {std::make_tuple(&_surface, shaders::kSurfaceVertex, shaders::kSurfaceFragment, "surface"),
        std::make_tuple(&_sky, shaders::kSkyVertex, shaders::kSkyFragment, "sky")}) {
    auto program = ShaderProgram::Compile(vertex, fragment, label);
    if (!program) {
      error = program.Error();
      return false;
    }
    *target = std::move(program.Value());
  }
  // No attribute arrays are set up for this VAO: the sky draw reads no vertex buffer.
  glGenVertexArrays(1, &_skyVao);
  return true;
}

// GL ignores the name 0 in these calls, so a pass that never made a target can be destroyed too.
// The context must still be current.
MainPass::~MainPass() {
  glDeleteVertexArrays(1, &_skyVao);
  glDeleteFramebuffers(1, &_targetFramebuffer);
  glDeleteRenderbuffers(1, &_targetColor);
  glDeleteRenderbuffers(1, &_targetDepth);
}

void MainPass::SetMultisample(int samples) {
  GLint most = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &most);
  _samples = std::clamp(samples, 0, static_cast<int>(most));
  // One sample smooths nothing, so it counts as off and spares the extra target and the copy.
  if (_samples == 1) _samples = 0;
  // No real width equals 0, so Target's size check misses and the storage is remade with the new
  // sample count.
  _targetWidth = 0;  // rebuilt on the next frame
}

GLuint MainPass::Target(int width, int height) {
  if (_samples == 0) return 0;
  if (_targetFramebuffer != 0 && width == _targetWidth && height == _targetHeight) {
    return _targetFramebuffer;
  }
  // The names are made once; a later resize only gives the same renderbuffers new storage.
  if (_targetFramebuffer == 0) {
    glGenFramebuffers(1, &_targetFramebuffer);
    glGenRenderbuffers(1, &_targetColor);
    glGenRenderbuffers(1, &_targetDepth);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, _targetColor);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, _samples, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, _targetDepth);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, _samples, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, _targetFramebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _targetColor);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _targetDepth);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  _targetWidth = width;
  _targetHeight = height;
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    // Drawing straight to the screen still works; only the smoothing is lost.
    Log::Error("[render] multisampling off: the " + std::to_string(_samples) +
               "-sample target is incomplete (status " + std::to_string(status) + ")");
    // Multisampling stays off from here, so the error is logged once and not each frame, until
    // SetMultisample is called again.
    _samples = 0;
    return 0;
  }
  return _targetFramebuffer;
}

// Expects the target to be bound already, and leaves the surface program current with the shadow
// map on texture unit 0 for the draws that follow.
void MainPass::Begin(const Camera& camera, const RenderSettings& settings, const LightSetup& light,
                     const Mat4& viewProj, bool shadowsOn, GLuint shadowTexture) {
  if (camera.clearMode == Camera::ClearMode::SolidColor) {
    const Color& c = camera.backgroundColor;
    glClearColor(c.r, c.g, c.b, 1.0f);
  } else {
    const Color& c = settings.horizonColor;
    glClearColor(c.r, c.g, c.b, 1.0f);
  }
  // glClear obeys the depth mask, so depth writes must be on here; DrawSky turns them back on for
  // this reason.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  const Vec3 cameraPosition = camera.GetTransform().Position();
  _surface.Use();
  glUniformMatrix4fv(_surface.Uniform("u_viewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniformMatrix4fv(_surface.Uniform("u_lightViewProj"), 1, GL_FALSE,
                     glm::value_ptr(light.viewProj));
  glUniform3fv(_surface.Uniform("u_lightDirection"), 1, glm::value_ptr(light.direction));
  glUniform3fv(_surface.Uniform("u_lightColor"), 1, glm::value_ptr(light.color));
  Vec3 ambientSky = Rgb(settings.ambientSky);
  Vec3 ambientGround = Rgb(settings.ambientGround);
  Vec3 fogColor = Rgb(settings.horizonColor);
  glUniform3fv(_surface.Uniform("u_ambientSky"), 1, glm::value_ptr(ambientSky));
  glUniform3fv(_surface.Uniform("u_ambientGround"), 1, glm::value_ptr(ambientGround));
  glUniform3fv(_surface.Uniform("u_cameraPosition"), 1, glm::value_ptr(cameraPosition));
  glUniform3fv(_surface.Uniform("u_fogColor"), 1, glm::value_ptr(fogColor));
  // With fog off the range ends where it starts, e.g. (20, 20) instead of (20, 60).
  glUniform2f(_surface.Uniform("u_fogRange"), settings.fogStart,
              settings.fog ? settings.fogEnd : settings.fogStart);
  glUniform1f(_surface.Uniform("u_shadowStrength"), light.shadowStrength);
  glUniform1i(_surface.Uniform("u_shadowsOn"), shadowsOn ? 1 : 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadowTexture);
  glUniform1i(_surface.Uniform("u_shadowMap"), 0);
}

bool SkyRegion(const Mat4& viewProj, int width, int height, int box[4]) {
  // A ray's upward part is affine across the screen (near and far points share their w), so the
  // pixels whose rays point up are the screen square cut by one straight line.
  const Mat4 inverse = glm::inverse(viewProj);
  auto up = [&](const Vec2& p) {
    const Vec4 nearPoint = inverse * Vec4(p, -1.0f, 1.0f);
    const Vec4 farPoint = inverse * Vec4(p, 1.0f, 1.0f);
    return farPoint.y / farPoint.w - nearPoint.y / nearPoint.w;
  };
  const Vec2 corners[4] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
  // Both start outside the -1 to 1 square on the wrong side, so the first point taken replaces
  // them.
  Vec2 low(2.0f);
  Vec2 high(-2.0f);
  bool any = false;
  auto take = [&](const Vec2& p) {
    low = glm::min(low, p);
    high = glm::max(high, p);
    any = true;
  };
  for (int i = 0; i < 4; ++i) {
    const Vec2& a = corners[i];
    const Vec2& b = corners[(i + 1) % 4];
    const float ua = up(a);
    const float ub = up(b);
    if (ua > 0.0f) take(a);
    // The horizon crosses this side where the upward part reaches zero: with ua = 3 and ub = -1
    // that is 3 / 4 of the way from a to b.
    if ((ua > 0.0f) != (ub > 0.0f)) take(a + (b - a) * (ua / (ua - ub)));
  }
  // When the bounds are not finite this returns true and leaves box as the caller filled it, which
  // in DrawSky is the whole target.
  if (!any || !std::isfinite(low.x + low.y + high.x + high.y)) return any;
  // A pixel of margin on each side: the cut is exact, the rounding to pixels need not be.
  auto pixel = [](float ndc, int size) { return (ndc + 1.0f) * 0.5f * static_cast<float>(size); };
  box[0] = std::clamp(static_cast<int>(std::floor(pixel(low.x, width))) - 1, 0, width);
  // For a height of 960 and low.y = 0.25 the edge falls at pixel 600, so the box starts at 599; a
  // top at 1 is clamped to 960, giving 361 rows.
  box[1] = std::clamp(static_cast<int>(std::floor(pixel(low.y, height))) - 1, 0, height);
  box[2] = std::clamp(static_cast<int>(std::ceil(pixel(high.x, width))) + 1, 0, width) - box[0];
  box[3] = std::clamp(static_cast<int>(std::ceil(pixel(high.y, height))) + 1, 0, height) - box[1];
  return box[2] > 0 && box[3] > 0;
}

int MainPass::DrawSky(const Mat4& viewProj, const Color& sky, const Color& horizon, int width,
                      int height) {
  // Rays at or below the horizon take the horizon colour, which is what the pass cleared to, so
  // the sky is drawn only where rays point up (often nowhere for a camera looking down).
  int box[4] = {0, 0, width, height};
  if (!SkyRegion(viewProj, width, height, box)) return 0;
  _sky.Use();
  Mat4 inverse = glm::inverse(viewProj);
  glUniformMatrix4fv(_sky.Uniform("u_inverseViewProj"), 1, GL_FALSE, glm::value_ptr(inverse));
  glUniform3f(_sky.Uniform("u_skyColor"), sky.r, sky.g, sky.b);
  glUniform3f(_sky.Uniform("u_horizonColor"), horizon.r, horizon.g, horizon.b);
  glDepthMask(GL_FALSE);
  // The sky lies at the far plane, the same depth the clear wrote, so GL_LESS would reject it
  // everywhere.
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  glEnable(GL_SCISSOR_TEST);
  glScissor(box[0], box[1], box[2], box[3]);
  glBindVertexArray(_skyVao);
  GlDraw::Arrays(GL_TRIANGLES, 0, 3);
  // Left on, the scissor would also cut the copy in Resolve and the next frame's clear to this
  // box.
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  return 1;
}

void MainPass::Resolve(GLuint target, int width, int height) {
  if (target == 0) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Source and destination rectangles must match, as ES 3.0 does not scale or shift a multisampled
  // blit.
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace engine::render
