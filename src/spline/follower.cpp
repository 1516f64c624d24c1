#include "spline/follower.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/time.h"
#include "engine/transform.h"

namespace spline {

void SplineFollower::SetStartPercent(double percent) {
  startPercent_ = percent;
  percent_ = percent > 0 ? std::min(percent, 1.0) : 0.0;
  Place();
}

void SplineFollower::Update() {
  if (!follow) return;
  RoadSpline* road = spline();
  if (!road || !road->get()) return;
  // Travel clamps to [0, 1]: the follower waits at the end it ran into. Standing still (speed 0,
  // or at an end) it is already where it belongs.
  double next = road->Travel(percent_, static_cast<double>(followSpeed) * time().deltaTime);
  if (next == percent_) return;
  percent_ = next;
  Place();
}

void SplineFollower::Place() {
  RoadSpline* road = spline();
  if (!road || !road->get()) return;
  Sample s = road->Evaluate(percent_);
  transform().SetPositionAndRotation(s.position, s.rotation);
}

}  // namespace spline
