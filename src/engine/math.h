#pragma once
// Vector maths on glm with the game's conventions: +z forward, +x right, +y up, degrees,
// Euler angles composed as R = Ry(y) * Rx(x) * Rz(z).
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kRight{1, 0, 0};

inline Quat Identity() {
  return Quat(1, 0, 0, 0);
}

// Rotation from Euler angles in degrees (z applied first, then x, then y).
Quat Euler(Vec3 degrees);
inline Quat Euler(float x, float y, float z) {
  return Euler(Vec3(x, y, z));
}
// Euler angles in degrees of a rotation, each in [0, 360).
Vec3 EulerAngles(const Quat& q);

// Rotation whose forward (+z) points along `forward` and whose up is as near `up` as possible.
// A zero forward gives the identity; a forward parallel to up keeps the forward and picks an up.
Quat LookRotation(Vec3 forward, Vec3 up = kUp);

// Rotation of `degrees` about `axis` (unit length).
Quat AngleAxis(float degrees, Vec3 axis);

// Unsigned angle in degrees between two vectors, 0 when either is zero.
float Angle(Vec3 a, Vec3 b);

// The distance between two unit quaternions, of the nearer of b's two signs: turning from one
// rotation to the other moves a point r from the centre by at most 2 r times it.
inline float RotationGap(const Quat& a, const Quat& b) {
  const float sign = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z < 0 ? -1.f : 1.f;
  const float dw = a.w - sign * b.w, dx = a.x - sign * b.x, dy = a.y - sign * b.y,
              dz = a.z - sign * b.z;
  return std::sqrt(dw * dw + dx * dx + dy * dy + dz * dz);
}

inline float Clamp01(float t) {
  return t < 0.f ? 0.f : (t > 1.f ? 1.f : t);
}
inline float Lerp(float a, float b, float t) {
  return a + (b - a) * Clamp01(t);
}
inline Vec3 Lerp(Vec3 a, Vec3 b, float t) {
  return a + (b - a) * Clamp01(t);
}
// Normalised linear interpolation of rotations (the short way round), t clamped to [0, 1].
Quat LerpRotation(const Quat& a, const Quat& b, float t);
// Spherical interpolation of rotations (the short way round), t clamped to [0, 1].
Quat SlerpRotation(const Quat& a, const Quat& b, float t);
// Unit vector, or zero for a (near) zero vector.
Vec3 SafeNormalize(Vec3 v);
// +1 for zero and above, -1 below.
inline float Sign(float v) {
  return v >= 0.f ? 1.f : -1.f;
}

}  // namespace engine
