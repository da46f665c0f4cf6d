#include "engine/render/render_system.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/polyline_renderer.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_shaders.h"

namespace engine::render {
namespace {

// Per instance: the model matrix (16), colour with the lit flag (4), emissive with the fog flag
// (4), the normal matrix (9).
constexpr size_t kInstanceFloats = 33;
constexpr GLsizei kInstanceStride = static_cast<GLsizei>(kInstanceFloats * sizeof(float));
// Per particle vertex: position (3), corner and shape (3), colour (4).
constexpr size_t kParticleFloats = 10;
// Polyline vertex buffers start at this many points and at least double when they grow.
constexpr size_t kPolylineChunk = 256;

const void* Offset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

Vec3 Rgb(const Color& c) { return Vec3(c.r, c.g, c.b); }

// The six planes (normal, offset) of the volume a view-projection matrix maps into clip space,
// normals pointing inward.
std::array<Vec4, 6> FrustumPlanes(const Mat4& m) {
  auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
  std::array<Vec4, 6> planes = {row(3) + row(0), row(3) - row(0), row(3) + row(1),
                                row(3) - row(1), row(3) + row(2), row(3) - row(2)};
  for (Vec4& p : planes) p /= std::max(1e-12f, glm::length(Vec3(p)));
  return planes;
}

// Shapes whose parameters only stretch them are drawn from one mesh of unit parameters, with the
// stretch in the model matrix: boxes of every size share one mesh and so one instanced call per
// pass. Normals follow through the normal matrix. Other shapes (rounded corners, capsule caps)
// and degenerate sizes keep their own mesh.
Primitive UnitShape(const Primitive& shape, Vec3& stretch) {
  stretch = Vec3(1.0f);
  Primitive unit = shape;
  auto positive = [](float v) { return v > 1e-6f && std::isfinite(v); };
  switch (shape.kind) {
    case Primitive::Kind::Box:
      if (!positive(shape.size.x) || !positive(shape.size.y) || !positive(shape.size.z)) break;
      stretch = shape.size;
      unit.size = Vec3(1.0f);
      break;
    case Primitive::Kind::Plane:
      if (!positive(shape.size.x) || !positive(shape.size.z)) break;
      stretch = Vec3(shape.size.x, 1.0f, shape.size.z);
      unit.size = Vec3(1.0f);
      break;
    case Primitive::Kind::Sphere:
      if (!positive(shape.radius)) break;
      stretch = Vec3(shape.radius);
      unit.radius = 1.0f;
      break;
    case Primitive::Kind::Cylinder:
    case Primitive::Kind::Cone:
      if (!positive(shape.radius) || !positive(shape.height)) break;
      stretch = Vec3(shape.radius, shape.height, shape.radius);
      unit.radius = 1.0f;
      unit.height = 1.0f;
      break;
    case Primitive::Kind::RoundedBox:
    case Primitive::Kind::Capsule:
      break;
  }
  return unit;
}

bool SphereInside(const std::array<Vec4, 6>& planes, const Vec3& centre, float radius) {
  for (const Vec4& p : planes) {
    if (glm::dot(Vec3(p), centre) + p.w < -radius) return false;
  }
  return true;
}

}  // namespace

struct RenderSystem::GpuMesh {
  GLuint vao = 0;
  GLuint vertices = 0;
  GLuint indices = 0;
  GLsizei indexCount = 0;
  /// Radius of the sphere about the origin that holds every vertex.
  float radius = 0.0f;
  ~GpuMesh() {
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vertices);
    glDeleteBuffers(1, &indices);
  }
};

struct RenderSystem::PolylineGpu {
  Ref<const PolylineRenderer> owner;
  GLuint vao = 0;
  GLuint buffer = 0;
  uint64_t revision = 0;
  float width = 0.0f;
  float heightOffset = 0.0f;
  PolylineStats stats;
  ~PolylineGpu() {
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &buffer);
  }
};

struct RenderSystem::Batch {
  GpuMesh* mesh = nullptr;
  size_t firstInstance = 0;
  size_t instanceCount = 0;
};

Result<std::unique_ptr<RenderSystem>> RenderSystem::Create(GlContext& context) {
  context.MakeCurrent();
  std::unique_ptr<RenderSystem> system(new RenderSystem(context));
  std::string error;
  if (!system->Init(error)) return Result<std::unique_ptr<RenderSystem>>::Failure(error);
  return Result<std::unique_ptr<RenderSystem>>(std::move(system));
}

