/*
 * Turns a pair of GLSL sources into a linked GL program and manages that program's lifetime.
 * Compile builds the vertex stage, then the fragment stage, and links them; the first step that
 * fails ends the work, frees what was made so far and returns the GL log as the error. Only a
 * program that linked is put into a ShaderProgram, which from then on is the single owner of the
 * GL name. Moving hands the name over and leaves 0 behind, so it is deleted once.
 */
#include "engine/render/shader_program.h"

#include <vector>

namespace engine::render {
namespace {

std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // GL counts the terminating null in this length, so 1 also means an empty log.
  if (length <= 1) return "(no info log)";
  std::vector<char> text(static_cast<size_t>(length));
  glGetShaderInfoLog(shader, length, nullptr, text.data());
  return std::string(text.data());
}

std::string ProgramLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  if (length <= 1) return "(no info log)";
  std::vector<char> text(static_cast<size_t>(length));
  glGetProgramInfoLog(program, length, nullptr, text.data());
  return std::string(text.data());
}

// Returns the shader name, or 0 with the message filled in.
GLuint CompileStage(GLenum stage, const std::string& source, const std::string& label,
                    std::string& error) {
  const char* stageName = stage == GL_VERTEX_SHADER ? "vertex" : "fragment";
  GLuint shader = glCreateShader(stage);
  if (shader == 0) {
    error = "[render] shader '" + label + "': could not create the " + stageName + " shader";
    return 0;
  }
  // With no length array, GL reads the source up to its first null character.
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    error = "[render] shader '" + label + "': " + stageName +
            " stage failed to compile: " + ShaderLog(shader);
    // The log belongs to the shader object, so it has to be read before this delete.
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

Result<ShaderProgram> ShaderProgram::Compile(const std::string& vertexSource,
                                             const std::string& fragmentSource,
                                             const std::string& label) {
  std::string error;
  GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexSource, label, error);
  if (vertex == 0) return Result<ShaderProgram>::Failure(error);
  GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentSource, label, error);
  if (fragment == 0) {
    // Nothing owns the vertex shader yet, so this early return must free it by hand.
    glDeleteShader(vertex);
    return Result<ShaderProgram>::Failure(error);
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // The program keeps the compiled stages alive while it is linked; the names can go now.
  glDetachShader(program, vertex);
  glDetachShader(program, fragment);
  // A shader that is still attached would only be marked for deletion; after the detach it is
  // really freed here.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::string message = "[render] shader '" + label + "': link failed: " + ProgramLog(program);
    glDeleteProgram(program);
    return Result<ShaderProgram>::Failure(message);
  }
  ShaderProgram result;
  result._id = program;
  result._label = label;
  return result;
}

ShaderProgram::~ShaderProgram() {
  if (_id != 0) glDeleteProgram(_id);
}

ShaderProgram::ShaderProgram(ShaderProgram&& other) noexcept
    : _id(other._id), _label(std::move(other._label)) {
  other._id = 0;
}

ShaderProgram& ShaderProgram::operator=(ShaderProgram&& other) noexcept {
  // Without this test, assigning an object to itself would delete its own program and leave it
  // empty.
  if (this != &other) {
    if (_id != 0) glDeleteProgram(_id);
    _id = other._id;
    _label = std::move(other._label);
    other._id = 0;
  }
  return *this;
}

GLint ShaderProgram::Uniform(const char* name) const {
  return _id == 0 ? -1 : glGetUniformLocation(_id, name);
}

// On an empty object this passes 0, which unbinds the current program.
void ShaderProgram::Use() const { glUseProgram(_id); }

}  // namespace engine::render
