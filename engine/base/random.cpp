#include "engine/base/random.h"

namespace engine {

std::mt19937& Random::Generator() {
  static std::mt19937 generator(5489u);
  return generator;
}

void Random::Seed(uint32_t seed) { Generator().seed(seed); }

uint32_t Random::Next() { return static_cast<uint32_t>(Generator()()); }

int Random::Range(int min, int max) {
  if (max <= min) {
    return min;
  }
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
  // Multiply-shift maps a 32-bit draw onto the span without modulo bias worth noticing here.
  uint64_t draw = (static_cast<uint64_t>(Next()) * span) >> 32;
  return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(draw));
}

float Random::Value() {
  // 24 bits are what a float holds exactly; dividing by 2^24 - 1 reaches 1 itself.
  return static_cast<float>(Next() >> 8) / 16777215.0f;
}

float Random::Range(float min, float max) { return min + (max - min) * Value(); }

Vec3 Random::InsideUnitSphere() {
  while (true) {
    Vec3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    if (glm::dot(p, p) <= 1.0f) {
      return p;
    }
  }
}

Vec2 Random::InsideUnitCircle() {
  while (true) {
    Vec2 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    if (glm::dot(p, p) <= 1.0f) {
      return p;
    }
  }
}

Quat Random::Rotation() {
  // Shoemake's uniform random rotation.
  float u1 = Value();
  float u2 = Value() * 2.0f * math::Pi;
  float u3 = Value() * 2.0f * math::Pi;
  float a = std::sqrt(1.0f - u1);
  float b = std::sqrt(u1);
  return glm::normalize(
      Quat(a * std::cos(u2), a * std::sin(u2), b * std::sin(u3), b * std::cos(u3)));
}

}  // namespace engine
