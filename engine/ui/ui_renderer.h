#pragma once

#include "engine/base/result.h"
#include "engine/render/gl.h"
#include "engine/render/shader_program.h"
#include "engine/ui/ui_mesh.h"
#include "engine/ui/ui_renderer_atlas.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine::ui {

/// Draws interface meshes with OpenGL ES 3.0 over whatever is in the framebuffer: one shader for
/// plain and rounded rectangles, pictures and glyphs (one texture read a pixel), blending on,
/// depth off. Shapes, glyph atlases and pictures share one texture where they fit
/// (UIRendererAtlas), so a mesh is usually one draw call; the rest draw from their own. Keeps a GL
/// texture per glyph atlas (uploaded again when the atlas changes) and per picture. Needs the GL
/// context current whenever it is used, made and destroyed.
class UIRenderer {
 public:
  /// Compiles the shader and makes the buffers; the message says what failed.
  static Result<std::unique_ptr<UIRenderer>> Create();
  ~UIRenderer();
  /// Not copyable: it owns GL objects.
  UIRenderer(const UIRenderer&) = delete;
  UIRenderer& operator=(const UIRenderer&) = delete;

  /// Draws mesh on a screen of width x height pixels (origin lower left); returns the draw calls.
  /// The blend, depth, cull and scissor settings are put back as they were.
  int Draw(const UIMesh& mesh, int width, int height);

 private:
  UIRenderer() = default;
  GLuint TextureFor(const UITextureRef& texture);

  /// A run of vertices drawn with one texture in one call.
  struct Run {
    GLuint texture;
    uint32_t first;
    uint32_t count;
  };
  static constexpr int kShapesSide = 128;

  render::ShaderProgram _program;
  GLint _screenUniform = -1;
  GLint _textureUniform = -1;
  GLuint _vao = 0;
  GLuint _vbo = 0;
  size_t _capacity = 0;
  GLuint _shapes = 0;
  std::vector<uint8_t> _shapePixels;
  UIRendererAtlas _atlas;
  std::vector<UIVertex> _vertices;
  std::vector<Run> _runs;
  struct AtlasTexture {
    GLuint id = 0;
    uint64_t revision = 0;
  };
  std::unordered_map<const void*, AtlasTexture> _atlases;
  std::unordered_map<const void*, GLuint> _images;
};

}  // namespace engine::ui
