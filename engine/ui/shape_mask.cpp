#include "engine/ui/shape_mask.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

void ShapeMask::Write(uint8_t* pixels, int stride) {
  // The disc block is kRadius + 2 texels a side: the two rows and columns past the centre are
  // covered, so linear filtering at the inner edge of a corner never blends in emptiness.
  const int block = kRadius + 2;
  for (int y = 0; y < block; ++y) {
    for (int x = 0; x < block; ++x) {
      float dx = static_cast<float>(x) + 0.5f - static_cast<float>(kRadius);
      float dy = static_cast<float>(y) + 0.5f - static_cast<float>(kRadius);
      float coverage =
          std::clamp(static_cast<float>(kRadius) - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
      pixels[y * stride + x] = static_cast<uint8_t>(std::lround(coverage * 255.0f));
    }
  }
  // A 2 x 2 covered block whose middle is SolidPoint().
  for (int y = 0; y < 2; ++y) {
    for (int x = 66; x < 68; ++x) pixels[y * stride + x] = 255;
  }
}

}  // namespace engine::ui
