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
  explicit Observers(Scene& scene) : scene_(scene) {
    watchers_.reserve(512);
    positions_.reserve(512);
    order_.reserve(512);
    sorted_.reserve(512);
  }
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
  double motion();
  std::uint64_t epoch();
  // Whether a sphere may be inside the view of an enabled camera (conservative: the cone around
  // the view's diagonal, a little wider for the camera's turning within a frame).
  bool InAnyView(Vec3 center, float radius);

 private:
  void Snapshot();
  Scene& scene_;
  std::vector<const Component*> watchers_;
  std::vector<Vec3> positions_;
  // The positions again, sorted along the axis they spread most along (x or z), so that the
  // nearest one is found by walking out from the query's place until the axis alone is farther
  // than the best so far. order_ is the sort's permutation, kept from frame to frame (the
  // watchers move little between frames, so the sort is mostly a pass).
  std::vector<std::uint32_t> order_;
  std::vector<Vec3> sorted_;
  int axis_ = 2;
  void SortPositions(bool aligned);
  std::vector<const Camera*> cameras_;
  struct View {
    Vec3 position, forward;
    float cosHalf, sinHalf, nearClip, farClip;
  };
  std::vector<View> views_;  // the enabled cameras as of this frame's snapshot
  std::int64_t frame_ = -1;
  double motion_ = 0;
  std::uint64_t epoch_ = 0;
  bool added_ = false;
};

}  // namespace engine
