#include "spline/follower.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/observers.h"
#include "engine/time.h"
#include "engine/transform.h"

namespace spline {

namespace {
// The object's own size around its placed point, for the cameras' view.
constexpr float kBodyRadius = 15.f;
}  // namespace

void SplineFollower::SetStartPercent(double percent) {
  startPercent_ = percent;
  percent_ = percent > 0 ? std::min(percent, 1.0) : 0.0;
  Place();
}

void SplineFollower::Update() {
  RoadSpline* road = spline();
  if (!road || !road->get()) return;
  if (!follow) {
    if (dormant_) Place();  // stopped for good: put it where it is
    return;
  }
  // Travel clamps to [0, 1]: the follower waits at the end it ran into. Standing still (speed 0,
  // or at an end) it is already where it belongs, unless it was left behind.
  double next = road->Travel(percent_, static_cast<double>(followSpeed) * time().deltaTime);
  if (next == percent_ && !dormant_) return;
  percent_ = next;
  if (wakeDistance > 0 && StaysDormant(*road)) {
    dormant_ = true;
    return;
  }
  Place();
}

// The object is at most `travelled` (arc length, at least the chord) from where it was placed;
// the watchers are at least their distance then, less their motion since, from that point.
bool SplineFollower::StaysDormant(const RoadSpline& road) {
  engine::Observers& obs = engine::Observers::Of(scene());
  const double travelled = std::fabs(percent_ - placedPercent_) * road.length();
  if (obs.InAnyView(placedAt_, static_cast<float>(travelled) + kBodyRadius)) return false;
  const double motion = obs.motion();
  const std::uint64_t epoch = obs.epoch();
  if (dormant_ && margin_ > 0 && epoch == epochAtCheck_ &&
      (motion - motionAtCheck_) + (travelled - travelledAtCheck_) < margin_)
    return true;
  margin_ = static_cast<double>(obs.NearestWatcher(placedAt_)) - wakeDistance - travelled;
  motionAtCheck_ = motion;
  epochAtCheck_ = epoch;
  travelledAtCheck_ = travelled;
  return margin_ > 0;
}

void SplineFollower::Place() {
  dormant_ = false;
  margin_ = -1;
  RoadSpline* road = spline();
  if (!road || !road->get()) return;
  Sample s = road->Evaluate(percent_);
  transform().SetPositionAndRotation(s.position, s.rotation);
  placedPercent_ = percent_;
  placedAt_ = s.position;
}

}  // namespace spline