Result<RenderSystem*> Install(Engine& engine, GlContext& context) {
  auto system = RenderSystem::Create(context);
  if (!system) return Result<RenderSystem*>::Failure(system.Error());
  RenderSystem* raw = system.Value().get();
  engine.AddSystem(std::move(system.Value()));
  return raw;
}

RenderSystem::RenderSystem(GlContext& context) : _context(context) {}

bool RenderSystem::Init(std::string& error) {
  struct Source {
    ShaderProgram* target;
    const char* vertex;
    const char* fragment;
    const char* label;
  };
  for (const Source& s :
       {Source{&_surface, shaders::kSurfaceVertex, shaders::kSurfaceFragment, "surface"},
        Source{&_shadow, shaders::kShadowVertex, shaders::kShadowFragment, "shadow"},
        Source{&_sky, shaders::kSkyVertex, shaders::kSkyFragment, "sky"},
        Source{&_particle, shaders::kParticleVertex, shaders::kParticleFragment, "particle"}}) {
    auto program = ShaderProgram::Compile(s.vertex, s.fragment, s.label);
    if (!program) {
      error = program.Error();
      return false;
    }
    *s.target = std::move(program.Value());
  }

  glGenBuffers(1, &_instanceBuffer);
  glGenVertexArrays(1, &_skyVao);

  glGenVertexArrays(1, &_particleVao);
  glGenBuffers(1, &_particleBuffer);
  glGenBuffers(1, &_particleIndices);
  glBindVertexArray(_particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, _particleBuffer);
  const GLsizei stride = static_cast<GLsizei>(kParticleFloats * sizeof(float));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, Offset(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, Offset(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, Offset(6 * sizeof(float)));
  glBindVertexArray(0);

  glGenTextures(1, &_shadowTexture);
  glBindTexture(GL_TEXTURE_2D, _shadowTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, _shadowSize, _shadowSize, 0,
               GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &_shadowFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, _shadowFramebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _shadowTexture, 0);
  GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    error =
        "[render] the shadow map framebuffer is incomplete (status " + std::to_string(status) + ")";
    return false;
  }
  if (GLenum e = glGetError(); e != GL_NO_ERROR) {
    error = "[render] GL error " + std::to_string(e) + " while setting up the renderer";
    return false;
  }
  return true;
}

RenderSystem::~RenderSystem() {
  _context.MakeCurrent();
  _meshes.clear();
  _polylines.clear();
  glDeleteBuffers(1, &_instanceBuffer);
  glDeleteVertexArrays(1, &_skyVao);
  glDeleteVertexArrays(1, &_particleVao);
  glDeleteBuffers(1, &_particleBuffer);
  glDeleteBuffers(1, &_particleIndices);
  glDeleteFramebuffers(1, &_shadowFramebuffer);
  glDeleteFramebuffers(1, &_targetFramebuffer);
  glDeleteRenderbuffers(1, &_targetColor);
  glDeleteRenderbuffers(1, &_targetDepth);
  glDeleteTextures(1, &_shadowTexture);
}

RenderSystem::GpuMesh& RenderSystem::MeshFor(const std::string& key, const Primitive& primitive) {
  auto found = _meshes.find(key);
  if (found != _meshes.end()) return *found->second;
  MeshData data = primitive.Build();
  std::vector<float> interleaved;
  interleaved.reserve(data.vertices.size() * 6);
  for (size_t i = 0; i < data.vertices.size(); ++i) {
    const Vec3& p = data.vertices[i];
    const Vec3& n = data.normals[i];
    interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
  }
  auto mesh = std::make_unique<GpuMesh>();
  mesh->indexCount = static_cast<GLsizei>(data.indices.size());
  for (const Vec3& v : data.vertices) mesh->radius = std::max(mesh->radius, glm::length(v));
  glGenVertexArrays(1, &mesh->vao);
  glGenBuffers(1, &mesh->vertices);
  glGenBuffers(1, &mesh->indices);
  glBindVertexArray(mesh->vao);
  glBindBuffer(GL_ARRAY_BUFFER, mesh->vertices);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)),
               interleaved.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), Offset(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), Offset(3 * sizeof(float)));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->indices);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)), data.indices.data(),
               GL_STATIC_DRAW);
  for (GLuint location = 2; location <= 10; ++location) {
    glEnableVertexAttribArray(location);
    glVertexAttribDivisor(location, 1);
  }
  glBindVertexArray(0);
  GpuMesh& result = *mesh;
  _meshes.emplace(key, std::move(mesh));
  return result;
}

