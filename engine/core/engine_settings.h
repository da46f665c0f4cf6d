#pragma once

#include "engine/math/math.h"

#include <cstdint>

namespace engine {

/// Start-up settings of the engine.
struct EngineSettings {
  float fixedDeltaTime = 0.02f;
  /// The longest real frame delta the loop accepts; longer frames are cut to it.
  double maxDeltaTime = 1.0 / 3.0;
  uint32_t seed = 1;
  int screenWidth = 1080;
  int screenHeight = 1920;
  /// Safe-area insets in pixels (left, bottom, right, top) the screen starts with; a platform
  /// measures them before the engine exists and passes them here, later changes go through
  /// Screen::SetSafeArea.
  Vec4 safeArea{0.0f};
};

}  // namespace engine
