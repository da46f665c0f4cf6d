#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/result.h"

namespace engine::render {

/// Pixels read from the screen: RGBA bytes, rows bottom-up as GL returns them.
struct Screenshot {
  std::vector<uint8_t> rgba;
  int width = 0;
  int height = 0;

  /// The pixel at x, y with the origin at the bottom left, as 0xRRGGBBAA; 0 outside.
  uint32_t PixelAt(int x, int y) const;
  /// Writes a PNG, top row first; the error names the file.
  Result<bool> WritePng(const std::string& path) const;
};

}  // namespace engine::render