void RenderSystem::BindInstances(size_t firstInstance) {
  // ES 3.0 has no base instance, so each batch points the instance attributes at its own range.
  glBindBuffer(GL_ARRAY_BUFFER, _instanceBuffer);
  const size_t base = firstInstance * kInstanceFloats * sizeof(float);
  for (GLuint i = 0; i < 6; ++i) {
    glVertexAttribPointer(2 + i, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                          Offset(base + i * 4 * sizeof(float)));
  }
  for (GLuint i = 0; i < 3; ++i) {
    glVertexAttribPointer(8 + i, 3, GL_FLOAT, GL_FALSE, kInstanceStride,
                          Offset(base + (24 + i * 3) * sizeof(float)));
  }
}

void RenderSystem::Draw(GLenum mode, GLsizei count, GLsizei instances) {
  glDrawElementsInstanced(mode, count, GL_UNSIGNED_INT, nullptr, instances);
  ++_stats.drawCalls;
}

Camera* RenderSystem::ActiveCamera() const {
  Engine* engine = Engine::TryCurrent();
  if (engine == nullptr) return nullptr;
  Camera* best = nullptr;
  for (Camera* camera : engine->FindObjectsOfTypeToDraw<Camera>()) {
    if (best == nullptr || camera->depth > best->depth) best = camera;
  }
  return best;
}

