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

class SplineFollower : public engine::Component {
 public:
  float followSpeed = 0;
  bool follow = true;
  float wakeDistance = 0;  // 0: placed on every frame it moves

  void SetSpline(RoadSpline* s) { spline_ = engine::Ref<RoadSpline>(s); }
  RoadSpline* spline() const { return spline_.get(); }
  // Puts the object at `percent` at once; following goes on from there.
  void SetStartPercent(double percent);
  double startPercent() const { return startPercent_; }
  double percent() const { return percent_; }
  // Whether the object was left behind its percent (nothing near enough to see it).
  bool dormant() const { return dormant_; }

  void Update() override;

 private:
  void Place();
  void Place(const Spline& path);
  engine::Ref<RoadSpline> spline_;
  engine::Observers* observers_ = nullptr;  // the scene's, asked for once
  const engine::Time* clock_ = nullptr;     // likewise
  double startPercent_ = 0;
  double percent_ = 0;
  bool dormant_ = false;
  double placedPercent_ = 0;
  engine::Vec3 placedAt_{0};
  std::size_t pieceHint_ = 0;  // where on the road the last placement was found
  engine::WakeCheck wake_;     // what the last look at the watchers found
};

}  // namespace spline
