#include "engine/transform.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/game_object.h"
#include "engine/scene.h"

namespace engine {

MotionLog::~MotionLog() {
  // The reader unwatches what it watched before its log goes.
  for (Transform* t : moved_)
    if (t) t->logged_ = false;
}

void MotionLog::Watch(const Transform& t, std::uint32_t tag) {
  t.logTag_ = tag;
  if (t.log_ == this) return;
  if (t.log_) t.log_->Unwatch(t);
  t.log_ = this;
  ++watched_;
  // Until its pose is read, a change above it would not reach it: list it now.
  if (t.dirty_) Note(t);
}

void MotionLog::Unwatch(const Transform& t) {
  if (t.log_ != this) return;
  if (t.logged_) Forget(t);
  t.log_ = nullptr;
  --watched_;
}

std::uint32_t MotionLog::TagOf(const Transform& t) {
  return t.logTag_;
}

void MotionLog::SetTag(const Transform& t, std::uint32_t tag) {
  t.logTag_ = tag;
}

bool MotionLog::Watches(const Transform& t) const {
  return t.log_ == this;
}

void MotionLog::Note(const Transform& t) {
  t.logged_ = true;
  moved_.push_back(const_cast<Transform*>(&t));
}

void MotionLog::Forget(const Transform& t) {
  std::replace(moved_.begin(), moved_.end(), const_cast<Transform*>(&t),
               static_cast<Transform*>(nullptr));
  t.logged_ = false;
}

void MotionLog::Clear() {
  for (Transform* t : moved_)
    if (t) t->logged_ = false;
  moved_.clear();
}

void Transform::MarkDirty() {
  ++worldVersion_;
  if (log_ && !logged_) log_->Note(*this);
  if (dirty_) return;  // and so is everything below
  dirty_ = true;
  for (Transform* c : children_) c->MarkDirty();
}

void Transform::Recompute() const {
  if (parent_) {
    parent_->Clean();
    // The same arithmetic as walking the chain: the point through each level in turn, the
    // rotations and scales composed from the top.
    worldPosition_ = parent_->TransformPoint(localPosition_);
    worldRotation_ = glm::normalize(parent_->worldRotation_ * localRotation_);
    worldScale_ = parent_->worldScale_ * localScale_;
  } else {
    worldPosition_ = localPosition_;
    worldRotation_ = localRotation_;
    worldScale_ = localScale_;
  }
  dirty_ = false;
}

void Transform::Travel(Vec3 to) {
  // Each step in float (within half a unit in the last place of the step), the sums in double so
  // that a race's worth of steps adds no rounding of its own.
  const Vec3 d = to - localPosition_;
  odometer_.ahead += glm::dvec3(glm::max(d, Vec3(0)));
  odometer_.behind += glm::dvec3(glm::max(-d, Vec3(0)));
}

void Transform::Turn(Quat to) {
  odometer_.turn += RotationGap(to, localRotation_);
}

void Transform::SetPosition(Vec3 world) {
  if (odometer_.on && !parent_) Travel(world);
  localPosition_ = parent_ ? parent_->InverseTransformPoint(world) : world;
  Changed();
}

void Transform::SetRotation(Quat world) {
  world = glm::normalize(world);
  if (odometer_.on && !parent_) Turn(world);
  localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * world) : world;
  Changed();
}

Transform::Reach Transform::ReachFromTop() const {
  // The world position is p0 + R0 S0 (p1 + R1 S1 (p2 + ...)): each level's offset adds its
  // length, and a scale above stretches all that lies below it by at most its largest factor.
  float below = 0;
  const Transform* t = this;
  for (; t->parent_; t = t->parent_) {
    below = glm::length(t->localPosition_) + below;
    const Vec3 s = glm::abs(t->parent_->localScale_);
    below *= std::max({s.x, s.y, s.z});
  }
  const Vec3 top = t->localPosition_;
  // The exact chain rounds at every level; a thousandth of the reach and a hundred-thousandth of
  // the top's coordinates is far more than that.
  const Vec3 a = glm::abs(top);
  return {top, below * 1.001f + (a.x + a.y + a.z) * 1e-5f + 1e-3f};
}

Mat4 Transform::localToWorld() const {
  // Kept between calls: a frame's drawing asks for a parent's matrix once per child.
  Clean();
  if (matrixVersion_ == worldVersion_) return matrix_;
  Mat4 m = glm::translate(Mat4(1.f), localPosition_) * glm::mat4_cast(localRotation_) *
           glm::scale(Mat4(1.f), localScale_);
  matrix_ = parent_ ? parent_->localToWorld() * m : m;
  matrixVersion_ = worldVersion_;
  return matrix_;
}

Mat4 Transform::worldToLocal() const {
  return glm::inverse(localToWorld());
}

Vec3 Transform::TransformPoint(Vec3 local) const {
  // Through each level in turn, from this one up (a loop, not a call per level).
  Vec3 p = local;
  for (const Transform* t = this; t; t = t->parent_)
    p = t->localRotation_ * (t->localScale_ * p) + t->localPosition_;
  return p;
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
  Vec3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
  Vec3 s = localScale_;
  Vec3 inv(s.x != 0 ? 1 / s.x : 0, s.y != 0 ? 1 / s.y : 0, s.z != 0 ? 1 / s.z : 0);
  return inv * (glm::inverse(localRotation_) * (p - localPosition_));
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &ancestor) return true;
  return false;
}

void Transform::DetachChild(Transform* child) {
  children_.Remove(child);
}

void Transform::SetParent(Transform* parent, bool keepWorld) {
  if (parent == parent_) return;
  if (parent && parent->IsChildOf(*this)) return;  // would make a cycle
  Vec3 p = position();
  Quat r = rotation();
  Vec3 s = lossyScale();
  if (parent_) parent_->DetachChild(this);
  parent_ = parent;
  ++odometer_.jumps;
  owner_.scene().NoteLivenessChange();  // out from under a hidden parent
  if (parent_) parent_->children_.push_back(this);
  owner_.ForgetHierarchy();
  Changed();
  if (keepWorld) {
    SetPosition(p);
    SetRotation(r);
    if (parent_) {
      Vec3 ps = parent_->lossyScale();
      localScale_ = Vec3(ps.x != 0 ? s.x / ps.x : s.x, ps.y != 0 ? s.y / ps.y : s.y,
                         ps.z != 0 ? s.z / ps.z : s.z);
    } else {
      localScale_ = s;
    }
    MarkDirty();
  }
}

}  // namespace engine
