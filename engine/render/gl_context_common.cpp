// What a GlContext asks of GL itself, the same on the desktop (gl_context.cpp, SDL) and in the
// browser (web/gl_context_web.cpp, WebGL 2).
#include "engine/render/gl.h"
#include "engine/render/gl_context.h"

namespace engine::render {

// Falls back to an empty string when glGetString gives null, as it does without a current context;
// a std::string cannot be built from null.
std::string GlContext::RendererName() const {
  const GLubyte* name = glGetString(GL_RENDERER);
  return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

bool GlContext::IsSoftwareRenderer() const {
  const std::string name = RendererName();
  for (const char* software : {"llvmpipe", "softpipe", "SwiftShader"}) {
    if (name.find(software) != std::string::npos) return true;
  }
  return false;
}

std::vector<uint8_t> GlContext::ReadPixelsRGBA() const {
  const int width = DrawableWidth();
  const int height = DrawableHeight();
  // Each factor is widened before multiplying, so a large drawable does not overflow int.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  // The caller's read binding is kept and put back below, since the pixels must come from
  // framebuffer 0 whatever is bound now.
  GLint readFramebuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  return pixels;
}

}  // namespace engine::render
