#pragma once

#include <string>

#include "engine/math/math.h"
#include "engine/render/gl.h"
#include "engine/render/shader_program.h"

namespace engine::render {

class Camera;

/// The pixels (x, y, width, height) of a width x height target whose view rays point above the
/// horizon, rounded outward; false when there are none.
bool SkyRegion(const Mat4& viewProj, int width, int height, int box[4]);
class RenderSettings;
struct LightSetup;

/// The camera's picture: the target it is drawn into (multisampled or the screen), its clear,
/// the lit surface program every opaque draw uses, and the sky over what they left.
class MainPass {
 public:
  /// Compiles the surface and sky programs; false with the error when one fails.
  bool Init(std::string& error);
  ~MainPass();

  /// Smooths edges with this many samples per pixel (0 or 1 is off; the driver's maximum at most).
  void SetMultisample(int samples);
  /// Samples per pixel in use (0 when off).
  int Multisample() const { return _samples; }
  /// The framebuffer the scene is drawn into at this size: the multisampled target, or 0 (the
  /// screen) without multisampling or when the target cannot be made.
  GLuint Target(int width, int height);
  /// Clears the target and sets the surface program up for the frame's camera and light.
  void Begin(const Camera& camera, const RenderSettings& settings, const LightSetup& light,
             const Mat4& viewProj, bool shadowsOn, GLuint shadowTexture);
  /// Draws the sky on the far plane where rays point up; returns the draw calls made.
  int DrawSky(const Mat4& viewProj, const Color& sky, const Color& horizon, int width, int height);
  /// Copies a multisampled target onto the screen (nothing without one).
  void Resolve(GLuint target, int width, int height);

 private:
  ShaderProgram _surface;
  ShaderProgram _sky;
  GLuint _skyVao = 0;
  int _samples = 0;
  GLuint _targetFramebuffer = 0;
  GLuint _targetColor = 0;
  GLuint _targetDepth = 0;
  int _targetWidth = 0;
  int _targetHeight = 0;
};

}  // namespace engine::render
