#pragma once
// The road spline: a smooth curve through control points whose percent (0 at the start, 1 at
// the end) is proportional to arc length. Pure maths, no scene.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math.h"

namespace spline {

using engine::Quat;
using engine::Vec3;

struct Sample {
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};  // forward = tangent, up as near world up as the tangent allows
  double percent = 0;
  Vec3 forward() const { return rotation * engine::kForward; }
  Vec3 right() const { return rotation * engine::kRight; }  // the sideways axis
  Vec3 up() const { return rotation * engine::kUp; }
};

class Spline {
 public:
  // At least two points; fewer give a degenerate spline of length 0 at the one point (or origin).
  explicit Spline(std::vector<Vec3> points);
  ~Spline();
  Spline(Spline&&) noexcept;
  Spline& operator=(Spline&&) noexcept;

  const std::vector<Vec3>& points() const;
  double length() const;
  // The sample at a percent (clamped to [0, 1]).
  Sample Evaluate(double percent) const;
  // The same sample; `hint` keeps where the last one lay, so that a caller asking for nearby
  // percents one after another (a follower) skips the search along the road.
  Sample Evaluate(double percent, std::size_t& hint) const;
  // The position at a percent in double precision (a float Sample loses millimetres 10 km out).
  glm::dvec3 PositionAt(double percent) const;
  // The sample nearest to `point` among percents in [from, to] (both clamped to [0, 1] and
  // swapped when from > to). Ties go to the smaller percent.
  Sample Project(Vec3 point, double from = 0.0, double to = 1.0) const;
  // Arc length between two percents (negative when to < from).
  double Length(double from, double to) const;
  // The percent `distance` world units along the road from `from` (clamped to [0, 1]).
  double Travel(double from, double distance) const;

  // Evaluations (Evaluate, PositionAt) and projections asked of this spline so far; the race
  // benchmark prices a frame with them.
  struct Counts {
    std::uint64_t evaluations = 0, projections = 0;
  };
  const Counts& counts() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace spline
