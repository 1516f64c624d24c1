/*
 * Resamples a straight line of points, swapping the x each point has in the chain's own space for
 * a given value. MapLine has two paths with one meaning: an incomplete chain sends each point
 * through the transform itself, while a complete one runs the whole line through one level at a
 * time. The second path keeps x, y and z in separate scratch arrays, works on them in place and
 * builds the points in out only at the end.
 */
#include "game/hook/line_chain.h"

#include "engine/transform.h"

namespace game {

using engine::Quat;
using engine::Vec3;

void LineChain::Scratch::Reserve(std::size_t n) {
  x.reserve(n);
  y.reserve(n);
  z.reserve(n);
}

namespace {

// q * v as glm computes it: v + ((uv * w) + uuv) * 2, with uv = cross(q.xyz, v) and
// uuv = cross(q.xyz, uv).
struct Turn {
  // Holds for unit quaternions. A quarter turn about z (z = w = 0.7071) on (1, 0, 0) gives uv =
  // (0, 0.7071, 0) and uuv = (-0.5, 0, 0), so the result is (0, 1, 0).
  float x, y, z, w;
  explicit Turn(const Quat& q) : x(q.x), y(q.y), z(q.z), w(q.w) {}
  // Both cross products are finished before the first write, so the arguments can be overwritten
  // in place.
  void Apply(float& vx, float& vy, float& vz) const {
    const float uvx = y * vz - vy * z, uvy = z * vx - vz * x, uvz = x * vy - vx * y;
    const float uuvx = y * uvz - uvy * z, uuvy = z * uvx - uvz * x, uuvz = x * uvy - uvx * y;
    vx = vx + ((uvx * w) + uuvx) * 2.f;
    vy = vy + ((uvy * w) + uuvy) * 2.f;
    vz = vz + ((uvz * w) + uuvz) * 2.f;
  }
};

}  // namespace

void LineChain::MapLine(Vec3 from, Vec3 to, const std::vector<float>& xs, Scratch& scratch,
                        std::vector<Vec3>& out) const {
  const std::size_t n = xs.size();
  out.clear();
  if (!chain_.complete()) {
    const engine::Transform& t = *chain_.transform();
    for (std::size_t i = 0; i < n; ++i) {
      // Dividing by n, not n - 1, leaves the end point out: four points fall at 0, 0.25, 0.5 and
      // 0.75. An empty xs never gets here, so nothing divides by zero.
      const float share = static_cast<float>(i) / static_cast<float>(n);
      Vec3 local = t.InverseTransformPoint(from + (to - from) * share);
      local.x = xs[i];
      out.push_back(t.TransformPoint(local));
    }
    return;
  }
  scratch.x.resize(n);
  scratch.y.resize(n);
  scratch.z.resize(n);
  // The pointers are taken after the resizes, which may move the storage.
  float* x = scratch.x.data();
  float* y = scratch.y.data();
  float* z = scratch.z.data();
  const Vec3 d = to - from;
  for (std::size_t i = 0; i < n; ++i) {
    const float share = static_cast<float>(i) / static_cast<float>(n);
    x[i] = from.x + d.x * share;
    y[i] = from.y + d.y * share;
    z[i] = from.z + d.z * share;
  }
  // Into the chain's space, from the top down: inverseScale * (inverseRotation * (p - position)).
  for (std::size_t k = chain_.depth(); k-- > 0;) {
    const engine::PoseChain::Level& l = chain_.level(k);
    const Vec3 p = l.position, s = l.inverseScale;
    const Turn turn(l.inverseRotation);
    for (std::size_t i = 0; i < n; ++i) {
      float vx = x[i] - p.x, vy = y[i] - p.y, vz = z[i] - p.z;
      turn.Apply(vx, vy, vz);
      x[i] = s.x * vx;
      y[i] = s.y * vy;
      z[i] = s.z * vz;
    }
  }
  // This has to sit between the two passes, where x is the chain's own coordinate; y and z keep
  // the line's shape.
  for (std::size_t i = 0; i < n; ++i) x[i] = xs[i];
  // And back, from the bottom up: rotation * (scale * p) + position.
  for (std::size_t k = 0; k < chain_.depth(); ++k) {
    const engine::PoseChain::Level& l = chain_.level(k);
    const Vec3 p = l.position, s = l.scale;
    const Turn turn(l.rotation);
    for (std::size_t i = 0; i < n; ++i) {
      float vx = s.x * x[i], vy = s.y * y[i], vz = s.z * z[i];
      turn.Apply(vx, vy, vz);
      x[i] = vx + p.x;
      y[i] = vy + p.y;
      z[i] = vz + p.z;
    }
  }
  for (std::size_t i = 0; i < n; ++i) out.emplace_back(x[i], y[i], z[i]);
}

}  // namespace game
