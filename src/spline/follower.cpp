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
// Room for rounding (of the placed points and of the distance found) in the bound of a near
// watcher, in world units.
constexpr double kNearSlack = 1.0;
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
    if (dormant_) {
      engine::Observers& obs = *observers_;
      if (obs.epoch() == epochAtCheck_ &&
          obs.motion() + travelled + static_cast<double>(wakeDistance) < farUntil_ &&
          obs.viewMotion() + travelled < unseenUntil_)
        return;
    }
    if (StaysDormant(length, travelled)) {
      dormant_ = true;
      return;
    }
  }
  Place(*path);
}

// The object is at most `travelled` (arc length, at least the chord) from where it was placed;
// the watchers are at least their distance then, less their motion since, from that point.
bool SplineFollower::StaysDormant(double length, double travelled) {
  if (!observers_) observers_ = &engine::Observers::Of(scene());
  engine::Observers& obs = *observers_;
  const double motion = obs.motion();
  const std::uint64_t epoch = obs.epoch();
  // And the other way round: the watcher nearest at the last look is now at most that far, plus
  // how far it and the placed point have moved since. Well inside the wake distance, the look
  // would find it near again, so the object is placed without one.
  if (epoch == nearEpoch_ && nearDistance_ >= 0 &&
      nearDistance_ + std::fabs(placedPercent_ - nearPercent_) * length + (motion - nearMotion_) <
          wakeDistance + travelled - kNearSlack)
    return false;
  if (obs.InAnyView(placedAt_, static_cast<float>(travelled) + kBodyRadius)) return false;
  if (dormant_ && margin_ > 0 && epoch == epochAtCheck_ &&
      (motion - motionAtCheck_) + (travelled - travelledAtCheck_) < margin_)
    return true;
  const double nearest = static_cast<double>(obs.NearestWatcher(placedAt_));
  nearDistance_ = nearest;
  nearPercent_ = placedPercent_;
  nearMotion_ = motion;
  nearEpoch_ = epoch;
  margin_ = nearest - wakeDistance - travelled;
  motionAtCheck_ = motion;
  epochAtCheck_ = epoch;
  travelledAtCheck_ = travelled;
  // With room for rounding: the same bounds as above, taken from here on in one comparison each.
  farUntil_ = motion + nearest - kNearSlack;
  unseenUntil_ = obs.viewMotion() + obs.ViewClearance(placedAt_) - kBodyRadius;
  return margin_ > 0;
}

void SplineFollower::Place() {
  dormant_ = false;
  margin_ = -1;
  RoadSpline* road = spline();
  if (road && road->get()) Place(*road->get());
}

void SplineFollower::Place(const Spline& path) {
  dormant_ = false;
  margin_ = -1;
  Sample s = path.Evaluate(percent_, pieceHint_);
  transform().SetPositionAndRotation(s.position, s.rotation);
  placedPercent_ = percent_;
  placedAt_ = s.position;
}

}  // namespace spline
