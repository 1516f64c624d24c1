#pragma once
// Moves its object along a road spline at a follow speed (world units per second), placing it
// on the sample's position and rotation. It stops at the road's end (or start, going backward).
//
// With a wake distance, a follower far from every watcher of the scene and outside every
// camera's view (engine/observers.h) keeps its percent going but leaves its object where it
// was placed last; once something comes within the wake distance (or into view) it is placed
// where it would have been. The wake distance must exceed the reach of whatever looks at the
// object (the longest query, the farthest a rider looks) by the distance a watcher moves in a
// frame.
//
// Asleep and surely staying so (engine::WakeCheck's bounds hold), a follower leaves the frame
// walk: the scene's FollowerSleep advances the percents of all of them in one pass at the start
// of each frame, with the same arithmetic as Update, and hands a follower back to the walk, its
// percent as it was, on the frame its bounds no longer hold or it reaches an end of the road.
// Standing still with a speed of 0 (before the race), a follower leaves the walk as well. Its
// setters bring it back.
#include <cstddef>
#include <cstdint>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/observers.h"
#include "engine/ref.h"
#include "spline/road_spline.h"

namespace engine {
struct Time;
}  // namespace engine

namespace spline {

class FollowerSleep;

class SplineFollower : public engine::Component {
 public:
  ~SplineFollower() override;

  float followSpeed() const { return followSpeed_; }
  void SetFollowSpeed(float speed);
  bool follow() const { return follow_; }
  void SetFollow(bool on);
  float wakeDistance() const { return wakeDistance_; }  // 0: placed on every frame it moves
  void SetWakeDistance(float distance);

  void SetSpline(RoadSpline* s);
  RoadSpline* spline() const { return spline_.get(); }
  // Puts the object at `percent` at once; following goes on from there.
  void SetStartPercent(double percent);
  double startPercent() const { return startPercent_; }
  double percent() const;
  // Whether the object was left behind its percent (nothing near enough to see it).
  bool dormant() const { return dormant_; }
  // Whether it is out of the frame walk (asleep in the scene's FollowerSleep, or standing).
  bool resting() const { return sleepSlot_ != kAwake || standing_; }
  // `c`'s frame updates are resumed whenever this follower's following changes (its speed, its
  // follow flag, its spline) or it reaches an end of the road: a component that only acts then
  // (a car driving on past the end) pauses itself meanwhile.
  void ResumeOnChange(engine::Component& c) { listener_ = engine::Ref<engine::Component>(&c); }

  void Update() override;

 private:
  friend class FollowerSleep;
  static constexpr std::uint32_t kAwake = UINT32_MAX;
  void Place();
  void Place(const Spline& path);
  // Back in the frame walk, its percent brought back from the sleepers. Roused by a setter on a
  // frame whose walk has yet to reach it, it takes back the step the sleepers' pass gave it this
  // frame: its own Update does that frame, with what the setter changed, as it always did.
  void Rouse(bool bySetter = true);
  void TellListener();
  engine::Ref<RoadSpline> spline_;
  engine::Observers* observers_ = nullptr;  // the scene's, asked for once
  const engine::Time* clock_ = nullptr;     // likewise
  FollowerSleep* sleep_ = nullptr;          // likewise
  engine::Ref<engine::Component> listener_;
  float followSpeed_ = 0;
  bool follow_ = true;
  float wakeDistance_ = 0;
  double startPercent_ = 0;
  double percent_ = 0;
  bool dormant_ = false;
  bool standing_ = false;             // out of the walk with nothing to do
  std::uint32_t sleepSlot_ = kAwake;  // its place among the sleepers
  double placedPercent_ = 0;
  engine::Vec3 placedAt_{0};
  std::size_t pieceHint_ = 0;  // where on the road the last placement was found
  engine::WakeCheck wake_;     // what the last look at the watchers found
};

}  // namespace spline
