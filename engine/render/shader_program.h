#pragma once

#include <string>

#include "engine/base/result.h"
#include "engine/render/gl.h"

namespace engine::render {

/// A linked GL program made of one vertex and one fragment shader (`#version 300 es`). Owns the
/// program: it is freed when the object goes. Movable, not copyable. Needs a current GL context.
class ShaderProgram {
 public:
  /// Compiles and links both stages; on failure the message names the label, the stage and
  /// carries the GL info log.
  static Result<ShaderProgram> Compile(const std::string& vertexSource,
                                       const std::string& fragmentSource, const std::string& label);

  /// An empty program (Id() == 0) that owns nothing.
  ShaderProgram() = default;
  ~ShaderProgram();
  ShaderProgram(ShaderProgram&& other) noexcept;
  ShaderProgram& operator=(ShaderProgram&& other) noexcept;
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  /// The GL program name, 0 when empty.
  GLuint Id() const { return _id; }
  /// The label given at compile time (for messages).
  const std::string& Label() const { return _label; }
  /// The location of a uniform, -1 when the program has none of that name.
  GLint Uniform(const char* name) const;
  /// Makes this the current program.
  void Use() const;

 private:
  GLuint _id = 0;
  std::string _label;
};

}  // namespace engine::render
