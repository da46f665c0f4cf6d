/*
 * Turns the components held in the draw lists into one picture per frame. Render picks the camera,
 * gathers the meshes into batches that serve both the shadow map and the screen, and then runs the
 * passes. Their order matters: the shadow pass sets depth and culling state that the main pass
 * relies on, and records whether there is a shadow map to read. Figures collect in _stats during
 * the frame, and EndOfFrame moves them to _lastStats and starts afresh.
 */
#include "engine/render/render_system.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/gl_draw.h"
#include "engine/render/light.h"
#include "engine/render/mesh_drawer.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/polyline_renderer.h"
#include "engine/render/render_settings.h"

namespace engine::render {

// The context is made current before construction because Init makes GL objects in it. If Init
// fails, the unique_ptr destroys the partly built system and the caller gets the error text.
Result<std::unique_ptr<RenderSystem>> RenderSystem::Create(GlContext& context) {
  context.MakeCurrent();
  std::unique_ptr<RenderSystem> system(new RenderSystem(context));
  std::string error;
  if (!system->Init(error)) return Result<std::unique_ptr<RenderSystem>>::Failure(error);
  return Result<std::unique_ptr<RenderSystem>>(std::move(system));
}

// The raw pointer is taken before ownership moves to the engine. The caller gets it as a
// non-owning pointer, valid while the engine keeps the system.
Result<RenderSystem*> Install(Engine& engine, GlContext& context) {
  auto system = RenderSystem::Create(context);
  if (!system) return Result<RenderSystem*>::Failure(system.Error());
  RenderSystem* raw = system.Value().get();
  engine.AddSystem(std::move(system.Value()));
  // What already runs joins the lists once; from now on components join and leave themselves.
  DrawLists& lists = raw->_lists;
  for (Camera* c : engine.FindObjectsOfTypeToDraw<Camera>()) lists.cameras.Add(*c);
  for (MeshRenderer* m : engine.FindObjectsOfTypeToDraw<MeshRenderer>()) lists.meshes.Add(*m);
  for (ParticleSystem* p : engine.FindObjectsOfTypeToDraw<ParticleSystem>()) {
    lists.particles.Add(*p);
  }
  for (PolylineRenderer* p : engine.FindObjectsOfTypeToDraw<PolylineRenderer>()) {
    lists.polylines.Add(*p);
  }
  return raw;
}

// Gives nullptr when there is no current engine or it has no RenderSystem, as in a run without a
// window, so callers must check.
DrawLists* DrawLists::Current() {
  Engine* engine = Engine::TryCurrent();
  if (engine == nullptr) return nullptr;
  RenderSystem* render = engine->GetSystem<RenderSystem>();
  return render != nullptr ? &render->_lists : nullptr;
}

RenderSystem::RenderSystem(GlContext& context) : _context(context) {}

bool RenderSystem::Init(std::string& error) {
  // Evaluation stops at the first pass that fails, so its message is the one left in error.
  if (!_mainPass.Init(error) || !_shadowPass.Init(error) || !_particles.Init(error)) return false;
  _meshes = std::make_unique<MeshDrawer>();
  // GL keeps an error until it is read, so this one check covers all the set-up calls above. An
  // error left in the context from before Init would be reported here too.
  if (GLenum e = glGetError(); e != GL_NO_ERROR) {
    error = "[render] GL error " + std::to_string(e) + " while setting up the renderer";
    return false;
  }
  return true;
}

// The body runs before the members are destroyed, so the context is current when they release
// their GPU objects.
RenderSystem::~RenderSystem() { _context.MakeCurrent(); }

Camera* RenderSystem::ActiveCamera() const {
  Camera* best = nullptr;
  for (Camera* camera : _lists.cameras.Items()) {
    // The strict comparison lets the earlier camera in the list win a tie: depths 0, 1, 1 pick the
    // second. An empty list gives nullptr.
    if (best == nullptr || camera->depth > best->depth) best = camera;
  }
  return best;
}

void RenderSystem::SetMultisample(int samples) { _mainPass.SetMultisample(samples); }

void RenderSystem::Render() {
  Engine* engine = Engine::TryCurrent();
  if (engine == nullptr || !DrawsThisFrame()) return;
  _context.MakeCurrent();
  const View view = BeginFrame(*engine);
  // BeginFrame has already cleared the screen in this case, so there is nothing left to draw.
  if (view.camera == nullptr) return;
  // With multisampling the scene goes to a multisampled target, resolved onto the screen at the
  // end of this pass; the interface then draws on the screen itself. At a render scale below 1
  // the scene (multisampled or not) ends in the scaled target, stretched over the screen last.
  const SceneTarget::Frame& scene = view.scene;
  const GLuint multisampled = _mainPass.Target(scene.width, scene.height);
  const GLuint target = multisampled != 0 ? multisampled : scene.framebuffer;
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  // When drawing straight to the screen, the viewport set in BeginFrame already fits.
  if (scene.framebuffer != 0) glViewport(0, 0, scene.width, scene.height);
  const LightSetup light =
      _shadowPass.Setup(engine->FindObjectOfType<Light>(), view.camera->GetTransform().Position(),
                        view.camera->GetTransform().Forward());
  GatherMeshes(view, light);
  DrawShadowPass(light);
  // The shadow pass draws into its own map, so the scene's framebuffer and viewport have to be set
  // again. If it was skipped, they still stand.
  if (_stats.shadowPass) {
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, scene.width, scene.height);
  }
  DrawMainPass(view, light);
  _stats.particles = _particles.Draw(_lists.particles.Items(), view.view, view.viewProj);
  if (scene.framebuffer == 0) {
    _mainPass.Resolve(target, scene.width, scene.height);
  } else {
    if (multisampled != 0) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampled);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene.framebuffer);
      // GL ES resolves a multisampled framebuffer only between equal rectangles, so this copy
      // keeps the scaled size and the stretching is left to Present.
      glBlitFramebuffer(0, 0, scene.width, scene.height, 0, 0, scene.width, scene.height,
                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    _sceneTarget.Present(scene, view.width, view.height);
  }
  _lastSceneWidth = scene.width;
  _lastSceneHeight = scene.height;
  LeavePlainState();
}

