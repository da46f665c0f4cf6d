#include "engine/math/math.h"

namespace engine::math {

float MoveTowards(float current, float target, float maxDelta) {
  if (std::abs(target - current) <= maxDelta) {
    return target;
  }
  return current + (target > current ? maxDelta : -maxDelta);
}

Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDelta) {
  Vec3 delta = target - current;
  float distance = glm::length(delta);
  if (distance <= maxDelta || distance == 0.0f) {
    return target;
  }
  return current + delta / distance * maxDelta;
}

Quat AngleAxis(float degrees, const Vec3& axis) {
  Vec3 n = Normalized(axis);
  if (n == Vec3(0.0f)) {
    return Identity();
  }
  return glm::angleAxis(degrees * Deg2Rad, n);
}

Quat Euler(const Vec3& degrees) {
  // z first, then x, then y: the rightmost factor acts first.
  return AngleAxis(degrees.y, Up) * AngleAxis(degrees.x, Right) * AngleAxis(degrees.z, Forward);
}

float WrapAngle360(float degrees) {
  float wrapped = std::fmod(degrees, 360.0f);
  if (wrapped < 0.0f) {
    wrapped += 360.0f;
  }
  // fmod of a tiny negative value plus 360 can round to exactly 360.
  return wrapped >= 360.0f ? 0.0f : wrapped;
}

Vec3 EulerAngles(const Quat& q) {
  // With R = Ry * Rx * Rz: R(1,2) = -sin x, R(0,2) = sin y cos x, R(2,2) = cos y cos x,
  // R(1,0) = cos x sin z, R(1,1) = cos x cos z. glm matrices are indexed [column][row].
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  float sinX = std::clamp(-m[2][1], -1.0f, 1.0f);
  float x = std::asin(sinX);
  float y = 0.0f;
  float z = 0.0f;
  if (std::abs(sinX) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: only y - z (or y + z) is defined; put it all into y.
    y = std::atan2(-m[0][2], m[0][0]);
  }
  return Vec3(WrapAngle360(x * Rad2Deg), WrapAngle360(y * Rad2Deg), WrapAngle360(z * Rad2Deg));
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
  Vec3 z = Normalized(forward);
  if (z == Vec3(0.0f)) {
    return Identity();
  }
  Vec3 x = glm::cross(up, z);
  if (glm::length(x) < 1e-6f) {
    // Forward is parallel to up: any sideways axis will do, keep it stable.
    x = glm::cross(z.y > 0.0f ? -Forward : Forward, z);
  }
  x = glm::normalize(x);
  Vec3 y = glm::cross(z, x);
  glm::mat3 basis(x, y, z);
  return glm::normalize(glm::quat_cast(basis));
}

Quat Lerp(const Quat& a, const Quat& b, float t) {
  t = Clamp01(t);
  Quat target = glm::dot(a, b) < 0.0f ? -b : b;
  Quat result(a.w + (target.w - a.w) * t, a.x + (target.x - a.x) * t, a.y + (target.y - a.y) * t,
              a.z + (target.z - a.z) * t);
  return glm::normalize(result);
}

Quat Slerp(const Quat& a, const Quat& b, float t) {
  t = Clamp01(t);
  Quat target = glm::dot(a, b) < 0.0f ? -b : b;
  float cosTheta = glm::dot(a, target);
  if (cosTheta > 0.9995f) {
    return Lerp(a, target, t);
  }
  float theta = std::acos(std::clamp(cosTheta, -1.0f, 1.0f));
  float sinTheta = std::sin(theta);
  float wa = std::sin((1.0f - t) * theta) / sinTheta;
  float wb = std::sin(t * theta) / sinTheta;
  Quat result(a.w * wa + target.w * wb, a.x * wa + target.x * wb, a.y * wa + target.y * wb,
              a.z * wa + target.z * wb);
  return glm::normalize(result);
}

float Angle(const Quat& a, const Quat& b) {
  float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
  return d > 0.999999f ? 0.0f : 2.0f * std::acos(d) * Rad2Deg;
}

Quat RotateTowards(const Quat& current, const Quat& target, float maxDegrees) {
  float angle = Angle(current, target);
  if (angle == 0.0f) {
    return target;
  }
  return Slerp(current, target, std::min(1.0f, maxDegrees / angle));
}

float Angle(const Vec3& a, const Vec3& b) {
  float la = glm::length(a);
  float lb = glm::length(b);
  if (la < 1e-12f || lb < 1e-12f) {
    return 0.0f;
  }
  float c = std::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f);
  return std::acos(c) * Rad2Deg;
}

float SignedAngle(const Vec3& a, const Vec3& b, const Vec3& axis) {
  float unsignedAngle = Angle(a, b);
  float sign = glm::dot(axis, glm::cross(a, b)) < 0.0f ? -1.0f : 1.0f;
  return unsignedAngle * sign;
}

float DeltaAngle(float current, float target) {
  float delta = WrapAngle360(target - current);
  return delta > 180.0f ? delta - 360.0f : delta;
}

Vec3 Normalized(const Vec3& v) {
  float length = glm::length(v);
  return length > 1e-5f ? v / length : Vec3(0.0f);
}

bool Approximately(const Vec3& a, const Vec3& b, float tolerance) {
  return glm::length(a - b) <= tolerance;
}

bool Approximately(float a, float b) {
  return std::abs(b - a) < std::max(1e-6f * std::max(std::abs(a), std::abs(b)), 1e-6f);
}

}  // namespace engine::math
