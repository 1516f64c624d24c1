#pragma once
// A transform's chain of local poses, read once, for mapping many points between its space and
// the world in a row (a tow line's points). Each point goes through the same operations, in the
// same order, as Transform::TransformPoint and InverseTransformPoint, so the results are the
// same bits; what is saved is the walk up the parents, the inverted rotations and scales, and
// the cache checks, once per point. It keeps the poses it read: while complete(), it (and a copy)
// maps points as the chain stood then; a chain deeper than it keeps asks the transform.
#include <cstddef>

#include "engine/math.h"

namespace engine {

class Transform;

class PoseChain {
 public:
  PoseChain() = default;  // the identity
  explicit PoseChain(const Transform& t);
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;
  bool complete() const { return !tooDeep_; }

  // The poses as read, for mappers of their own (a whole line of points at a time): level 0 is
  // the transform itself, then its parent, and so on; meaningful while complete().
  struct Level {
    Vec3 position, scale, inverseScale;
    Quat rotation, inverseRotation;
  };
  std::size_t depth() const { return depth_; }
  const Level& level(std::size_t i) const { return levels_[i]; }
  const Transform* transform() const { return transform_; }

 private:
  // Deep enough for every object the game hangs lines on; a deeper chain asks the transform.
  static constexpr std::size_t kMaxDepth = 8;
  const Transform* transform_ = nullptr;
  Level levels_[kMaxDepth];  // levels_[0] is the transform itself, then its parent, ...
  std::size_t depth_ = 0;
  bool tooDeep_ = false;
};

}  // namespace engine
