#include "spline/follower.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/game_object.h"
#include "engine/observers.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/transform.h"

namespace spline {

namespace {
// The object's own size around its placed point, for the cameras' view.
constexpr float kBodyRadius = engine::Observers::kViewMargin;

// As Spline::Travel clamps.
double Clamp01(double p) {
  return p > 0 ? (p < 1 ? p : 1) : 0;
}
}  // namespace

// The followers asleep in one scene, side by side: what a frame of Update does to an asleep
// follower whose bounds hold (the percent on, the bounds compared) is one pass over them.
class FollowerSleep : public engine::SceneSystem {
 public:
  explicit FollowerSleep(engine::Scene& scene)
      : observers_(engine::Observers::Of(scene)), clock_(scene.runtime().time()) {
    sleepers_.reserve(1024);
  }
  void Add(SplineFollower& f, const Spline& path);
  // Out of the pass, its percent back in the follower (as it was before this frame's step, with
  // `undoFrame`, when the pass gave it one).
  void Remove(SplineFollower& f, bool undoFrame);
  double PercentOf(std::uint32_t slot) const { return sleepers_[slot].percent; }
  // At the start of each frame, before the frame walk that would have run their Updates.
  void PhysicsStep(float dt) override;

 private:
  struct Sleeper {
    double percent, step, placedPercent, length, wakeDistance;
    engine::WakeCheck::Bounds bounds;
    float speed, stepDt;  // step is the percent a frame of stepDt seconds moves it on
    SplineFollower* follower;
    double before;              // the percent before the last pass's step
    std::int64_t steppedFrame;  // the frame of that pass
  };
  engine::Observers& observers_;
  const engine::Time& clock_;
  std::vector<Sleeper> sleepers_;
};

void FollowerSleep::Add(SplineFollower& f, const Spline& path) {
  if (f.sleepSlot_ != SplineFollower::kAwake) return;
  f.sleepSlot_ = static_cast<std::uint32_t>(sleepers_.size());
  sleepers_.push_back({f.percent_, 0, f.placedPercent_, path.length(),
                       static_cast<double>(f.wakeDistance_), f.wake_.bounds(), f.followSpeed_,
                       std::numeric_limits<float>::quiet_NaN(), &f, f.percent_, -1});
}

void FollowerSleep::Remove(SplineFollower& f, bool undoFrame) {
  const std::uint32_t slot = f.sleepSlot_;
  if (slot >= sleepers_.size() || sleepers_[slot].follower != &f) return;
  const Sleeper& s = sleepers_[slot];
  f.percent_ = undoFrame && s.steppedFrame == clock_.frameCount ? s.before : s.percent;
  f.sleepSlot_ = SplineFollower::kAwake;
  if (slot + 1 != sleepers_.size()) {
    sleepers_[slot] = sleepers_.back();
    sleepers_[slot].follower->sleepSlot_ = slot;
  }
  sleepers_.pop_back();
}

void FollowerSleep::PhysicsStep(float dt) {
  if (sleepers_.empty()) return;
  const engine::WakeCheck::Now now = engine::WakeCheck::NowOf(observers_);
  for (std::size_t i = 0; i < sleepers_.size();) {
    Sleeper& s = sleepers_[i];
    // Update's arithmetic: Travel(percent, double(speed) * dt), the step worked out again only
    // when the frame time changes.
    if (std::memcmp(&dt, &s.stepDt, sizeof dt) != 0) {
      s.step = static_cast<double>(s.speed) * dt / s.length;
      s.stepDt = dt;
    }
    const double from = s.percent;
    double to = from + s.step;
    // A blow-up, an end of the road reached, or bounds that no longer hold: the follower's own
    // Update does this frame, from where it was.
    bool rouse = std::isnan(to);
    if (!rouse) {
      to = Clamp01(to);
      rouse = (to == 1.0 || to == 0.0) && to != from;
    }
    if (!rouse)
      rouse = !engine::WakeCheck::StillFar(
          s.bounds, now, std::fabs(to - s.placedPercent) * s.length, s.wakeDistance);
    if (rouse) {
      s.follower->Rouse(false);  // takes it out: slot i now holds the last one, not yet passed
      continue;
    }
    s.before = from;
    s.percent = to;
    s.steppedFrame = clock_.frameCount;
    ++i;
  }
}

SplineFollower::~SplineFollower() {
  if (sleepSlot_ != kAwake) sleep_->Remove(*this, false);
}

double SplineFollower::percent() const {
  return sleepSlot_ != kAwake ? sleep_->PercentOf(sleepSlot_) : percent_;
}

void SplineFollower::Rouse(bool bySetter) {
  const bool resting = this->resting();
  if (sleepSlot_ != kAwake) sleep_->Remove(*this, bySetter && scene().UpdateDue(*this));
  standing_ = false;
  if (resting) scene().ResumeUpdate(*this);
}

void SplineFollower::TellListener() {
  if (engine::Component* c = listener_.get()) scene().ResumeUpdate(*c);
}

void SplineFollower::SetFollowSpeed(float speed) {
  Rouse();
  followSpeed_ = speed;
  TellListener();
}

void SplineFollower::SetFollow(bool on) {
  Rouse();
  follow_ = on;
  TellListener();
}

void SplineFollower::SetWakeDistance(float distance) {
  Rouse();
  wakeDistance_ = distance;
}

void SplineFollower::SetSpline(RoadSpline* s) {
  Rouse();
  spline_ = engine::Ref<RoadSpline>(s);
  TellListener();
}

void SplineFollower::SetStartPercent(double percent) {
  Rouse();
  startPercent_ = percent;
  percent_ = percent > 0 ? std::min(percent, 1.0) : 0.0;
  Place();
}

void SplineFollower::Update() {
  RoadSpline* road = spline();
  if (!road) return;
  const Spline* path = road->get();
  if (!path) return;
  if (!follow_) {
    if (dormant_) Place(*path);  // stopped for good: put it where it is
    return;
  }
  if (!clock_) clock_ = &time();
  // Travel clamps to [0, 1]: the follower waits at the end it ran into. Standing still (speed 0,
  // or at an end) it is already where it belongs, unless it was left behind; nothing changes
  // that but its setters, so it leaves the walk until one is called.
  const double was = percent_;
  double next = path->Travel(percent_, static_cast<double>(followSpeed_) * clock_->deltaTime);
  if (next == percent_ && !dormant_) {
    standing_ = true;
    scene().PauseUpdate(*this);
    return;
  }
  percent_ = next;
  if ((next == 1.0 || next == 0.0) && next != was) TellListener();
  if (wakeDistance_ > 0) {
    const double length = path->length();
    const double travelled = std::fabs(percent_ - placedPercent_) * length;
    const double wake = static_cast<double>(wakeDistance_);
    // Most followers, most frames: far from everything at the last look, and surely still so.
    bool asleep = dormant_ && wake_.StillFar(*observers_, travelled, wake);
    if (!asleep) {
      if (!observers_) observers_ = &engine::Observers::Of(scene());
      asleep = wake_.StaysAsleep(*observers_, dormant_,
                                 {placedAt_, placedPercent_, length, travelled, wake, kBodyRadius});
      if (asleep) dormant_ = true;
      // Asleep by a margin the bounds do not show: looked at again next frame.
      if (asleep && !wake_.StillFar(*observers_, travelled, wake)) return;
    }
    if (asleep) {
      if (length > 0) {
        if (!sleep_) sleep_ = &scene().System<FollowerSleep>();
        sleep_->Add(*this, *path);
        scene().PauseUpdate(*this);
      }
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
