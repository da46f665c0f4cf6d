/*
 * Forwards draw calls to GL and adds one to a process-wide counter after each. An instanced draw
 * counts once, however many instances it has.
 */
#include "engine/render/gl_draw.h"

#include <atomic>

namespace engine::render {
namespace {

// Relaxed order is enough throughout: the count is a plain tally and publishes no other data
// between threads.
std::atomic<uint64_t> g_calls{0};

}  // namespace

void GlDraw::Arrays(GLenum mode, GLint first, GLsizei count) {
  glDrawArrays(mode, first, count);
  g_calls.fetch_add(1, std::memory_order_relaxed);
}

void GlDraw::Elements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  glDrawElements(mode, count, type, indices);
  g_calls.fetch_add(1, std::memory_order_relaxed);
}

void GlDraw::ElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                               GLsizei instances) {
  glDrawElementsInstanced(mode, count, type, indices, instances);
  g_calls.fetch_add(1, std::memory_order_relaxed);
}

uint64_t GlDraw::Calls() { return g_calls.load(std::memory_order_relaxed); }

}  // namespace engine::render
