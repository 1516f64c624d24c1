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

}  // namespace engine
