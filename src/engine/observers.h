#pragma once
// What can see or touch the objects around it: cameras, and whatever registers as a watcher (the
// physics registers character controllers and rigid bodies). An object whose state only matters
// where something observes it (traffic far from everyone) may leave its transform as it is while
// nothing is near, and bring it up to date once something comes near.
#include <cstdint>
#include <vector>

#include "engine/math.h"
#include "engine/scene.h"

namespace engine {

class Camera;
class Component;

class Observers : public SceneSystem {
 public:
  // Room for a big race's watchers (its riders, and their bodies once they fall), so that a
  // body added mid-race does not grow the lists.
  explicit Observers(Scene& scene);
  static Observers& Of(Scene& scene) { return scene.System<Observers>(); }

  // How far around what it asks about a component widens a view question (InAnyView) for
  // what it draws beyond that point (a car's body, a tow line's thickness, a name tag) and for
  // a camera that moves and turns before the picture is drawn.
  static constexpr float kViewMargin = 15.f;

  void AddWatcher(const Component& c);
  void RemoveWatcher(const Component& c);
  void AddCamera(const Camera& c);
  void RemoveCamera(const Camera& c);

  // Watcher positions are read once per frame, at the first question of the frame.
  // The distance from `p` to the nearest watcher (huge with none).
  float NearestWatcher(Vec3 p);
  // Grows by at least as much as any watcher has moved since the last frame it was read: a
  // distance measured to the watchers earlier shrinks by at most the growth since, as long as
  // the epoch is the same (it changes when watchers come or go).
  double motion() {
    Fresh();
    return motion_;
  }
  // Also changes when the enabled cameras or their far clips change.
  std::uint64_t epoch() {
    Fresh();
    return epoch_;
  }
  // The same for the enabled cameras, as long as the epoch is the same.
  double viewMotion() {
    Fresh();
    return viewMotion_;
  }
  // How much larger than a sphere's radius the distance from its center `p` to every enabled
  // camera's far clip is, less room for rounding: while the radius is smaller, the sphere is in
  // no view, whichever way the cameras look (huge with no camera, very negative when unsure).
  double ViewClearance(Vec3 p);
  // Whether a sphere may be inside the view of an enabled camera (conservative: the cone around
  // the view's diagonal, a little wider for the camera's turning within a frame).
  bool InAnyView(Vec3 center, float radius);

 private:
  // Cheap enough to ask on every question: the snapshot is taken once a frame.
  void Fresh() {
    if (*frameCount_ != frame_) Snapshot();
  }
  void Snapshot();
  void SnapshotViews();
  Scene& scene_;
  const std::int64_t* frameCount_;
  std::vector<const Component*> watchers_;
  std::vector<Vec3> positions_;
  // The positions in order along the axis they spread most along (x or z), so that the nearest
  // one is found by walking out from the query's place until the axis alone is farther than the
  // best so far. order_ is the sort's permutation, kept from frame to frame (the watchers move
  // little between frames, so the sort is mostly a pass); keys_ their places on the axis, in
  // that order (NaN as infinity).
  std::vector<std::uint32_t> order_;
  std::vector<float> keys_;
  int axis_ = 2;
  // Sorted on the first nearest-watcher question of a frame, not before (a third of frames ask
  // none); until then `resort_` says whether watchers came or went since the last sort.
  bool sortedFresh_ = false, resort_ = true;
  static constexpr int kSpreadEvery = 16;
  int spreadCheck_ = 0;
  void SortPositions(bool aligned);
  std::vector<const Camera*> cameras_;
  struct View {
    const Camera* camera;
    Vec3 position, forward;
    float cosHalf, sinHalf, nearClip, farClip;
  };
  std::vector<View> views_;      // the enabled cameras as of this frame's snapshot
  std::vector<View> lastViews_;  // and as of the one before
  std::int64_t frame_ = -1;
  double motion_ = 0, viewMotion_ = 0;
  std::uint64_t epoch_ = 0;
  bool added_ = false;
};

// What an object that sleeps far from everything (spline/follower.h) keeps of its last look at
// the watchers and the cameras, so that on most frames it can tell it sleeps on without a look:
// the distances it found hold while the scene's epoch is the same, less the watchers' (and the
// cameras') motion since.
class WakeCheck {
 public:
  // The object was placed last at `placedAt`, at `placedPercent` of a path `length` long, and
  // has `travelled` along it since; `bodyRadius` is its size around that point for the views.
  struct Object {
    Vec3 placedAt{0};
    double placedPercent = 0, length = 0, travelled = 0, wakeDistance = 0;
    float bodyRadius = 0;
  };
  // What the last look leaves to compare, and the observers' state it is compared with: a pass
  // over many sleepers reads the observers once.
  struct Bounds {
    std::uint64_t epoch = 0;
    double farUntil = 0, unseenUntil = 0;
  };
  struct Now {
    std::uint64_t epoch = 0;
    double motion = 0, viewMotion = 0;
  };
  Bounds bounds() const { return {epochAtCheck_, farUntil_, unseenUntil_}; }
  static Now NowOf(Observers& obs) { return {obs.epoch(), obs.motion(), obs.viewMotion()}; }
  static bool StillFar(const Bounds& b, const Now& now, double travelled, double wakeDistance) {
    return now.epoch == b.epoch && now.motion + travelled + wakeDistance < b.farUntil &&
           now.viewMotion + travelled < b.unseenUntil;
  }
  // Surely still asleep by the last look's bounds, with no question to the observers.
  bool StillFar(Observers& obs, double travelled, double wakeDistance) const {
    return StillFar(bounds(), NowOf(obs), travelled, wakeDistance);
  }
  // Whether the object (asleep or not) sleeps this frame: no watcher within its wake distance,
  // no camera that may see it. Looks at the watchers only when the bounds kept cannot tell.
  bool StaysAsleep(Observers& obs, bool asleep, const Object& o);
  // The object was placed: the margin of the last look no longer holds.
  void Placed() { margin_ = -1; }

 private:
  // At the last look at the watchers: the margin left, the watchers' motion and the distance
  // travelled since the last placement then, and the bounds that StillFar compares.
  double margin_ = -1, motionAtCheck_ = 0, travelledAtCheck_ = 0;
  std::uint64_t epochAtCheck_ = 0;
  double farUntil_ = 0, unseenUntil_ = 0;
  // At the last look at the nearest watcher: its distance (negative before any), from where the
  // object had been placed, and the watchers' motion and epoch then.
  double nearDistance_ = -1, nearPercent_ = 0, nearMotion_ = 0;
  std::uint64_t nearEpoch_ = 0;
};

}  // namespace engine