void RenderSystem::Render() {
  Engine* engine = Engine::TryCurrent();
  if (engine == nullptr) return;
  if (!DrawsThisFrame()) return;
  _context.MakeCurrent();
  const int width = std::max(1, _context.DrawableWidth());
  const int height = std::max(1, _context.DrawableHeight());

  static const RenderSettings kDefaultSettings;
  const RenderSettings* settings = engine->FindObjectOfType<RenderSettings>();
  if (settings == nullptr) settings = &kDefaultSettings;

  Camera* camera = ActiveCamera();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (camera == nullptr) {
    const Color& c = settings->horizonColor;
    glClearColor(c.r, c.g, c.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }

  // With multisampling the scene goes to a multisampled target, resolved onto the screen at the
  // end of this pass; the interface then draws on the screen itself.
  const GLuint sceneTarget = PrepareMultisampleTarget(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, sceneTarget);

  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const Mat4 view = camera->ViewMatrix();
  const Mat4 viewProj = camera->ProjectionMatrix(aspect) * view;
  const Vec3 cameraPosition = camera->GetTransform().Position();
  const Vec3 cameraForward = camera->GetTransform().Forward();

  // The light and its shadow map.
  const Light* light = engine->FindObjectOfType<Light>();
  Vec3 lightDirection = math::Normalized(Vec3(-0.35f, -1.0f, 0.55f));
  Vec3 lightColor(1.0f, 0.96f, 0.9f);
  float shadowStrength = 0.6f;
  bool shadows = true;
  float shadowDistance = 40.0f;
  if (light != nullptr) {
    lightDirection = math::Normalized(light->GetTransform().Forward());
    lightColor = Rgb(light->color) * light->intensity;
    shadowStrength = std::clamp(light->shadowStrength, 0.0f, 1.0f);
    shadows = light->shadows;
    shadowDistance = std::max(1.0f, light->shadowDistance);
  }
  Mat4 lightViewProj(1.0f);
  {
    Vec3 up = std::abs(lightDirection.y) > 0.99f ? Vec3(0.0f, 0.0f, 1.0f) : math::Up;
    Mat4 lightView = glm::lookAt(Vec3(0.0f), lightDirection, up);
    // The shadowed square sits ahead of the camera; its centre snaps to whole texels so the
    // shadow edges do not crawl as the camera moves.
    Vec3 centre = cameraPosition + cameraForward * (shadowDistance * 0.4f);
    Vec3 c = Vec3(lightView * Vec4(centre, 1.0f));
    float texel = shadowDistance / static_cast<float>(_shadowSize);
    c.x = std::floor(c.x / texel) * texel;
    c.y = std::floor(c.y / texel) * texel;
    float half = shadowDistance * 0.5f;
    Mat4 projection = glm::ortho(c.x - half, c.x + half, c.y - half, c.y + half,
                                 -c.z - shadowDistance * 2.0f, -c.z + shadowDistance * 2.0f);
    lightViewProj = projection * lightView;
  }
  // Gather the meshes that either pass can see, grouped by shape so that each group is one
  // instanced call.
  const std::array<Vec4, 6> viewPlanes = FrustumPlanes(viewProj);
  const std::array<Vec4, 6> shadowPlanes = FrustumPlanes(lightViewProj);
  const bool shadowsWanted = shadows && shadowStrength > 0.0f;
  struct Entry {
    std::string key;
    GpuMesh* mesh;
    const MeshRenderer* renderer;
    Mat4 model;
    bool onScreen;
    bool inShadowMap;
  };
  std::vector<MeshRenderer*> renderers = engine->FindObjectsOfTypeToDraw<MeshRenderer>();
  std::vector<Entry> entries;
  entries.reserve(renderers.size());
  int culled = 0;
  for (MeshRenderer* r : renderers) {
    Vec3 stretch(1.0f);
    const Primitive unit = UnitShape(r->mesh, stretch);
    Mat4 model = r->GetTransform().LocalToWorldMatrix();
    if (stretch != Vec3(1.0f)) model = model * glm::scale(Mat4(1.0f), stretch);
    Entry e{unit.Key(), nullptr, r, model, false, false};
    e.mesh = &MeshFor(e.key, unit);
    const Vec3 centre(e.model[3]);
    const float scale = std::max({glm::length(Vec3(e.model[0])), glm::length(Vec3(e.model[1])),
                                  glm::length(Vec3(e.model[2]))});
    const float radius = e.mesh->radius * scale;
    e.onScreen = SphereInside(viewPlanes, centre, radius);
    e.inShadowMap = shadowsWanted && r->castShadows && SphereInside(shadowPlanes, centre, radius);
    if (!e.onScreen && !e.inShadowMap) {
      ++culled;
      continue;
    }
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });
  _instanceData.clear();
  _instanceData.reserve(entries.size() * 2 * kInstanceFloats);
  size_t instances = 0;
  auto fill = [&](std::vector<Batch>& batches, bool Entry::*pass) {
    batches.clear();
    const GpuMesh* last = nullptr;
    for (const Entry& e : entries) {
      if (!(e.*pass)) continue;
      if (e.mesh != last) {
        Batch batch;
        batch.mesh = e.mesh;
        batch.firstInstance = instances;
        batches.push_back(batch);
        last = e.mesh;
      }
      ++batches.back().instanceCount;
      ++instances;
      const float* m = glm::value_ptr(e.model);
      _instanceData.insert(_instanceData.end(), m, m + 16);
      const Material& mat = e.renderer->material;
      _instanceData.insert(_instanceData.end(),
                           {mat.color.r, mat.color.g, mat.color.b, mat.lit ? 1.0f : 0.0f,
                            mat.emissive.r, mat.emissive.g, mat.emissive.b, mat.fog ? 1.0f : 0.0f});
      glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(e.model)));
      const float* n = glm::value_ptr(normalMatrix);
      _instanceData.insert(_instanceData.end(), n, n + 9);
    }
  };
  fill(_batches, &Entry::onScreen);
  fill(_shadowBatches, &Entry::inShadowMap);
  glBindBuffer(GL_ARRAY_BUFFER, _instanceBuffer);
  const size_t instanceBytes = _instanceData.size() * sizeof(float);
  if (instanceBytes > _instanceCapacity) {
    _instanceCapacity = std::max(instanceBytes, _instanceCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_instanceCapacity), nullptr,
                 GL_DYNAMIC_DRAW);
  }
  if (instanceBytes > 0) {
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(instanceBytes),
                    _instanceData.data());
  }
  _stats.meshBatches = static_cast<int>(_batches.size());
  _stats.meshInstances = 0;
  for (const Batch& b : _batches) _stats.meshInstances += static_cast<int>(b.instanceCount);
  _stats.culled = culled;

  _stats.shadowPass = false;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // Meshes are wound counter-clockwise in the game's left-handed world; the flip into GL's
  // right-handed eye space shows them clockwise on screen.
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);
  if (shadowsWanted) {
    if (!_shadowBatches.empty()) {
      _stats.shadowPass = true;
      glBindFramebuffer(GL_FRAMEBUFFER, _shadowFramebuffer);
      glViewport(0, 0, _shadowSize, _shadowSize);
      glClear(GL_DEPTH_BUFFER_BIT);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(1.5f, 3.0f);
      _shadow.Use();
      glUniformMatrix4fv(_shadow.Uniform("u_lightViewProj"), 1, GL_FALSE,
                         glm::value_ptr(lightViewProj));
      for (const Batch& b : _shadowBatches) {
        glBindVertexArray(b.mesh->vao);
        BindInstances(b.firstInstance);
        Draw(GL_TRIANGLES, b.mesh->indexCount, static_cast<GLsizei>(b.instanceCount));
      }
      glDisable(GL_POLYGON_OFFSET_FILL);
      glBindFramebuffer(GL_FRAMEBUFFER, sceneTarget);
      glViewport(0, 0, width, height);
    }
  }

  // The main pass.
  if (camera->clearMode == Camera::ClearMode::SolidColor) {
    const Color& c = camera->backgroundColor;
    glClearColor(c.r, c.g, c.b, 1.0f);
  } else {
    const Color& c = settings->horizonColor;
    glClearColor(c.r, c.g, c.b, 1.0f);
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  _surface.Use();
  glUniformMatrix4fv(_surface.Uniform("u_viewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniformMatrix4fv(_surface.Uniform("u_lightViewProj"), 1, GL_FALSE,
                     glm::value_ptr(lightViewProj));
  glUniform3fv(_surface.Uniform("u_lightDirection"), 1, glm::value_ptr(lightDirection));
  glUniform3fv(_surface.Uniform("u_lightColor"), 1, glm::value_ptr(lightColor));
  Vec3 ambientSky = Rgb(settings->ambientSky);
  Vec3 ambientGround = Rgb(settings->ambientGround);
  Vec3 fogColor = Rgb(settings->horizonColor);
  glUniform3fv(_surface.Uniform("u_ambientSky"), 1, glm::value_ptr(ambientSky));
  glUniform3fv(_surface.Uniform("u_ambientGround"), 1, glm::value_ptr(ambientGround));
  glUniform3fv(_surface.Uniform("u_cameraPosition"), 1, glm::value_ptr(cameraPosition));
  glUniform3fv(_surface.Uniform("u_fogColor"), 1, glm::value_ptr(fogColor));
  glUniform2f(_surface.Uniform("u_fogRange"), settings->fogStart,
              settings->fog ? settings->fogEnd : settings->fogStart);
  glUniform1f(_surface.Uniform("u_shadowStrength"), shadowStrength);
  glUniform1i(_surface.Uniform("u_shadowsOn"), _stats.shadowPass ? 1 : 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, _shadowTexture);
  glUniform1i(_surface.Uniform("u_shadowMap"), 0);
  // Polylines lie just above the ground: drawn first, they hide the ground under them from the
  // depth test and it is not shaded twice.
  DrawPolylines(*engine);
  for (const Batch& b : _batches) {
    glBindVertexArray(b.mesh->vao);
    BindInstances(b.firstInstance);
    Draw(GL_TRIANGLES, b.mesh->indexCount, static_cast<GLsizei>(b.instanceCount));
  }
  // The sky goes after the opaque surfaces, on the far plane, so it only shades what they left.
  if (camera->clearMode == Camera::ClearMode::Sky) {
    DrawSky(viewProj, settings->skyColor, settings->horizonColor);
  }
  DrawParticles(*engine, view, viewProj);
  if (sceneTarget != 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneTarget);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // Leave a plain state for whoever draws next in the frame (the interface).
  glBindVertexArray(0);
  glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glFrontFace(GL_CCW);
}

void RenderSystem::SetMultisample(int samples) {
  GLint most = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &most);
  _samples = std::clamp(samples, 0, static_cast<int>(most));
  if (_samples == 1) _samples = 0;
  _targetWidth = 0;  // rebuilt on the next frame
}