RenderSystem::View RenderSystem::BeginFrame(Engine& engine) {
  View view;
  // At least 1 in each direction, so that a window of zero height cannot cause a division by zero
  // in the aspect ratio.
  view.width = std::max(1, _context.DrawableWidth());
  view.height = std::max(1, _context.DrawableHeight());
  // Static because the view keeps a pointer to it after this function returns.
  static const RenderSettings kDefaultSettings;
  view.settings = engine.FindObjectOfType<RenderSettings>();
  if (view.settings == nullptr) view.settings = &kDefaultSettings;
  view.camera = ActiveCamera();
  view.scene.width = view.width;
  view.scene.height = view.height;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, view.width, view.height);
  // glClear obeys the write masks, so a mask left off by an earlier drawer would keep old depth or
  // colour in place.
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (view.camera == nullptr) {
    const Color& c = view.settings->horizonColor;
    glClearColor(c.r, c.g, c.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return view;
  }
  view.scene = _sceneTarget.Begin(view.width, view.height);
  // Taken from the screen, not the scaled target: 1920 by 1080 gives 1.78 at any render scale, and
  // the picture has the right proportions once stretched.
  const float aspect = static_cast<float>(view.width) / static_cast<float>(view.height);
  view.view = view.camera->ViewMatrix();
  view.viewProj = view.camera->ProjectionMatrix(aspect) * view.view;
  return view;
}

