/*
 * Turns an interface mesh into a few OpenGL draw calls. Create builds the shader, the vertex
 * layout and the shape texture, which last as long as the renderer. Draw has the shared atlas
 * place and upload what the mesh reads, shifts texture coordinates to those places, joins
 * neighbouring batches on one texture into runs, then uploads the vertices and draws the runs in
 * mesh order. TextureFor supplies a separate cached texture when a source has no place in the
 * shared one.
 */
#include "engine/ui/ui_renderer.h"

#include "engine/render/gl_draw.h"

#include "engine/ui/glyph_atlas.h"
#include "engine/ui/image_library.h"
#include "engine/ui/shape_mask.h"

#include <cstddef>
#include <vector>

namespace engine::ui {
namespace {

// Positions arrive in pixels and become clip coordinates without a flip, so y grows upward: x =
// 320 on a 1280 wide screen gives 320 / 1280 * 2 - 1 = -0.5. The attribute locations must match
// the indices that Create sets up.
const char* kVertexShader = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aShade;
uniform vec2 uScreen;
uniform sampler2D uTexture;
out vec2 vUv;
out vec4 vColor;
out float vShade;
void main() {
  // Texture coordinates come in texels, so they hold while an atlas grows.
  vUv = aUv / vec2(textureSize(uTexture, 0));
  vColor = aColor;
  vShade = aShade;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// One texture read a pixel and no branch: glyphs and shapes are coverage, pictures are colour.
// The coordinates are high precision: a texel of the shared atlas is finer than half precision.
const char* kFragmentShader = R"(#version 300 es
precision mediump float;
uniform sampler2D uTexture;
in highp vec2 vUv;
in vec4 vColor;
in float vShade;
out vec4 fragColor;
void main() {
  vec4 sampled = texture(uTexture, vUv);
  fragColor = vColor * mix(vec4(1.0, 1.0, 1.0, sampled.r), sampled, vShade);
}
)";

// Leaves the new texture bound, which callers rely on to upload into it straight away. The
// minifying filter has to be set: GL's default reads mipmaps, and with none uploaded the texture
// would be incomplete.
GLuint MakeTexture() {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return id;
}

}  // namespace

Result<std::unique_ptr<UIRenderer>> UIRenderer::Create() {
  using R = Result<std::unique_ptr<UIRenderer>>;
  auto program = render::ShaderProgram::Compile(kVertexShader, kFragmentShader, "ui");
  if (!program) return R::Failure(program.Error());
  std::unique_ptr<UIRenderer> renderer(new UIRenderer());
  renderer->_program = std::move(program.Value());
  renderer->_screenUniform = renderer->_program.Uniform("uScreen");
  renderer->_textureUniform = renderer->_program.Uniform("uTexture");

  glGenVertexArrays(1, &renderer->_vao);
  glGenBuffers(1, &renderer->_vbo);
  glBindVertexArray(renderer->_vao);
  // Must be bound before the attribute pointers are set: each one records the buffer bound at that
  // moment in the vertex array.
  glBindBuffer(GL_ARRAY_BUFFER, renderer->_vbo);
  const auto stride = static_cast<GLsizei>(sizeof(UIVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                        render::BufferOffset(offsetof(UIVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                        render::BufferOffset(offsetof(UIVertex, uv)));
  glEnableVertexAttribArray(2);
  // Four bytes normalised to 0..1, so a byte of 51 reaches the shader as 0.2.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        render::BufferOffset(offsetof(UIVertex, color)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride,
                        render::BufferOffset(offsetof(UIVertex, shade)));
  glBindVertexArray(0);

  // The shapes alone, for batches that have no atlas.
  renderer->_shapes = MakeTexture();
  std::vector<uint8_t>& shapes = renderer->_shapePixels;
  shapes.assign(static_cast<size_t>(kShapesSide) * kShapesSide, 0);
  ShapeMask::Write(shapes.data(), kShapesSide);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kShapesSide, kShapesSide, 0, GL_RED, GL_UNSIGNED_BYTE,
               shapes.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // GL holds an error until it is read, so this one check covers the calls above.
  GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    return R::Failure("[ui] setting up the interface renderer raised GL error " +
                      std::to_string(error));
  }
  return R(std::move(renderer));
}

UIRenderer::~UIRenderer() {
  for (auto& [source, texture] : _atlases) glDeleteTextures(1, &texture.id);
  for (auto& [source, id] : _images) glDeleteTextures(1, &id);
  if (_shapes) glDeleteTextures(1, &_shapes);
  if (_vbo) glDeleteBuffers(1, &_vbo);
  if (_vao) glDeleteVertexArrays(1, &_vao);
}

GLuint UIRenderer::TextureFor(const UITextureRef& texture) {
  switch (texture.kind) {
    case UITextureKind::Shapes:
      return _shapes;
    case UITextureKind::Atlas: {
      const auto* atlas = static_cast<const GlyphAtlas*>(texture.source);
      AtlasTexture& entry = _atlases[atlas];
      if (entry.id == 0) entry.id = MakeTexture();
      glBindTexture(GL_TEXTURE_2D, entry.id);
      if (entry.revision != atlas->Revision()) {
        // Rows are one byte a texel with no padding; at the default alignment of 4, a 510 wide
        // atlas would be read as if its rows were 512 bytes.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas->Width(), atlas->Height(), 0, GL_RED,
                     GL_UNSIGNED_BYTE, atlas->Pixels().data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        entry.revision = atlas->Revision();
      }
      return entry.id;
    }
    case UITextureKind::Image: {
      const auto* image = static_cast<const ImageData*>(texture.source);
      GLuint& id = _images[image];
      if (id == 0) {
        id = MakeTexture();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, image->pixels.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      }
      return id;
    }
  }
  return _shapes;
}

int UIRenderer::Draw(const UIMesh& mesh, int width, int height) {
  if (mesh.Vertices().empty() || width <= 0 || height <= 0) return 0;
  GLboolean blend = glIsEnabled(GL_BLEND);
  GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
  GLboolean cull = glIsEnabled(GL_CULL_FACE);
  GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  GLboolean depthMask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);

  glEnable(GL_BLEND);
  // Alpha gets its own factors so an opaque framebuffer stays opaque: a quad of alpha 0.5 over
  // alpha 1 leaves 0.5 + 0.5 * 1 = 1, where GL_SRC_ALPHA would leave 0.25 + 0.5 = 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_FALSE);

  _program.Use();
  glUniform2f(_screenUniform, static_cast<float>(width), static_cast<float>(height));
  glUniform1i(_textureUniform, 0);
  // Unit 0 has to be active before the atlas and TextureFor bind anything, as glBindTexture acts
  // on the active unit and the shader samples unit 0.
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(_vao);
  // Batches whose texture has a place in the shared atlas read it there: their coordinates
  // move by the place's corner, and runs of them on one texture become one call.
  _atlas.Prepare(mesh, _shapePixels.data(), kShapesSide);
  // A copy, because the mesh is const and coordinates move below; assign reuses the capacity from
  // earlier frames.
  _vertices.assign(mesh.Vertices().begin(), mesh.Vertices().end());
  _runs.clear();
  for (const UIBatch& batch : mesh.Batches()) {
    Vec2 offset(0.0f);
    const GLuint texture =
        _atlas.Offset(batch.texture, offset) ? _atlas.Texture() : TextureFor(batch.texture);
    // A placed source sits at least one border in from the corner, so a zero offset means the
    // batch reads its own texture.
    if (offset != Vec2(0.0f)) {
      for (uint32_t i = batch.first; i < batch.first + batch.count; ++i) _vertices[i].uv += offset;
    }
    // One call can only cover consecutive vertices: batches {0, 6} and {6, 12} on one texture
    // become {0, 18}. Only the last run is tried, which keeps the drawing order and so the
    // layering.
    if (!_runs.empty() && _runs.back().texture == texture &&
        _runs.back().first + _runs.back().count == batch.first) {
      _runs.back().count += batch.count;
    } else {
      _runs.push_back({texture, batch.first, batch.count});
    }
  }

  glBindBuffer(GL_ARRAY_BUFFER, _vbo);
  size_t bytes = _vertices.size() * sizeof(UIVertex);
  if (bytes > _capacity) {
    // Grow by half again so a slowly growing interface does not reallocate every frame.
    _capacity = bytes + bytes / 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_capacity), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), _vertices.data());

  int calls = 0;
  for (const Run& run : _runs) {
    glBindTexture(GL_TEXTURE_2D, run.texture);
    render::GlDraw::Arrays(GL_TRIANGLES, static_cast<GLint>(run.first),
                           static_cast<GLsizei>(run.count));
    ++calls;
  }
  glBindVertexArray(0);

  // Blending was switched on and the other three off, so each needs undoing in one direction only.
  if (!blend) glDisable(GL_BLEND);
  if (depth) glEnable(GL_DEPTH_TEST);
  if (cull) glEnable(GL_CULL_FACE);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  glDepthMask(depthMask);
  return calls;
}

}  // namespace engine::ui
