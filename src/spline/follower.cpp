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
constexpr float kBodyRadius = engine::Observers::kViewMargin;
}  // namespace

void SplineFollower::SetStartPercent(double percent) {
  startPercent_ = percent;
  percent_ = percent > 0 ? std::min(percent, 1.0) : 0.0;
  Place();
}

void SplineFollower::Update() {
  RoadSpline* road = spline();
  if (!road) return;
  const Spline* path = road->get();
  if (!path) return;
  if (!follow) {
    if (dormant_) Place(*path);  // stopped for good: put it where it is
    return;
  }
  if (!clock_) clock_ = &time();
  // Travel clamps to [0, 1]: the follower waits at the end it ran into. Standing still (speed 0,
  // or at an end) it is already where it belongs, unless it was left behind.
  double next = path->Travel(percent_, static_cast<double>(followSpeed) * clock_->deltaTime);
  if (next == percent_ && !dormant_) return;
  percent_ = next;
  if (wakeDistance > 0) {
    const double length = path->length();
    const double travelled = std::fabs(percent_ - placedPercent_) * length;
    // Most followers, most frames: far from everything at the last look, and surely still so.
    if (dormant_ && wake_.StillFar(*observers_, travelled, static_cast<double>(wakeDistance)))
      return;
    if (!observers_) observers_ = &engine::Observers::Of(scene());
    if (wake_.StaysAsleep(*observers_, dormant_,
                          {placedAt_, placedPercent_, length, travelled,
                           static_cast<double>(wakeDistance), kBodyRadius})) {
      dormant_ = true;
      return;
    }
  }
  Place(*path);
}

void SplineFollower::Place() {
  dormant_ = false;
  wake_.Placed();
  RoadSpline* road = spline();
  if (road && road->get()) Place(*road->get());
}

void SplineFollower::Place(const Spline& path) {
  dormant_ = false;
  wake_.Placed();
  Sample s = path.Evaluate(percent_, pieceHint_);
  transform().SetPositionAndRotation(s.position, s.rotation);
  placedPercent_ = percent_;
  placedAt_ = s.position;
}

}  // namespace spline
