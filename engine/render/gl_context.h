#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/result.h"

namespace engine::render {

/// How to open the window and its GL context.
struct GlContextSettings {
  /// Window size in screen units (the drawable may be larger on high-DPI screens).
  int width = 540;
  int height = 960;
  std::string title = "Cargo Road";
  /// True renders without a display through SDL's offscreen driver (EGL on Mesa).
  bool offscreen = false;
  bool resizable = true;
  /// Asks for a swap interval of 1; VsyncActive() tells whether the driver gave it.
  bool vsync = true;
  /// Called once SDL's video has started, before the window and its context open (most of the
  /// time Create takes): start here what should run meanwhile on other threads. SDL's start
  /// changes the environment for a moment, so no other thread may be running before it.
  std::function<void()> afterVideoStart;
};

/// A window with an OpenGL ES 3.0 context (8-bit RGBA, 24-bit depth): an SDL window on the desktop
/// (gl_context.cpp), the page's canvas with WebGL 2 in the browser (web/gl_context_web.cpp), chosen
/// by the build. Owns both; closes them, and on the desktop its hold on SDL's video subsystem,
/// when destroyed. Main thread only.
class GlContext {
 public:
  /// Opens the window and the context and makes it current; the message says which step failed
  /// and SDL's reason.
  static Result<std::unique_ptr<GlContext>> Create(const GlContextSettings& settings);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  /// Width of the drawable in pixels.
  int DrawableWidth() const;
  /// Height of the drawable in pixels.
  int DrawableHeight() const;
  /// Makes this context current on the calling thread.
  void MakeCurrent();
  /// Presents the back buffer.
  void Swap();
  /// Width of the window in screen units (the drawable's on a screen of density 1).
  int WindowWidth() const;
  /// Height of the window in screen units.
  int WindowHeight() const;
  /// The settings it was opened with.
  const GlContextSettings& Settings() const { return _settings; }
  /// True when the driver accepted a swap interval of 1.
  bool VsyncActive() const { return _vsyncActive; }
  /// Name of SDL's video driver in use ("x11", "wayland", "offscreen"...).
  std::string VideoDriver() const;
  /// The GL renderer's name (GL_RENDERER), e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
  std::string RendererName() const;
  /// True for renderers that rasterise on the CPU (llvmpipe, softpipe, SwiftShader).
  bool IsSoftwareRenderer() const;
  /// The pixels of the back buffer as RGBA bytes, rows bottom-up (GL order). Read before Swap().
  std::vector<uint8_t> ReadPixelsRGBA() const;

 private:
  // The platform's window and context, defined by each backend.
  struct Native;

  GlContext();
  GlContextSettings _settings;
  std::unique_ptr<Native> _native;
  bool _vsyncActive = false;
};

}  // namespace engine::render
