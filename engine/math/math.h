#pragma once

// Vectors, rotations and colours, and the conventions of space the whole game shares:
// y is up, z forward, x right; a positive turn about y turns forward toward right.
// Euler angles are degrees applied z first, then x, then y, and read back in 0 up to 360.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

/// An RGBA colour with components in 0..1.
struct Color {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;
  friend bool operator==(const Color&, const Color&) = default;
};

namespace math {

inline constexpr float Pi = 3.14159265358979323846f;
inline constexpr float Deg2Rad = Pi / 180.0f;
inline constexpr float Rad2Deg = 180.0f / Pi;

inline const Vec3 Up{0.0f, 1.0f, 0.0f};
inline const Vec3 Forward{0.0f, 0.0f, 1.0f};
inline const Vec3 Right{1.0f, 0.0f, 0.0f};

/// The identity rotation.
inline Quat Identity() { return Quat(1.0f, 0.0f, 0.0f, 0.0f); }

/// Limits t to 0..1.
inline float Clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }

/// Linear interpolation with the factor limited to 0..1.
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
/// Linear interpolation with the factor limited to 0..1.
inline Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * Clamp01(t); }
/// Linear interpolation with the factor limited to 0..1.
inline Vec2 Lerp(const Vec2& a, const Vec2& b, float t) { return a + (b - a) * Clamp01(t); }
/// Linear interpolation without a limit on the factor.
inline Vec3 LerpUnclamped(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

/// Moves current toward target by at most maxDelta without overshooting.
float MoveTowards(float current, float target, float maxDelta);
/// Moves current toward target by at most maxDelta without overshooting.
Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDelta);

/// Rotation from Euler angles in degrees, applied z first, then x, then y.
Quat Euler(const Vec3& degrees);
/// Rotation from Euler angles in degrees, applied z first, then x, then y.
inline Quat Euler(float x, float y, float z) { return Euler(Vec3(x, y, z)); }
/// Euler angles in degrees of a rotation, each in 0 up to 360; inverse of Euler().
Vec3 EulerAngles(const Quat& q);
/// Rotation of angle degrees about axis (need not be normalised).
Quat AngleAxis(float degrees, const Vec3& axis);
/// Rotation whose forward axis is forward and whose up axis is as close to up as possible.
/// A zero forward gives the identity; a forward parallel to up picks a stable sideways axis.
Quat LookRotation(const Vec3& forward, const Vec3& up = Up);
/// Normalised linear interpolation of rotations, factor limited to 0..1, along the short way.
Quat Lerp(const Quat& a, const Quat& b, float t);
/// Spherical interpolation of rotations, factor limited to 0..1, along the short way.
Quat Slerp(const Quat& a, const Quat& b, float t);
/// Rotates current toward target by at most maxDegrees.
Quat RotateTowards(const Quat& current, const Quat& target, float maxDegrees);
/// Angle in degrees between two rotations, 0 up to 180.
float Angle(const Quat& a, const Quat& b);
/// Angle in degrees between two directions, 0 up to 180; 0 when either is zero.
float Angle(const Vec3& a, const Vec3& b);
/// Signed angle in degrees from a to b about axis, -180 up to 180.
float SignedAngle(const Vec3& a, const Vec3& b, const Vec3& axis);
/// Wraps an angle in degrees into 0 up to 360.
float WrapAngle360(float degrees);
/// Shortest difference target - current in degrees, in -180 up to 180.
float DeltaAngle(float current, float target);
/// The vector scaled to length 1, or zero when it is (nearly) zero.
Vec3 Normalized(const Vec3& v);
/// True when two vectors are within 1e-5 of each other, like an engine's approximate ==.
bool Approximately(const Vec3& a, const Vec3& b, float tolerance = 1e-5f);
/// True when two floats are within a relative tolerance of each other.
bool Approximately(float a, float b);

}  // namespace math
}  // namespace engine
