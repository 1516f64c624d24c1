/*
 * Copies the local poses from a transform up to its root into a fixed array, then maps points by
 * walking that array upward for local to world and downward for world to local.
 */
#include "engine/pose_chain.h"

#include "engine/transform.h"

namespace engine {

PoseChain::PoseChain(const Transform& t) : transform_(&t) {
  for (const Transform* level = &t; level; level = level->parent()) {
    if (depth_ == kMaxDepth) {
      tooDeep_ = true;
      return;
    }
    Level& l = levels_[depth_++];
    l.position = level->localPosition();
    l.rotation = level->localRotation();
    l.scale = level->localScale();
    const Vec3 s = l.scale;
    // A zero scale axis gets an inverse of 0, so InverseTransformPoint yields 0 on that axis
    // instead of dividing by zero.
    l.inverseScale = Vec3(s.x != 0 ? 1 / s.x : 0, s.y != 0 ? 1 / s.y : 0, s.z != 0 ? 1 / s.z : 0);
    l.inverseRotation = glm::inverse(l.rotation);
  }
}

Vec3 PoseChain::TransformPoint(Vec3 local) const {
  if (tooDeep_) return transform_->TransformPoint(local);
  Vec3 p = local;
  for (std::size_t i = 0; i < depth_; ++i) {
    const Level& l = levels_[i];
    p = l.rotation * (l.scale * p) + l.position;
  }
  return p;
}

Vec3 PoseChain::InverseTransformPoint(Vec3 world) const {
  if (tooDeep_) return transform_->InverseTransformPoint(world);
  Vec3 p = world;
  for (std::size_t i = depth_; i-- > 0;) {
    const Level& l = levels_[i];
    p = l.inverseScale * (l.inverseRotation * (p - l.position));
  }
  return p;
}

}  // namespace engine
