#pragma once

#include <string>

#include "engine/render/gl.h"
#include "engine/render/shader_program.h"

namespace engine::render {

/// Where the scene is drawn when it is drawn at a lower resolution than the screen: an offscreen
/// colour and depth target of the scaled size, stretched with linear filtering over the screen
/// before the interface draws at the screen's own size. At a scale of 1 it makes nothing and
/// draws nothing: the scene goes straight to the screen.
class SceneTarget {
 public:
  /// The framebuffer and size the scene is drawn into for one frame.
  struct Frame {
    /// 0 for the screen itself (no scaled target this frame).
    GLuint framebuffer = 0;
    int width = 1;
    int height = 1;
  };

  /// The lowest scale taken; below it the picture is more blur than game.
  static constexpr float kLowestScale = 0.25f;

  SceneTarget() = default;
  ~SceneTarget();
  SceneTarget(const SceneTarget&) = delete;
  SceneTarget& operator=(const SceneTarget&) = delete;

  /// Scene pixels per screen pixel along each axis, kept within [kLowestScale, 1] (anything
  /// that is not a number is 1).
  void SetScale(float scale);
  /// The scale in use.
  float Scale() const { return _scale; }
  /// The size of the scene's picture for a screen of width x height at a scale (at least 1x1).
  static void ScaledSize(int width, int height, float scale, int& sceneWidth, int& sceneHeight);
  /// The target for this frame on a screen of width x height: the scaled target, made or resized
  /// as needed, or the screen (framebuffer 0, the full size) at scale 1, when the scaled size is
  /// the screen's, or when the target cannot be made (the error is logged once).
  Frame Begin(int width, int height);
  /// Stretches the scaled picture of frame over the screen (framebuffer 0) of width x height and
  /// leaves the screen bound with a viewport over all of it; nothing for the screen's own frame.
  /// Counts as one draw call.
  void Present(const Frame& frame, int width, int height);
  /// True when a scaled target exists (made by a frame at a scale below 1).
  bool HasTarget() const { return _framebuffer != 0; }

 private:
  bool Make(int width, int height);
  void Free();

  float _scale = 1.0f;
  bool _failed = false;
  ShaderProgram _upscale;
  GLuint _vao = 0;
  GLuint _framebuffer = 0;
  GLuint _color = 0;
  GLuint _depth = 0;
  int _width = 0;
  int _height = 0;
};

}  // namespace engine::render
