/*
 * Turns the points of the last rebuild into rings of vertices joined by triangles, but only once
 * the mesh is read. Build fills mutable caches and clears dirty_, so later reads reuse them until
 * the next rebuild. Reading a pending source drops it, after which bounds measures built_ instead.
 */
#include "engine/tube_renderer.h"

#include <cmath>

#include "engine/portable_math.h"

namespace engine {

TubeRenderer::Bounds TubeRenderer::bounds() const {
  // built_ still holds older points here, so the sphere given with the source answers.
  if (dirty_ && builtSource_) return {builtCentre_, builtRadius_};
  const std::vector<Vec3>& points = built_;
  if (points.empty()) return {};
  Vec3 lo = points[0], hi = points[0];
  for (const Vec3& p : points) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {(lo + hi) * 0.5f, glm::length(hi - lo) * 0.5f};
}

void TubeRenderer::Build() const {
  if (!dirty_) return;
  dirty_ = false;
  if (builtSource_) {
    builtSource_->Fill(built_);
    builtSource_ = nullptr;
  }
  vertices_.clear();
  indices_.clear();
  const std::vector<Vec3>& points = built_;
  int n = static_cast<int>(points.size());
  // The old mesh is already cleared, so too few points or sides leave it empty.
  if (n < 2 || sides < 3) return;
  Vec3 prevNormal(0);
  for (int i = 0; i < n; ++i) {
    Vec3 a = points[i > 0 ? i - 1 : 0];
    Vec3 b = points[i < n - 1 ? i + 1 : n - 1];
    Vec3 tangent = SafeNormalize(b - a);
    if (tangent == Vec3(0)) tangent = kForward;
    // Carry the ring's frame along the line so the tube does not twist.
    Vec3 normal = prevNormal != Vec3(0)
                      ? prevNormal - tangent * glm::dot(prevNormal, tangent)
                      : glm::cross(tangent, std::fabs(tangent.y) < 0.9f ? kUp : kRight);
    normal = SafeNormalize(normal);
    // A tangent along the previous normal leaves nothing after the projection, so another axis is
    // tried.
    if (normal == Vec3(0)) normal = SafeNormalize(glm::cross(tangent, kRight));
    prevNormal = normal;
    Vec3 binormal = glm::cross(tangent, normal);
    for (int s = 0; s < sides; ++s) {
      float ang = 2.f * 3.14159265358979f * static_cast<float>(s) / static_cast<float>(sides);
      vertices_.push_back(points[i] +
                          (normal * pmath::Cos(ang) + binormal * pmath::Sin(ang)) * radius);
    }
  }
  for (int i = 0; i + 1 < n; ++i) {
    for (int s = 0; s < sides; ++s) {
      auto a = static_cast<std::uint32_t>(i * sides + s);
      // The modulo closes the ring: with 6 sides, s = 5 on ring 0 joins vertices 5 and 0 to 11 and
      // 6.
      auto b = static_cast<std::uint32_t>(i * sides + (s + 1) % sides);
      auto c = a + static_cast<std::uint32_t>(sides);
      auto d = b + static_cast<std::uint32_t>(sides);
      indices_.insert(indices_.end(), {a, c, b, b, c, d});
    }
  }
}

}  // namespace engine
