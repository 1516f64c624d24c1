#pragma once
// Moves its object along a road spline at a follow speed (world units per second), placing it
// on the sample's position and rotation. It stops at the road's end (or start, going backward).
#include "engine/component.h"
#include "engine/ref.h"
#include "spline/road_spline.h"

namespace spline {

class SplineFollower : public engine::Component {
 public:
  float followSpeed = 0;
  bool follow = true;

  void SetSpline(RoadSpline* s) { spline_ = engine::Ref<RoadSpline>(s); }
  RoadSpline* spline() const { return spline_.get(); }
  // Puts the object at `percent` at once; following goes on from there.
  void SetStartPercent(double percent);
  double startPercent() const { return startPercent_; }
  double percent() const { return percent_; }

  void Update() override;

 private:
  void Place();
  engine::Ref<RoadSpline> spline_;
  double startPercent_ = 0;
  double percent_ = 0;
};

}  // namespace spline
