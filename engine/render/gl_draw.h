#pragma once

#include <cstdint>

#include "engine/render/gl.h"

namespace engine::render {

/// The draw calls of the game, made through here so that each one is counted where it reaches
/// GL: the renderer's passes and the interface's all use these instead of calling glDraw*.
class GlDraw {
 public:
  /// glDrawArrays, counted.
  static void Arrays(GLenum mode, GLint first, GLsizei count);
  /// glDrawElements, counted.
  static void Elements(GLenum mode, GLsizei count, GLenum type, const void* indices);
  /// glDrawElementsInstanced, counted.
  static void ElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                GLsizei instances);
  /// Draw calls made so far (by any thread, since the process started).
  static uint64_t Calls();
};

}  // namespace engine::render
