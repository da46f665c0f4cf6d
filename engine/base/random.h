#pragma once

#include "engine/math/math.h"

#include <cstdint>
#include <random>

namespace engine {

/// The one seedable random generator of the game. Integer ranges exclude the upper end, float
/// ranges include both ends. The draws depend only on the seed (Mersenne Twister with our own
/// range mapping, not the standard library's distributions, which differ between libraries).
class Random {
 public:
  /// Restarts the sequence from seed.
  static void Seed(uint32_t seed);
  /// An integer in min up to max - 1; min when max <= min.
  static int Range(int min, int max);
  /// A float in min up to max, both included.
  static float Range(float min, float max);
  /// A float in 0 up to 1, both included.
  static float Value();
  /// A point inside the unit sphere.
  static Vec3 InsideUnitSphere();
  /// A point on the unit circle's disc (inside).
  static Vec2 InsideUnitCircle();
  /// A uniformly distributed rotation.
  static Quat Rotation();
  /// The next raw 32-bit draw.
  static uint32_t Next();

 private:
  static std::mt19937& Generator();
};

}  // namespace engine
