#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/engine_system.h"
#include "engine/core/object.h"
#include "engine/core/result.h"
#include "engine/math/math.h"
#include "engine/render/gl.h"
#include "engine/render/gl_context.h"
#include "engine/render/screenshot.h"
#include "engine/render/shader_program.h"

namespace engine {
class Engine;
}  // namespace engine

namespace engine::render {

class Camera;
struct Primitive;
class PolylineRenderer;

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
  struct PolylineStats {
    size_t capacityPoints = 0;
    size_t uploadedPoints = 0;
    /// Vertices sent to the GPU in all, and in the last upload.
    uint64_t verticesUploaded = 0;
    size_t lastUploadVertices = 0;
    /// Times the vertex buffer was replaced by a larger one.
    int growths = 0;
  };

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

  /// Draw calls of the last whole frame (the interface's included when it reports them).
  int DrawCallsLastFrame() const { return _lastStats.drawCalls; }
  /// Figures of the last whole frame.
  const FrameStats& LastFrameStats() const { return _lastStats; }
  /// Lets other drawers of the frame (the interface) count their draw calls here.
  void AddDrawCalls(int count) { _stats.drawCalls += count; }

  /// The camera drawn from in this frame: the enabled one of the highest depth, or nullptr.
  Camera* ActiveCamera() const;
  /// Keeps the pixels of this frame's end (before the swap) in LastCapture().
  void CaptureNextFrame() { _captureNext = true; }
  /// The pixels kept by CaptureNextFrame (empty before).
  const Screenshot& LastCapture() const { return _capture; }
  /// Writes a PNG at the end of the first frame at or after atSeconds of unscaled time.
  void ScheduleScreenshot(const std::string& path, double atSeconds = 0.0);
  /// Whether a scheduled screenshot has not been written yet.
  bool ScreenshotPending() const { return !_screenshotPath.empty(); }
  /// Number of screenshots written.
  int ScreenshotsWritten() const { return _screenshotsWritten; }
  /// Smooths the edges of the scene with this many samples per pixel (0 or 1 is off, the
  /// default; the driver's maximum at most). The interface draws over the resolved picture.
  void SetMultisample(int samples);
  /// Samples per pixel in use (0 when off).
  int Multisample() const { return _samples; }
  /// True draws only the frames whose pixels are read (a capture or a due screenshot); for a
  /// headless run that only wants its picture.
  void SetDrawOnlyCapturedFrames(bool only) { _drawOnlyCaptured = only; }
  /// False for a frame that is left undrawn: what draws over the scene (the interface) skips it
  /// too. Undrawn are the frames SetDrawOnlyCapturedFrames leaves out, and the first frames of a
  /// start that still wait for a scene load (see HoldsFirstPicture).
  bool DrawsThisFrame() const;
  /// True for a frame before anything was presented while a scene load asked for waits for the
  /// next frame: the game's first picture is the one with its scenes in it (a start that loads
  /// the main scene, which then loads the level, shows the level first, a frame sooner), never
  /// a picture without them. A picture to capture draws anyway; at most a few frames are held.
  bool HoldsFirstPicture() const;
  /// True when the last frame ended was held back (nothing drawn, nothing presented).
  bool HeldLastFrame() const { return _heldLastFrame; }
  /// False keeps frames off the screen (no swap); for benchmarks and tests.
  void SetPresent(bool present) { _present = present; }
  /// The GPU side of a polyline (all zero before its first frame).
  PolylineStats StatsOf(const PolylineRenderer& polyline) const;
  /// Sends a polyline's points that the GPU does not have yet, as a frame would before drawing
  /// it (for tools and benchmarks that measure the upload alone).
  void UploadPending(const PolylineRenderer& polyline);
  /// The context drawn into.
  GlContext& Context() const { return _context; }

 private:
  struct GpuMesh;
  struct PolylineGpu;
  struct Batch;
  explicit RenderSystem(GlContext& context);
  bool Init(std::string& error);
  GpuMesh& MeshFor(const std::string& key, const Primitive& primitive);
  void DrawSky(const Mat4& viewProj, const Color& sky, const Color& horizon);
  void DrawPolylines(Engine& engine);
  void UploadPolyline(const PolylineRenderer& polyline, PolylineGpu& gpu);
  PolylineGpu& GpuOf(const PolylineRenderer& polyline);
  void DrawParticles(Engine& engine, const Mat4& view, const Mat4& viewProj);
  void BindInstances(size_t firstInstance);
  GLuint PrepareMultisampleTarget(int width, int height);
  bool ScreenshotDue() const;
  void Draw(GLenum mode, GLsizei count, GLsizei instances);

  GlContext& _context;
  ShaderProgram _surface;
  ShaderProgram _shadow;
  ShaderProgram _sky;
  ShaderProgram _particle;
  std::unordered_map<std::string, std::unique_ptr<GpuMesh>> _meshes;
  std::unordered_map<const PolylineRenderer*, std::unique_ptr<PolylineGpu>> _polylines;
  std::vector<Batch> _batches;
  std::vector<Batch> _shadowBatches;
  std::vector<float> _instanceData;
  std::vector<float> _particleData;
  GLuint _instanceBuffer = 0;
  size_t _instanceCapacity = 0;
  GLuint _skyVao = 0;
  GLuint _particleVao = 0;
  GLuint _particleBuffer = 0;
  GLuint _particleIndices = 0;
  size_t _particleCapacity = 0;
  GLuint _shadowTexture = 0;
  GLuint _shadowFramebuffer = 0;
  int _shadowSize = 1024;
  int _samples = 0;
  GLuint _targetFramebuffer = 0;
  GLuint _targetColor = 0;
  GLuint _targetDepth = 0;
  int _targetWidth = 0;
  int _targetHeight = 0;
  FrameStats _stats;
  FrameStats _lastStats;
  Screenshot _capture;
  bool _captureNext = false;
  std::string _screenshotPath;
  double _screenshotAt = 0.0;
  int _screenshotsWritten = 0;
  bool _present = true;
  bool _drawOnlyCaptured = false;
  /// Frames ended so far, other than held ones.
  uint64_t _framesEnded = 0;
  /// Frames held back at the start, waiting for a scene load.
  int _framesHeld = 0;
  bool _heldLastFrame = false;
  /// The frame whose hold was decided, and the decision: the same all through one frame, even
  /// if a load is asked for while it draws.
  mutable uint64_t _holdDecidedFor = UINT64_MAX;
  mutable bool _holdThisFrame = false;
};

/// Adds a RenderSystem for context to the engine; the error says why it could not start.
Result<RenderSystem*> Install(Engine& engine, GlContext& context);

}  // namespace engine::render
