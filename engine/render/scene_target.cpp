/*
 * Lets the scene be drawn into a smaller offscreen picture and then stretched over the screen.
 * Begin picks the destination for a frame, and the same Frame is handed to Present once the scene
 * is drawn. The target's storage is made lazily and follows the size Begin works out. One failure
 * to make it sets _failed, which nothing here resets, so later frames go straight to the screen.
 */
#include "engine/render/scene_target.h"

#include <algorithm>
#include <cmath>

#include "engine/base/log.h"
#include "engine/render/gl_draw.h"

namespace engine::render {
namespace {

// One triangle over the whole screen, its corners made from the vertex number; the picture is
// read at the screen pixel's place, filtered between the scene's pixels.
const char* const kUpscaleVertex = R"(#version 300 es
out vec2 v_uv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  v_uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Alpha is written as 1, so whatever alpha the scene left in the target does not reach the screen.
const char* const kUpscaleFragment = R"(#version 300 es
precision highp float;
uniform sampler2D u_picture;
in vec2 v_uv;
out vec4 o_color;
void main() { o_color = vec4(texture(u_picture, v_uv).rgb, 1.0); }
)";

}  // namespace

SceneTarget::~SceneTarget() {
  Free();
  // The vertex array is not part of Free, because Free also runs when the scale returns to 1,
  // while the array and the program stay for the next scaled frame.
  if (_vao != 0) glDeleteVertexArrays(1, &_vao);
}

void SceneTarget::SetScale(float scale) {
  // Clamping would let NaN through, since its comparisons are all false. Infinities become 1 here
  // too.
  if (!std::isfinite(scale)) scale = 1.0f;
  _scale = std::clamp(scale, kLowestScale, 1.0f);
}

void SceneTarget::ScaledSize(int width, int height, float scale, int& sceneWidth,
                             int& sceneHeight) {
  // Halves round away from zero: 1001 pixels at 0.5 give 500.5, so 501.
  sceneWidth = std::max(1, static_cast<int>(std::lround(static_cast<double>(width) * scale)));
  sceneHeight = std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * scale)));
  // The cap matters to callers of this static method that pass a scale above 1.
  sceneWidth = std::min(sceneWidth, std::max(1, width));
  sceneHeight = std::min(sceneHeight, std::max(1, height));
}

SceneTarget::Frame SceneTarget::Begin(int width, int height) {
  Frame frame;
  frame.width = std::max(1, width);
  frame.height = std::max(1, height);
  if (_scale >= 1.0f || _failed) {
    // Back at full scale the target's memory goes back too.
    if (_framebuffer != 0) Free();
    return frame;
  }
  int sceneWidth = 1;
  int sceneHeight = 1;
  ScaledSize(frame.width, frame.height, _scale, sceneWidth, sceneHeight);
  // On a tiny screen rounding can undo the scaling: 2 pixels at 0.9 round back to 2.
  if (sceneWidth == frame.width && sceneHeight == frame.height) return frame;
  if ((_framebuffer == 0 || sceneWidth != _width || sceneHeight != _height) &&
      !Make(sceneWidth, sceneHeight)) {
    return frame;
  }
  frame.framebuffer = _framebuffer;
  frame.width = sceneWidth;
  frame.height = sceneHeight;
  return frame;
}

bool SceneTarget::Make(int width, int height) {
  if (_upscale.Id() == 0) {
    auto program = ShaderProgram::Compile(kUpscaleVertex, kUpscaleFragment, "upscale");
    if (!program) {
      Log::Error(program.Error() + "; the scene is drawn at full resolution");
      _failed = true;
      return false;
    }
    _upscale = std::move(program.Value());
    _upscale.Use();
    // Sampler uniforms are set on the current program and stay with it, so once is enough; unit 0
    // matches the one Present binds.
    glUniform1i(_upscale.Uniform("u_picture"), 0);
    glUseProgram(0);
    glGenVertexArrays(1, &_vao);
  }
  if (_framebuffer == 0) {
    glGenFramebuffers(1, &_framebuffer);
    glGenTextures(1, &_color);
    glGenRenderbuffers(1, &_depth);
  }
  glBindTexture(GL_TEXTURE_2D, _color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The default minifying filter needs mipmaps, and without them the texture could not be sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, _depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _color, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depth);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Begin hands out the framebuffer's name but leaves the screen bound, so the caller binds it.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Log::Error("[render] the scaled scene target of " + std::to_string(width) + "x" +
               std::to_string(height) + " is incomplete (status " + std::to_string(status) +
               "); the scene is drawn at full resolution");
    Free();
    _failed = true;
    return false;
  }
  _width = width;
  _height = height;
  return true;
}

void SceneTarget::Present(const Frame& frame, int width, int height) {
  if (frame.framebuffer == 0) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  // These states are not restored; what draws next must set its own.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  _upscale.Use();
  glActiveTexture(GL_TEXTURE0);
  // The picture comes from the member, not from frame, so Present must follow the Begin that made
  // the frame, with no other Begin between.
  glBindTexture(GL_TEXTURE_2D, _color);
  glBindVertexArray(_vao);
  // Vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3), which covers the screen without a
  // vertex buffer.
  GlDraw::Arrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void SceneTarget::Free() {
  if (_framebuffer != 0) glDeleteFramebuffers(1, &_framebuffer);
  if (_color != 0) glDeleteTextures(1, &_color);
  if (_depth != 0) glDeleteRenderbuffers(1, &_depth);
  // Zeroed names tell Begin there is no target and make a second call do nothing.
  _framebuffer = 0;
  _color = 0;
  _depth = 0;
  _width = 0;
  _height = 0;
}

}  // namespace engine::render
