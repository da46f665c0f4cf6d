#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/result.h"
#include "engine/core/engine_system.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/render/draw_lists.h"
#include "engine/render/frame_presenter.h"
#include "engine/render/gl.h"
#include "engine/render/gl_context.h"
#include "engine/render/main_pass.h"
#include "engine/render/mesh_batcher.h"
#include "engine/render/particle_pass.h"
#include "engine/render/polyline_pass.h"
#include "engine/render/scene_target.h"
#include "engine/render/screenshot.h"
#include "engine/render/shadow_pass.h"

namespace engine {
class Engine;
}  // namespace engine

namespace engine::render {

class Camera;
class MeshDrawer;
class PolylineRenderer;
class RenderSettings;

/// Draws the running scenes into a GlContext once per frame: sky, shadow map, meshes batched by
/// shape into instanced calls, polylines, then particles. Presents the frame at the end of the
/// frame, after the interface has drawn, and takes screenshots just before that. Owns its GPU
/// objects; the context must outlive it.
class RenderSystem : public EngineSystem {
 public:
  /// Figures of one frame.
  struct FrameStats {
    int drawCalls = 0;
    int meshBatches = 0;
    int meshInstances = 0;
    /// Renderers skipped because neither the camera nor the shadow map could see them.
    int culled = 0;
    int polylines = 0;
    int particles = 0;
    bool shadowPass = false;
  };
  /// What the GPU side of one polyline has been through.
  using PolylineStats = render::PolylineStats;

  /// Compiles the shaders and makes the GPU objects in the current context; the error names the
  /// shader that failed.
  static Result<std::unique_ptr<RenderSystem>> Create(GlContext& context);
  ~RenderSystem() override;
  RenderSystem(const RenderSystem&) = delete;
  RenderSystem& operator=(const RenderSystem&) = delete;

  /// Draws the scene from the active camera.
  void Render() override;
  /// Takes a due screenshot, then presents the frame.
  void EndOfFrame() override;

  /// Draw calls of the last whole frame: every glDraw* call made through GlDraw between the
  /// end of the frame before and the end of that one (the interface's included).
  int DrawCallsLastFrame() const { return _lastStats.drawCalls; }
  /// Figures of the last whole frame.
  const FrameStats& LastFrameStats() const { return _lastStats; }

  /// Whether casters are drawn only into the part of the shadow map that lit surfaces on screen
  /// read (on unless turned off, to compare with the whole map).
  void SetShadowRegionCut(bool on) { _batcher.SetShadowRegionCut(on); }
  /// Whether planes leave out on screen what solid boxes hide of them (on unless turned off).
  void SetHiddenPlaneCut(bool on) { _batcher.SetHiddenPlaneCut(on); }

