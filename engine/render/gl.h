#pragma once

// The one place the renderer and the interface toolkit get their OpenGL ES 3.0 declarations from.
#include <GLES3/gl3.h>
