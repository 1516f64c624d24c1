/*
 * Lets scene objects share one immutable road curve through a component that forwards queries to
 * it and answers with neutral values while no curve is set.
 */
#pragma once
// The road spline as a scene component (on the level root). Points are world coordinates.
#include <memory>

#include "engine/component.h"
#include "spline/spline.h"

namespace spline {

class RoadSpline : public engine::Component {
 public:
  // Builds the whole length table and search tree again, so it belongs in loading, not in a frame.
  void SetPoints(std::vector<Vec3> points) {
    spline_ = std::make_shared<Spline>(std::move(points));
  }
  void SetSpline(std::shared_ptr<const Spline> s) { spline_ = std::move(s); }
  // Null until a curve is set; replacing the curve can leave earlier pointers dangling.
  const Spline* get() const { return spline_.get(); }

  double length() const { return spline_ ? spline_->length() : 0.0; }
  Sample Evaluate(double percent) const { return spline_ ? spline_->Evaluate(percent) : Sample{}; }
  Sample Evaluate(double percent, std::size_t& hint) const {
    return spline_ ? spline_->Evaluate(percent, hint) : Sample{};
  }
  glm::dvec3 PositionAt(double percent) const {
    return spline_ ? spline_->PositionAt(percent) : glm::dvec3(0);
  }
  Sample Project(Vec3 p, double from = 0.0, double to = 1.0) const {
    return spline_ ? spline_->Project(p, from, to) : Sample{};
  }
  double Length(double from, double to) const { return spline_ ? spline_->Length(from, to) : 0.0; }
  // Without a curve `from` comes back unclamped.
  double Travel(double from, double distance) const {
    return spline_ ? spline_->Travel(from, distance) : from;
  }

 private:
  std::shared_ptr<const Spline> spline_;
};

}  // namespace spline