// Fills one item per renderer at the same index, then builds the batches for both passes. The
// items point into the renderers' materials, so they are refilled each time rather than kept.
void RenderSystem::GatherMeshes(const View& view, const LightSetup& light) {
  const std::vector<MeshRenderer*>& renderers = _lists.meshes.Items();
  _items.resize(renderers.size());
  for (size_t i = 0; i < renderers.size(); ++i) {
    MeshRenderer& r = *renderers[i];
    // The mesh, and so its key, is worked out again only when the shape changed.
    MeshRenderer::BatchCache& cache = r._batchCache;
    // The table is compared as well as the shape, because a mesh handle cached from another
    // MeshDrawer means nothing in this one.
    if (cache.table != _meshes.get() || !(cache.shape == r.mesh)) {
      // UnitShape also writes cache.stretch, which is applied to the model matrix below, so
      // renderers of different sizes can share a mesh when their unit shapes have equal keys.
      const Primitive unit = UnitShape(r.mesh, cache.stretch);
      cache.mesh = _meshes->MeshFor(unit.Key(), unit);
      cache.meshRadius = _meshes->Radius(cache.mesh);
      cache.shape = r.mesh;
      cache.table = _meshes.get();
    }
    MeshBatcher::Item& item = _items[i];
    item.model = r.GetTransform().LocalToWorldMatrix();
    // Multiplied on the right, so the stretch acts in object space before the object's own
    // rotation and position.
    if (cache.stretch != Vec3(1.0f))
      item.model = item.model * glm::scale(Mat4(1.0f), cache.stretch);
    item.mesh = cache.mesh;
    item.meshRadius = cache.meshRadius;
    item.meshLow = _meshes->Low(cache.mesh);
    item.meshHigh = _meshes->High(cache.mesh);
    item.material = &r.material;
    item.castShadows = r.castShadows;
    item.shape = BatcherShape(r.mesh, item.solidInset);
  }
  _batcher.Build(_items, view.viewProj, light.viewProj, light.shadowsWanted, _shadowPass.Size());
  // Both passes draw from this instance data, so it must be uploaded before either of them runs.
  _meshes->Upload(_batcher.InstanceData());
  _stats.meshBatches = static_cast<int>(_batcher.MainBatches().size());
  _stats.meshInstances = _batcher.MainInstances();
  _stats.culled = _batcher.Culled();
}

void RenderSystem::DrawShadowPass(const LightSetup& light) {
  _stats.shadowPass = false;
  // This state is set ahead of the early return because the main pass needs it even in a frame
  // without shadows. GL_LEQUAL also lets the sky through at the far plane.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // Meshes are wound counter-clockwise in the game's left-handed world; the flip into GL's
  // right-handed eye space shows them clockwise on screen.
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);
  if (!light.shadowsWanted || _batcher.ShadowBatches().empty()) return;
  _stats.shadowPass = true;
  _shadowPass.Draw(*_meshes, _batcher.ShadowBatches(), _batcher.InstanceData(), light.viewProj,
                   _batcher.Region());
}

void RenderSystem::DrawMainPass(const View& view, const LightSetup& light) {
  // Passing _stats.shadowPass keeps the main pass from using a map that was not drawn this frame.
  _mainPass.Begin(*view.camera, *view.settings, light, view.viewProj, _stats.shadowPass,
                  _shadowPass.Texture());
  // Polylines lie just above the ground: drawn first, they hide the ground under them from the
  // depth test and it is not shaded twice.
  _stats.polylines = _polylines.Draw(_lists.polylines.Items());
  _meshes->Draw(_batcher.MainBatches());
  // The sky goes after the opaque surfaces, on the far plane, so it only shades what they left.
  if (view.camera->clearMode == Camera::ClearMode::Sky) {
    _mainPass.DrawSky(view.viewProj, view.settings->skyColor, view.settings->horizonColor,
                      view.scene.width, view.scene.height);
  }
}

// Puts these settings back to GL's initial values. Depth writes are among them, since a later
// depth clear would do nothing with them off.
void RenderSystem::LeavePlainState() {
  glBindVertexArray(0);
  glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glFrontFace(GL_CCW);
}

void RenderSystem::ScheduleScreenshot(const std::string& path, double atSeconds) {
  _presenter.ScheduleScreenshot(path, atSeconds);
}

void RenderSystem::EndOfFrame() {
  _presenter.EndOfFrame(_context);
  // Every draw call of the frame, the interface's and any other drawer's included, as counted
  // where it reached GL.
  const uint64_t calls = GlDraw::Calls();
  // GlDraw's counter keeps running, so a frame's share is a difference: 1250 now and 1200 at the
  // last frame's end make 50 calls.
  _stats.drawCalls = static_cast<int>(calls - _callsAtFrameEnd);
  _callsAtFrameEnd = calls;
  _lastStats = _stats;
  // Starting from zero means that a frame Render leaves undrawn reports no batches or particles
  // instead of repeating old figures.
  _stats = FrameStats();
}

void RenderSystem::UploadPending(const PolylineRenderer& polyline) {
  // This can be called outside Render, where another context may be current.
  _context.MakeCurrent();
  _polylines.UploadPending(polyline);
}

RenderSystem::PolylineStats RenderSystem::StatsOf(const PolylineRenderer& polyline) const {
  return _polylines.StatsOf(polyline);
}

}  // namespace engine::render