GLuint RenderSystem::PrepareMultisampleTarget(int width, int height) {
  if (_samples == 0) return 0;
  if (_targetFramebuffer != 0 && width == _targetWidth && height == _targetHeight) {
    return _targetFramebuffer;
  }
  if (_targetFramebuffer == 0) {
    glGenFramebuffers(1, &_targetFramebuffer);
    glGenRenderbuffers(1, &_targetColor);
    glGenRenderbuffers(1, &_targetDepth);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, _targetColor);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, _samples, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, _targetDepth);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, _samples, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, _targetFramebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _targetColor);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _targetDepth);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  _targetWidth = width;
  _targetHeight = height;
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    // Drawing straight to the screen still works; only the smoothing is lost.
    Log::Error("[render] multisampling off: the " + std::to_string(_samples) +
               "-sample target is incomplete (status " + std::to_string(status) + ")");
    _samples = 0;
    return 0;
  }
  return _targetFramebuffer;
}

void RenderSystem::DrawSky(const Mat4& viewProj, const Color& sky, const Color& horizon) {
  _sky.Use();
  Mat4 inverse = glm::inverse(viewProj);
  glUniformMatrix4fv(_sky.Uniform("u_inverseViewProj"), 1, GL_FALSE, glm::value_ptr(inverse));
  glUniform3f(_sky.Uniform("u_skyColor"), sky.r, sky.g, sky.b);
  glUniform3f(_sky.Uniform("u_horizonColor"), horizon.r, horizon.g, horizon.b);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(_skyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++_stats.drawCalls;
  glEnable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
}

void RenderSystem::UploadPolyline(const PolylineRenderer& polyline, PolylineGpu& gpu) {
  const std::vector<Vec3>& points = polyline.Points();
  const size_t count = points.size();
  bool rebuild = gpu.revision != polyline.Revision() || gpu.width != polyline.width ||
                 gpu.heightOffset != polyline.heightOffset || count < gpu.stats.uploadedPoints;
  size_t from = 0;
  if (!rebuild) {
    if (count == gpu.stats.uploadedPoints) return;
    // The last uploaded point's joint depends on the point after it, so it is written again.
    from = gpu.stats.uploadedPoints == 0 ? 0 : gpu.stats.uploadedPoints - 1;
  }
  gpu.revision = polyline.Revision();
  gpu.width = polyline.width;
  gpu.heightOffset = polyline.heightOffset;

  glBindVertexArray(gpu.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.buffer);
  const size_t pointBytes = 2 * 3 * sizeof(float);
  if (count > gpu.stats.capacityPoints) {
    size_t capacity = std::max({count, kPolylineChunk, gpu.stats.capacityPoints * 2});
    GLuint larger = 0;
    glGenBuffers(1, &larger);
    glBindBuffer(GL_COPY_WRITE_BUFFER, larger);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(capacity * pointBytes), nullptr,
                 GL_DYNAMIC_DRAW);
    if (!rebuild && from > 0) {
      // Growth copies on the GPU; nothing already there is sent again.
      glBindBuffer(GL_COPY_READ_BUFFER, gpu.buffer);
      glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0,
                          static_cast<GLsizeiptr>(from * pointBytes));
    }
    glDeleteBuffers(1, &gpu.buffer);
    gpu.buffer = larger;
    gpu.stats.capacityPoints = capacity;
    ++gpu.stats.growths;
    glBindBuffer(GL_ARRAY_BUFFER, gpu.buffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), Offset(0));
  }

  std::vector<float> vertices;
  vertices.reserve((count - from) * 6);
  const float half = polyline.width * 0.5f;
  auto flat = [](const Vec3& v) { return Vec2(v.x, v.z); };
  auto direction = [&](size_t a, size_t b) {
    Vec2 d = flat(points[b]) - flat(points[a]);
    float length = glm::length(d);
    return length > 1e-6f ? d / length : Vec2(0.0f);
  };
  for (size_t i = from; i < count; ++i) {
    Vec2 in = i > 0 ? direction(i - 1, i) : Vec2(0.0f);
    Vec2 out = i + 1 < count ? direction(i, i + 1) : Vec2(0.0f);
    if (in == Vec2(0.0f)) in = out;
    if (out == Vec2(0.0f)) out = in;
    Vec2 tangent = in + out;
    float length = glm::length(tangent);
    tangent = length > 1e-6f ? tangent / length : (in != Vec2(0.0f) ? in : Vec2(0.0f, 1.0f));
    // Right of travel in the ground plane; the mitre keeps the ribbon's width through turns,
    // limited so that a hairpin does not throw out a spike.
    Vec2 right(tangent.y, -tangent.x);
    Vec2 rightIn(in.y, -in.x);
    float cosine = std::max(0.5f, glm::dot(right, rightIn == Vec2(0.0f) ? right : rightIn));
    Vec2 offset = right * (half / cosine);
    const Vec3& p = points[i];
    float y = p.y + polyline.heightOffset;
    vertices.insert(vertices.end(),
                    {p.x - offset.x, y, p.z - offset.y, p.x + offset.x, y, p.z + offset.y});
  }
  if (!vertices.empty()) {
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(from * pointBytes),
                    static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data());
  }
  gpu.stats.uploadedPoints = count;
  gpu.stats.lastUploadVertices = vertices.size() / 3;
  gpu.stats.verticesUploaded += vertices.size() / 3;
}