  /// The camera drawn from in this frame: the enabled one of the highest depth, or nullptr.
  Camera* ActiveCamera() const;
  /// Keeps the pixels of this frame's end (before the swap) in LastCapture().
  void CaptureNextFrame() { _presenter.CaptureNextFrame(); }
  /// The pixels kept by CaptureNextFrame (empty before).
  const Screenshot& LastCapture() const { return _presenter.LastCapture(); }
  /// Writes a PNG at the end of the first frame at or after atSeconds of unscaled time.
  void ScheduleScreenshot(const std::string& path, double atSeconds = 0.0);
  /// Whether a scheduled screenshot has not been written yet.
  bool ScreenshotPending() const { return _presenter.ScreenshotPending(); }
  /// Number of screenshots written.
  int ScreenshotsWritten() const { return _presenter.ScreenshotsWritten(); }
  /// Smooths the edges of the scene with this many samples per pixel (0 or 1 is off, the
  /// default; the driver's maximum at most). The interface draws over the resolved picture.
  void SetMultisample(int samples);
  /// Samples per pixel in use (0 when off).
  int Multisample() const { return _mainPass.Multisample(); }
  /// Draws the scene (shadow map aside) at this share of the screen's resolution along each
  /// axis, stretched over the screen before the interface, which keeps the screen's own pixels;
  /// 1, the default, draws it straight to the screen. Kept within [0.25, 1]; the platform sets
  /// it (the web build from its frame rate).
  void SetRenderScale(float scale) { _sceneTarget.SetScale(scale); }
  /// The render scale in use.
  float RenderScale() const { return _sceneTarget.Scale(); }
  /// The size the scene was drawn at in the last frame drawn (the screen's at scale 1).
  void LastSceneSize(int& width, int& height) const {
    width = _lastSceneWidth;
    height = _lastSceneHeight;
  }
  /// True draws only the frames whose pixels are read (a capture or a due screenshot); for a
  /// headless run that only wants its picture.
  void SetDrawOnlyCapturedFrames(bool only) { _presenter.SetDrawOnlyCapturedFrames(only); }
  /// False for a frame that is left undrawn: what draws over the scene (the interface) skips it
  /// too. Undrawn are the frames SetDrawOnlyCapturedFrames leaves out, and the first frames of a
  /// start that still wait for a scene load (see HoldsFirstPicture).
  bool DrawsThisFrame() const { return _presenter.DrawsThisFrame(); }
  /// True for a frame before anything was presented while a scene load asked for waits for the
  /// next frame: the game's first picture is the one with its scenes in it (a start that loads
  /// the main scene, which then loads the level, shows the level first, a frame sooner), never
  /// a picture without them. A picture to capture draws anyway; at most a few frames are held.
  bool HoldsFirstPicture() const { return _presenter.HoldsFirstPicture(); }
  /// True when the last frame ended was held back (nothing drawn, nothing presented).
  bool HeldLastFrame() const { return _presenter.HeldLastFrame(); }
  /// False keeps frames off the screen (no swap); for benchmarks and tests.
  void SetPresent(bool present) { _presenter.SetPresent(present); }
  /// The GPU side of a polyline (all zero before its first frame).
  PolylineStats StatsOf(const PolylineRenderer& polyline) const;
  /// Sends a polyline's points that the GPU does not have yet, as a frame would before drawing
  /// it (for tools and benchmarks that measure the upload alone).
  void UploadPending(const PolylineRenderer& polyline);
  /// The context drawn into.
  GlContext& Context() const { return _context; }

 private:
  /// What one frame is drawn from.
  struct View {
    Camera* camera = nullptr;
    const RenderSettings* settings = nullptr;
    /// The screen's drawable.
    int width = 1;
    int height = 1;
    /// What the scene is drawn into: the scaled target or the screen.
    SceneTarget::Frame scene;
    Mat4 view{1.0f};
    Mat4 viewProj{1.0f};
  };
  explicit RenderSystem(GlContext& context);
  bool Init(std::string& error);
  /// Binds the screen and finds the camera; without one, clears to the horizon and gives none.
  View BeginFrame(Engine& engine);
  /// Culls and batches the mesh renderers for both passes and uploads their instances.
  void GatherMeshes(const View& view, const LightSetup& light);
  void DrawShadowPass(const LightSetup& light);
  void DrawMainPass(const View& view, const LightSetup& light);
  /// Leaves a plain state for whoever draws next in the frame (the interface).
  static void LeavePlainState();

  friend struct DrawLists;
  friend Result<RenderSystem*> Install(Engine& engine, GlContext& context);

  GlContext& _context;
  /// What is drawn, by type; read (and so compacted) by const ActiveCamera too.
  mutable DrawLists _lists;
  std::unique_ptr<MeshDrawer> _meshes;
  MeshBatcher _batcher;
  std::vector<MeshBatcher::Item> _items;
  ShadowPass _shadowPass;
  MainPass _mainPass;
  PolylinePass _polylines;
  ParticlePass _particles;
  SceneTarget _sceneTarget;
  int _lastSceneWidth = 0;
  int _lastSceneHeight = 0;
  FramePresenter _presenter;
  FrameStats _stats;
  FrameStats _lastStats;
  /// GlDraw's count at the end of the last frame.
  uint64_t _callsAtFrameEnd = 0;
};

/// Adds a RenderSystem for context to the engine; the error says why it could not start.
Result<RenderSystem*> Install(Engine& engine, GlContext& context);

}  // namespace engine::render
