// The browser's GlContext: a WebGL 2 context on the page's canvas (#canvas) through
// emscripten/html5.h. The page sizes the canvas; the drawable is its size in device pixels.
#include "engine/render/gl.h"
#include "engine/render/gl_context.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

namespace engine::render {
namespace {

constexpr const char* kCanvas = "#canvas";

// clang-format off
EM_JS(int, cargoroad_web_antialias, (), {
  return window.cargoroadWeb && window.cargoroadWeb.softwareGl ? 0 : 1;
});
// clang-format on

}  // namespace

struct GlContext::Native {
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle = 0;
};

GlContext::GlContext() : _native(std::make_unique<Native>()) {}

Result<std::unique_ptr<GlContext>> GlContext::Create(const GlContextSettings& settings) {
  using R = Result<std::unique_ptr<GlContext>>;
  std::unique_ptr<GlContext> context(new GlContext());
  context->_settings = settings;
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = EM_FALSE;
  attributes.depth = EM_TRUE;
  attributes.stencil = EM_FALSE;
  // The browser smooths the edges of the canvas itself; a multisampled buffer of the renderer's
  // own could not be blitted to it (WebGL wants the formats to match). A software renderer (the
  // page tells, see web/cargoroad_web.js) is left without: there the samples cost most of a
  // frame.
  attributes.antialias = cargoroad_web_antialias() ? EM_TRUE : EM_FALSE;
  // The compositor keeps the last frame on screen; nothing reads the canvas back after it.
  attributes.preserveDrawingBuffer = EM_FALSE;
  attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  attributes.failIfMajorPerformanceCaveat = EM_FALSE;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle = emscripten_webgl_create_context(kCanvas, &attributes);
  if (handle <= 0) {
    return R::Failure("[render] WebGL 2 context creation failed (error " +
                      std::to_string(static_cast<long>(handle)) + "); the browser has no WebGL 2");
  }
  if (emscripten_webgl_make_context_current(handle) != EMSCRIPTEN_RESULT_SUCCESS) {
    emscripten_webgl_destroy_context(handle);
    return R::Failure("[render] making the WebGL 2 context current failed");
  }
  context->_native->handle = handle;
  // The browser paces frames with requestAnimationFrame, which follows the display.
  context->_vsyncActive = true;
  return R(std::move(context));
}

GlContext::~GlContext() {
  // The browser has no video subsystem to start or stop.
  if (_native->handle > 0) emscripten_webgl_destroy_context(_native->handle);
}

int GlContext::DrawableWidth() const {
  int width = 0;
  int height = 0;
  emscripten_get_canvas_element_size(kCanvas, &width, &height);
  return width;
}

int GlContext::DrawableHeight() const {
  int width = 0;
  int height = 0;
  emscripten_get_canvas_element_size(kCanvas, &width, &height);
  return height;
}

// The page sizes the canvas in CSS pixels; the game works in the canvas's own pixels.
int GlContext::WindowWidth() const { return DrawableWidth(); }

int GlContext::WindowHeight() const { return DrawableHeight(); }

void GlContext::MakeCurrent() { emscripten_webgl_make_context_current(_native->handle); }

// The browser presents the canvas when the frame's callback returns.
void GlContext::Swap() {}

std::string GlContext::VideoDriver() const { return "webgl2"; }

}  // namespace engine::render
