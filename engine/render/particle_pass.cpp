/*
 * Turns the live particles of the given systems into camera-facing quads and draws them in one
 * indexed call. Init has to succeed before Draw, since it makes the program, vertex layout and
 * buffers. Draw builds the vertices on the CPU in _data, which keeps its memory between frames,
 * then grows the GPU buffers if needed and uploads. Quads blend in list order, without sorting by
 * depth.
 */
#include "engine/render/particle_pass.h"

#include "engine/render/gl_draw.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/render/particle_system.h"
#include "engine/render/render_shaders.h"

namespace engine::render {
namespace {

// Per particle vertex: position (3), corner and shape (3), colour (4).
constexpr size_t kParticleFloats = 10;

}  // namespace

bool ParticlePass::Init(std::string& error) {
  auto program =
      ShaderProgram::Compile(shaders::kParticleVertex, shaders::kParticleFragment, "particle");
  if (!program) {
    error = program.Error();
    return false;
  }
  _program = std::move(program.Value());
  glGenVertexArrays(1, &_vao);
  glGenBuffers(1, &_buffer);
  glGenBuffers(1, &_indices);
  glBindVertexArray(_vao);
  // Each attribute pointer records the array buffer bound at that moment, so this comes before
  // them.
  glBindBuffer(GL_ARRAY_BUFFER, _buffer);
  const GLsizei stride = static_cast<GLsizei>(kParticleFloats * sizeof(float));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, BufferOffset(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, BufferOffset(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, BufferOffset(6 * sizeof(float)));
  glBindVertexArray(0);
  return true;
}

// Needs a current GL context; GL skips the name 0, so this also works when Init failed.
ParticlePass::~ParticlePass() {
  glDeleteVertexArrays(1, &_vao);
  glDeleteBuffers(1, &_buffer);
  glDeleteBuffers(1, &_indices);
}

int ParticlePass::Draw(const std::vector<ParticleSystem*>& systems, const Mat4& view,
                       const Mat4& viewProj) {
  size_t total = 0;
  for (ParticleSystem* s : systems) total += s->Particles().size();
  if (total == 0) return 0;
  // Camera axes in the world: rows of the view's rotation, with the flip of z undone.
  Vec3 right(view[0][0], view[1][0], view[2][0]);
  Vec3 up(view[0][1], view[1][1], view[2][1]);
  _data.clear();
  _data.reserve(total * 4 * kParticleFloats);
  static const float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (ParticleSystem* s : systems) {
    float shape = s->shape == ParticleSystem::Shape::Glow ? 1.0f : 0.0f;
    for (const Particle& p : s->Particles()) {
      // Spawn keeps lifetime at 1e-3 or more, so this does not divide by zero.
      float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
      float size = p.size * (s->sizeOverLife.x + (s->sizeOverLife.y - s->sizeOverLife.x) * t);
      const Color& a = s->colorOverLifeStart;
      const Color& b = s->colorOverLifeEnd;
      const Color& m = s->materialColor;
      Vec4 color(
          p.color.r * (a.r + (b.r - a.r) * t) * m.r, p.color.g * (a.g + (b.g - a.g) * t) * m.g,
          p.color.b * (a.b + (b.b - a.b) * t) * m.b, p.color.a * (a.a + (b.a - a.a) * t) * m.a);
      float angle = p.rotation * math::Deg2Rad;
      float cs = std::cos(angle);
      float sn = std::sin(angle);
      // Square particles flutter: their width follows the spin so they look like turning paper.
      float squash = shape < 0.5f ? 0.35f + 0.65f * std::abs(std::cos(angle * 0.7f)) : 1.0f;
      for (const auto& corner : kCorners) {
        float x = corner[0] * squash;
        float y = corner[1];
        // Corners run from -1 to 1, so half the size makes size the full edge: 0.2 reaches 0.1
        // either side of the centre.
        Vec3 offset = (right * (x * cs - y * sn) + up * (x * sn + y * cs)) * (size * 0.5f);
        Vec3 position = p.position + offset;
        _data.insert(_data.end(), {position.x, position.y, position.z, corner[0], corner[1], shape,
                                   color.x, color.y, color.z, color.w});
      }
    }
  }
  glBindVertexArray(_vao);
  glBindBuffer(GL_ARRAY_BUFFER, _buffer);
  if (total > _capacity) {
    // Counted in particles and at least doubled, so a slowly rising count seldom reallocates: 100
    // held and 150 wanted gives 200. It starts at 0, so the first draw with particles comes
    // through here.
    _capacity = std::max(total, _capacity * 2);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(_capacity * 4 * kParticleFloats * sizeof(float)), nullptr,
                 GL_DYNAMIC_DRAW);
    std::vector<uint32_t> indices;
    indices.reserve(_capacity * 6);
    for (uint32_t q = 0; q < static_cast<uint32_t>(_capacity); ++q) {
      uint32_t v = q * 4;
      // Quad 1 gives 4, 5, 6 and 4, 6, 7. The pattern does not depend on the particles, so only
      // growth rewrites it.
      indices.insert(indices.end(), {v, v + 1, v + 2, v, v + 2, v + 3});
    }
    // The bound vertex array remembers this binding, so later frames need not repeat it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(_data.size() * sizeof(float)),
                  _data.data());
  _program.Use();
  glUniformMatrix4fv(_program.Uniform("u_viewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Without depth writes a quad's transparent parts cannot hide quads drawn after it. The mask
  // also blocks depth clears, so it is turned back on below.
  glDepthMask(GL_FALSE);
  GlDraw::Elements(GL_TRIANGLES, static_cast<GLsizei>(total * 6), GL_UNSIGNED_INT, nullptr);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  return static_cast<int>(total);
}

}  // namespace engine::render
