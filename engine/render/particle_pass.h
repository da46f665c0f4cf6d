#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/gl.h"
#include "engine/render/shader_program.h"

namespace engine::render {

class ParticleSystem;

/// The particles of every system as camera-facing quads in one blended call, after the opaque
/// surfaces and the sky.
class ParticlePass {
 public:
  /// Compiles the program and makes the buffers; false with the error when the program fails.
  bool Init(std::string& error);
  ~ParticlePass();

  /// Draws the live particles of systems; returns how many were drawn (one call for all).
  int Draw(const std::vector<ParticleSystem*>& systems, const Mat4& view, const Mat4& viewProj);

 private:
  ShaderProgram _program;
  std::vector<float> _data;
  GLuint _vao = 0;
  GLuint _buffer = 0;
  GLuint _indices = 0;
  size_t _capacity = 0;
};

}  // namespace engine::render
