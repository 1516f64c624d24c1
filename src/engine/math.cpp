#include "engine/math.h"

#include <cmath>

#include "engine/portable_math.h"

namespace engine {

namespace {
constexpr float kDeg = pmath::kDegToRad;

Quat AngleAxisRadians(float radians, Vec3 axis) {
  float s, c;
  pmath::SinCos(radians * 0.5f, s, c);
  return Quat(c, axis * s);
}

float Wrap360(float deg) {
  // fmod keeps the sign, so -30 stays -30 and becomes 330 below.
  float r = std::fmod(deg, 360.f);
  if (r < 0.f) r += 360.f;
  // A tiny negative such as -1e-6 rounds to exactly 360 when 360 is added; this brings it to 0.
  if (r >= 360.f) r -= 360.f;
  return r;
}
}  // namespace

Quat Euler(Vec3 d) {
  Quat qy = AngleAxisRadians(d.y * kDeg, Vec3(0, 1, 0));
  Quat qx = AngleAxisRadians(d.x * kDeg, Vec3(1, 0, 0));
  Quat qz = AngleAxisRadians(d.z * kDeg, Vec3(0, 0, 1));
  return glm::normalize(qy * qx * qz);
}

Vec3 EulerAngles(const Quat& q) {
  // R = Ry * Rx * Rz: m[2][1] (row 1, col 2 in maths notation) = -sin(x).
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // glm is column-major: m[col][row].
  float sx = -m[2][1];
  sx = sx > 1.f ? 1.f : (sx < -1.f ? -1.f : sx);
  float x = pmath::Asin(sx);
  float y, z;
  if (std::fabs(sx) < 0.9999f) {
    y = pmath::Atan2(m[2][0], m[2][2]);
    z = pmath::Atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: fold z into y.
    y = pmath::Atan2(-m[0][2], m[0][0]);
    z = 0.f;
  }
  return Vec3(Wrap360(x / kDeg), Wrap360(y / kDeg), Wrap360(z / kDeg));
}

Quat LookRotation(Vec3 forward, Vec3 up) {
  float len = glm::length(forward);
  if (len < 1e-6f) return Identity();
  Vec3 f = forward / len;
  Vec3 r = glm::cross(up, f);
  // glm::normalize(r) is r * (1 / length(r)): the length measured for the test serves it too.
  const float rLength = glm::length(r);
  if (rLength < 1e-6f) {
    // Forward along up: any right axis perpendicular to it will do.
    r = glm::normalize(glm::cross(std::fabs(f.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 0, 1), f));
  } else {
    r = r * (1.f / rLength);
  }
  Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: x = right, y = up, z = forward
  return glm::normalize(glm::quat_cast(m));
}

Quat AngleAxis(float degrees, Vec3 axis) {
  return AngleAxisRadians(degrees * kDeg, axis);
}

float Angle(Vec3 a, Vec3 b) {
  float la = glm::length(a), lb = glm::length(b);
  if (la < 1e-12f || lb < 1e-12f) return 0.f;
  float c = glm::dot(a, b) / (la * lb);
  c = c > 1.f ? 1.f : (c < -1.f ? -1.f : c);
  return pmath::Acos(c) / kDeg;
}

Quat LerpRotation(const Quat& a, const Quat& b, float t) {
  t = Clamp01(t);
  // q and -q are the same rotation; a negative dot means -b lies nearer, giving the shorter turn.
  Quat bb = glm::dot(a, b) < 0.f ? -b : b;
  Quat r(a.w + (bb.w - a.w) * t, a.x + (bb.x - a.x) * t, a.y + (bb.y - a.y) * t,
         a.z + (bb.z - a.z) * t);
  float l = glm::length(r);
  return l > 1e-12f ? r / l : a;
}

Quat SlerpRotation(const Quat& a, const Quat& b, float t) {
  t = Clamp01(t);
  float cosAngle = glm::dot(a, b);
  Quat bb = cosAngle < 0.f ? -b : b;
  cosAngle = std::fabs(cosAngle);
  if (cosAngle > 1.f - 1e-6f) return LerpRotation(a, bb, t);  // too close for sin's quotient
  float angle = pmath::Acos(cosAngle);
  float wa = pmath::Sin((1.f - t) * angle), wb = pmath::Sin(t * angle);
  // The usual division by sin(angle) is left out, since normalising removes any factor common to
  // both weights.
  return glm::normalize(a * wa + bb * wb);
}

Vec3 SafeNormalize(Vec3 v) {
  float l = glm::length(v);
  return l > 1e-12f ? v / l : Vec3(0);
}

}  // namespace engine
