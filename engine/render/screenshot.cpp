/*
 * Looks up single pixels in a captured frame and saves the whole frame as a PNG, with both paths
 * checking the byte buffer against the width and height before they read from it.
 */
#include "engine/render/screenshot.h"

#include <stb_image_write.h>

#include <cstring>

namespace engine::render {

uint32_t Screenshot::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  // Widening to size_t before multiplying keeps large images from overflowing int. With width 4,
  // pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
  size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
  if (i + 3 >= rgba.size()) return 0;
  return (uint32_t{rgba[i]} << 24) | (uint32_t{rgba[i + 1]} << 16) | (uint32_t{rgba[i + 2]} << 8) |
         uint32_t{rgba[i + 3]};
}

Result<bool> Screenshot::WritePng(const std::string& path) const {
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
    return Result<bool>::Failure("[render] screenshot " + path + ": no pixels to write");
  }
  // PNG rows go top-down; GL's come bottom-up.
  const size_t stride = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> flipped(stride * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    std::memcpy(flipped.data() + static_cast<size_t>(y) * stride,
                rgba.data() + static_cast<size_t>(height - 1 - y) * stride, stride);
  }
  // The stride is the full row length, as flipped has no padding between rows; stb returns 0 on
  // failure.
  if (stbi_write_png(path.c_str(), width, height, 4, flipped.data(), static_cast<int>(stride)) ==
      0) {
    return Result<bool>::Failure(
        "[render] screenshot " + path +
        ": could not write the PNG file (folder missing or not writable?)");
  }
  return true;
}

}  // namespace engine::render