void RenderSystem::DrawPolylines(Engine& engine) {
  // GPU buffers of polylines that are gone are freed first, so a new polyline that happens to
  // reuse an address starts afresh.
  for (auto it = _polylines.begin(); it != _polylines.end();) {
    it = it->second->owner ? std::next(it) : _polylines.erase(it);
  }
  _stats.polylines = 0;
  std::vector<PolylineRenderer*> polylines = engine.FindObjectsOfTypeToDraw<PolylineRenderer>();
  if (polylines.empty()) return;
  glDisable(GL_CULL_FACE);
  // The surface shader's per-instance inputs become constants: points are already in world space.
  glVertexAttrib4f(2, 1.0f, 0.0f, 0.0f, 0.0f);
  glVertexAttrib4f(3, 0.0f, 1.0f, 0.0f, 0.0f);
  glVertexAttrib4f(4, 0.0f, 0.0f, 1.0f, 0.0f);
  glVertexAttrib4f(5, 0.0f, 0.0f, 0.0f, 1.0f);
  glVertexAttrib3f(1, 0.0f, 1.0f, 0.0f);
  glVertexAttrib3f(8, 1.0f, 0.0f, 0.0f);
  glVertexAttrib3f(9, 0.0f, 1.0f, 0.0f);
  glVertexAttrib3f(10, 0.0f, 0.0f, 1.0f);
  for (PolylineRenderer* polyline : polylines) {
    PolylineGpu& gpu = GpuOf(*polyline);
    UploadPolyline(*polyline, gpu);
    if (polyline->PointCount() < 2) continue;
    glBindVertexArray(gpu.vao);
    const Color& c = polyline->color;
    glVertexAttrib4f(6, c.r, c.g, c.b, polyline->lit ? 1.0f : 0.0f);
    glVertexAttrib4f(7, 0.0f, 0.0f, 0.0f, 1.0f);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(polyline->PointCount() * 2));
    ++_stats.drawCalls;
    ++_stats.polylines;
  }
  glEnable(GL_CULL_FACE);
}

