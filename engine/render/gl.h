#pragma once

// The one place the renderer and the interface toolkit get their OpenGL ES 3.0 declarations from.
#include <GLES3/gl3.h>

#include <cstddef>

namespace engine::render {

/// A byte offset into the bound buffer, as glVertexAttribPointer and glDrawElements take it.
inline const void* BufferOffset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

}  // namespace engine::render
