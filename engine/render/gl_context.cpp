#include "engine/render/gl_context.h"

#include "engine/render/gl.h"

#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace engine::render {
namespace {

// SDL_GetError holds the latest message, so call this right after the failing call, before another
// SDL call can replace it.
std::string SdlFailure(const std::string& step) {
  return "[render] " + step + " failed: " + SDL_GetError();
}

// The game reads keys and the pointer, never text. SDL's X11 start opens an input method in the
// locale of the environment, and in a UTF-8 locale that parses X11's whole compose table, some
// 8 ms of every start (measured under Xvfb). Under LC_ALL=C it is not loaded. SDL sets the
// locale for that call alone and puts it back; this puts the environment back. The environment
// is not safe to change while other threads read it, so this runs before any are started.
bool StartVideo() {
#if defined(__linux__)
  const char* current = std::getenv("LC_ALL");
  const std::optional<std::string> saved =
      current ? std::optional<std::string>(current) : std::nullopt;
  setenv("LC_ALL", "C", 1);
  const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (saved) {
    setenv("LC_ALL", saved->c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  return started;
#else
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
#endif
}

}  // namespace

struct GlContext::Native {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool videoInitialised = false;
};

GlContext::GlContext() : _native(std::make_unique<Native>()) {}

Result<std::unique_ptr<GlContext>> GlContext::Create(const GlContextSettings& settings) {
  using R = Result<std::unique_ptr<GlContext>>;
  std::unique_ptr<GlContext> context(new GlContext());
  context->_settings = settings;

  if (settings.offscreen) {
    // SDL picks the first driver that opens; without a display it tries Wayland and X11 first
    // and may fall back badly, so the offscreen driver is named outright. If video is already
    // running on another driver it is restarted, which only happens in tools and tests.
    const char* current = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    if (current != nullptr && std::string(current) != "offscreen") {
      return R::Failure("[render] an offscreen context was asked for while SDL video runs on '" +
                        std::string(current) + "'");
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  }
  if (!StartVideo()) return R::Failure(SdlFailure("SDL video start"));
  context->_native->videoInitialised = true;
  if (settings.afterVideoStart) settings.afterVideoStart();

  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (settings.offscreen) flags |= SDL_WINDOW_HIDDEN;
  context->_native->window =
      SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       settings.width, settings.height, flags);
  if (context->_native->window == nullptr) return R::Failure(SdlFailure("window creation"));
  context->_native->context = SDL_GL_CreateContext(context->_native->window);
  if (context->_native->context == nullptr)
    return R::Failure(SdlFailure("OpenGL ES 3.0 context creation"));
  if (SDL_GL_MakeCurrent(context->_native->window, context->_native->context) != 0) {
    return R::Failure(SdlFailure("making the GL context current"));
  }
  context->_vsyncActive = settings.vsync && SDL_GL_SetSwapInterval(1) == 0;
  if (!settings.vsync) SDL_GL_SetSwapInterval(0);
  return R(std::move(context));
}

GlContext::~GlContext() {
  if (_native->context != nullptr) SDL_GL_DeleteContext(_native->context);
  if (_native->window != nullptr) SDL_DestroyWindow(_native->window);
  if (_native->videoInitialised) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int GlContext::DrawableWidth() const {
  int width = 0;
  int height = 0;
  SDL_GL_GetDrawableSize(_native->window, &width, &height);
  return width;
}

int GlContext::DrawableHeight() const {
  int width = 0;
  int height = 0;
  SDL_GL_GetDrawableSize(_native->window, &width, &height);
  return height;
}

int GlContext::WindowWidth() const {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(_native->window, &width, &height);
  return width;
}

int GlContext::WindowHeight() const {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(_native->window, &width, &height);
  return height;
}

void GlContext::MakeCurrent() { SDL_GL_MakeCurrent(_native->window, _native->context); }

void GlContext::Swap() { SDL_GL_SwapWindow(_native->window); }

std::string GlContext::VideoDriver() const {
  const char* name = SDL_GetCurrentVideoDriver();
  return name != nullptr ? name : "";
}

}  // namespace engine::render