RenderSystem::PolylineGpu& RenderSystem::GpuOf(const PolylineRenderer& polyline) {
  auto& slot = _polylines[&polyline];
  if (slot != nullptr && slot->owner.Get() != &polyline) slot.reset();
  if (slot == nullptr) {
    slot = std::make_unique<PolylineGpu>();
    slot->owner = &polyline;
    slot->revision = polyline.Revision() + 1;  // forces the first upload
    glGenVertexArrays(1, &slot->vao);
    glGenBuffers(1, &slot->buffer);
  }
  return *slot;
}

void RenderSystem::UploadPending(const PolylineRenderer& polyline) {
  _context.MakeCurrent();
  UploadPolyline(polyline, GpuOf(polyline));
  glBindVertexArray(0);
}

RenderSystem::PolylineStats RenderSystem::StatsOf(const PolylineRenderer& polyline) const {
  auto found = _polylines.find(&polyline);
  if (found == _polylines.end() || found->second->owner.Get() != &polyline) return {};
  return found->second->stats;
}

void RenderSystem::DrawParticles(Engine& engine, const Mat4& view, const Mat4& viewProj) {
  _stats.particles = 0;
  std::vector<ParticleSystem*> systems = engine.FindObjectsOfTypeToDraw<ParticleSystem>();
  size_t total = 0;
  for (ParticleSystem* s : systems) total += s->Particles().size();
  if (total == 0) return;
  // Camera axes in the world: rows of the view's rotation, with the flip of z undone.
  Vec3 right(view[0][0], view[1][0], view[2][0]);
  Vec3 up(view[0][1], view[1][1], view[2][1]);
  _particleData.clear();
  _particleData.reserve(total * 4 * kParticleFloats);
  static const float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (ParticleSystem* s : systems) {
    float shape = s->shape == ParticleSystem::Shape::Glow ? 1.0f : 0.0f;
    for (const Particle& p : s->Particles()) {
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
        Vec3 offset = (right * (x * cs - y * sn) + up * (x * sn + y * cs)) * (size * 0.5f);
        Vec3 position = p.position + offset;
        _particleData.insert(_particleData.end(),
                             {position.x, position.y, position.z, corner[0], corner[1], shape,
                              color.x, color.y, color.z, color.w});
      }
    }
  }
  glBindVertexArray(_particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, _particleBuffer);
  if (total > _particleCapacity) {
    _particleCapacity = std::max(total, _particleCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(_particleCapacity * 4 * kParticleFloats * sizeof(float)),
                 nullptr, GL_DYNAMIC_DRAW);
    std::vector<uint32_t> indices;
    indices.reserve(_particleCapacity * 6);
    for (uint32_t q = 0; q < static_cast<uint32_t>(_particleCapacity); ++q) {
      uint32_t v = q * 4;
      indices.insert(indices.end(), {v, v + 1, v + 2, v, v + 2, v + 3});
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _particleIndices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(_particleData.size() * sizeof(float)),
                  _particleData.data());
  _particle.Use();
  glUniformMatrix4fv(_particle.Uniform("u_viewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(total * 6), GL_UNSIGNED_INT, nullptr);
  ++_stats.drawCalls;
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  _stats.particles = static_cast<int>(total);
}

void RenderSystem::ScheduleScreenshot(const std::string& path, double atSeconds) {
  _screenshotPath = path;
  _screenshotAt = atSeconds;
}

bool RenderSystem::HoldsFirstPicture() const {
  // Enough for a chain of loads at the start (the main scene, then its level); a game that asks
  // for loads frame after frame is shown anyway.
  constexpr int kMaxHeldFrames = 5;
  const uint64_t frame = Time::FrameCount();
  if (_holdDecidedFor != frame) {
    _holdDecidedFor = frame;
    const Engine* engine = Engine::TryCurrent();
    _holdThisFrame = _framesEnded == 0 && _framesHeld < kMaxHeldFrames && engine != nullptr &&
                     engine->LoadsPending() && !_captureNext && !ScreenshotDue();
  }
  return _holdThisFrame;
}

bool RenderSystem::DrawsThisFrame() const {
  if (HoldsFirstPicture()) return false;
  return !_drawOnlyCaptured || _captureNext || ScreenshotDue();
}

bool RenderSystem::ScreenshotDue() const {
  return !_screenshotPath.empty() && Time::UnscaledTimeSinceStart() + 1e-9 >= _screenshotAt;
}

void RenderSystem::EndOfFrame() {
  _heldLastFrame = HoldsFirstPicture();
  if (_heldLastFrame) {
    // Nothing was drawn: the window keeps showing nothing rather than a frame without scenes.
    ++_framesHeld;
    _lastStats = _stats;
    _stats = FrameStats();
    return;
  }
  _context.MakeCurrent();
  const bool screenshotDue = ScreenshotDue();
  if (_captureNext || screenshotDue) {
    _capture.width = _context.DrawableWidth();
    _capture.height = _context.DrawableHeight();
    _capture.rgba = _context.ReadPixelsRGBA();
    _captureNext = false;
  }
  if (screenshotDue) {
    Result<bool> written = _capture.WritePng(_screenshotPath);
    if (written) {
      ++_screenshotsWritten;
      Trace::Fields fields;
      fields["path"] = _screenshotPath;
      fields["width"] = _capture.width;
      fields["height"] = _capture.height;
      Trace::Record("screenshot", fields);
      Log::Info("[render] screenshot written to " + _screenshotPath + " (" +
                std::to_string(_capture.width) + "x" + std::to_string(_capture.height) + ")");
    } else {
      Log::Error(written.Error());
    }
    _screenshotPath.clear();
  }
  _lastStats = _stats;
  _stats = FrameStats();
  ++_framesEnded;
  if (_present) {
    _context.Swap();
  } else {
    // The swap is what hands a frame's commands to the driver. Without it Mesa holds every
    // frame's commands and the buffer data they read, without end (gigabytes in a long run).
    glFlush();
  }
}

}  // namespace engine::render
