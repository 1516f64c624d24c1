#pragma once
// The pose of a scene object: local position, rotation and scale under an optional parent.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/math.h"

namespace engine {

class GameObject;
class Transform;

// The transforms one reader watches (the physics: its colliders' objects) whose world pose may
// have changed since the reader last took the list: each is listed once, at its first change.
// A change reaches a watched transform only while it is clean (its world pose read since its
// last change), so the reader reads the pose of every one it takes before it looks away.
class MotionLog {
 public:
  MotionLog() = default;
  MotionLog(const MotionLog&) = delete;
  MotionLog& operator=(const MotionLog&) = delete;
  ~MotionLog();
  // `tag` is the reader's own word for the transform (the physics: its first collider's slot).
  void Watch(const Transform& t, std::uint32_t tag = 0);
  void Unwatch(const Transform& t);
  static std::uint32_t TagOf(const Transform& t);
  static void SetTag(const Transform& t, std::uint32_t tag);
  bool Watches(const Transform& t) const;
  // Those changed since the last Clear, in the order they changed; null where one went.
  const std::vector<Transform*>& moved() const { return moved_; }
  void Clear();
  void Reserve(std::size_t n) { moved_.reserve(n); }

 private:
  friend class Transform;
  void Note(const Transform& t);
  void Forget(const Transform& t);
  std::vector<Transform*> moved_;
  std::size_t watched_ = 0;
};

// A transform's children in the order they were added. The first few live inside the list, so
// hanging an object under one that had none (a hook's end on a car) allocates nothing.
class ChildList {
 public:
  ChildList() = default;
  ChildList(const ChildList&) = delete;
  ChildList& operator=(const ChildList&) = delete;
  ~ChildList() {
    if (data_ != inline_) delete[] data_;
  }

  Transform* const* begin() const { return data_; }
  Transform* const* end() const { return data_ + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Transform* operator[](std::size_t i) const { return data_[i]; }

  void push_back(Transform* t) {
    if (size_ == capacity_) Grow();
    data_[size_++] = t;
  }
  // Removes every occurrence of t, keeping the others' order.
  void Remove(const Transform* t) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size_; ++i)
      if (data_[i] != t) data_[kept++] = data_[i];
    size_ = kept;
  }
  void clear() { size_ = 0; }
  // Takes every child of `from` (left empty), in order, without allocating; this list must be
  // empty.
  void TakeFrom(ChildList& from) {
    if (from.data_ != from.inline_) {
      if (data_ != inline_) delete[] data_;
      data_ = from.data_;
      capacity_ = from.capacity_;
      from.data_ = from.inline_;
      from.capacity_ = kInline;
    } else {
      for (std::size_t i = 0; i < from.size_; ++i) data_[i] = from.data_[i];
    }
    size_ = from.size_;
    from.size_ = 0;
  }

 private:
  void Grow() {
    auto* grown = new Transform*[2 * capacity_];
    for (std::size_t i = 0; i < size_; ++i) grown[i] = data_[i];
    if (data_ != inline_) delete[] data_;
    data_ = grown;
    capacity_ *= 2;
  }

  static constexpr std::size_t kInline = 4;
  Transform* inline_[kInline] = {};
  Transform** data_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = kInline;
};

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;
  ~Transform() {
    if (log_) log_->Unwatch(*this);
  }

  GameObject& gameObject() const { return owner_; }

  Vec3 localPosition() const { return localPosition_; }
  Quat localRotation() const { return localRotation_; }
  Vec3 localScale() const { return localScale_; }
  void SetLocalPosition(Vec3 p) {
    if (odometer_.on && !parent_) Travel(p);
    localPosition_ = p;
    Changed();
  }
  void SetLocalRotation(Quat q) {
    q = glm::normalize(q);
    if (odometer_.on && !parent_) Turn(q);
    localRotation_ = q;
    Changed();
  }
  void SetLocalScale(Vec3 s) {
    localScale_ = s;
    ++odometer_.jumps;
    Changed();
  }
  // Grows on every change of the local pose and on re-parenting.
  std::uint32_t version() const { return version_; }
  // Grows whenever the world pose may have changed: this transform's or an ancestor's local
  // pose, or the parent chain. Caches of a world pose compare it instead of the pose itself.
  std::uint32_t worldVersion() const {
    Clean();
    return worldVersion_;
  }
  // Whether the world pose may have changed since worldVersion() returned `seen`, without
  // bringing the pose up to date: reading the version cleaned the chain, so every later change
  // here or above reached this transform and moved its version.
  bool MovedSince(std::uint32_t seen) const { return worldVersion_ != seen; }
  // Whether the world pose was read since the last change here or above (the next change then
  // reaches this transform, and its motion log hears of it).
  bool poseCurrent() const { return !dirty_; }

  // Once turned on, how far this transform has moved and turned while it had no parent, summed
  // over every change of its pose, so never less than the net change between two readings: per
  // axis the travel toward + and toward -, and the turn as the sum of the distances between
  // successive rotations (unit quaternions, the nearer sign). `jumps` grows on every change it
  // does not sum (scale, parent); readings with different jumps say nothing.
  struct Odometer {
    glm::dvec3 ahead{0}, behind{0};
    double turn = 0;
    std::uint32_t jumps = 0;
    bool on = false;
  };
  const Odometer& odometer() const { return odometer_; }
  // Starts the odometer, for whoever bounds motion by it (the physics, for the top of each of
  // its colliders' chains); readings before this say nothing.
  void TrackMotion() const {
    if (!odometer_.on) ++odometer_.jumps;
    odometer_.on = true;
  }

  // Read everywhere, every frame: inline, and cheap while the cached pose is clean.
  Vec3 position() const {
    Clean();
    return worldPosition_;
  }
  Quat rotation() const {
    Clean();
    return worldRotation_;
  }
  Vec3 lossyScale() const {
    Clean();
    return worldScale_;
  }
  void SetPosition(Vec3 world);
  void SetRotation(Quat world);
  void SetPositionAndRotation(Vec3 p, Quat q) {
    SetPosition(p);
    SetRotation(q);
  }

  // Where the world position may lie, from the local poses alone: within `distance` of `top`,
  // the position of the top of the chain (its local offsets, each stretched by the largest scale
  // above it, with room for rounding). A cheap bound for asking whether a camera may see it
  // before bringing the chain's poses up to date.
  struct Reach {
    Vec3 top{0};
    float distance = 0;
  };
  Reach ReachFromTop() const;

  Vec3 eulerAngles() const { return EulerAngles(rotation()); }
  void SetEulerAngles(Vec3 deg) { SetRotation(Euler(deg)); }
  Vec3 localEulerAngles() const { return EulerAngles(localRotation_); }

  Vec3 forward() const { return rotation() * kForward; }
  Vec3 right() const { return rotation() * kRight; }
  Vec3 up() const { return rotation() * kUp; }
  // Turns the object so that its forward is `forward` and its up is as near world up as it goes.
  void SetForward(Vec3 forward) { SetRotation(LookRotation(forward, kUp)); }
  // Turns the object so that its forward points at `target`.
  void LookAt(Vec3 target, Vec3 up = kUp) { SetRotation(LookRotation(target - position(), up)); }

  Mat4 localToWorld() const;
  Mat4 worldToLocal() const;
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;
  Vec3 TransformDirection(Vec3 local) const { return rotation() * local; }
  Vec3 InverseTransformDirection(Vec3 world) const { return glm::inverse(rotation()) * world; }

  Transform* parent() const { return parent_; }
  // Re-parents; with keepWorld the world pose stays as it was (the local pose is recomputed).
  void SetParent(Transform* parent, bool keepWorld = true);
  const ChildList& children() const { return children_; }
  bool IsChildOf(const Transform& ancestor) const;

 private:
  friend class GameObject;
  friend class Scene;
  friend class MotionLog;
  void DetachChild(Transform* child);
  void Changed() {
    ++version_;
    MarkDirty();
  }
  void Travel(Vec3 to);
  void Turn(Quat to);
  // The world pose is cached and recomputed after a change here or above. A dirty transform's
  // descendants are all dirty: cleaning one cleans its ancestors first.
  void MarkDirty();
  void Clean() const {
    if (dirty_) Recompute();
  }
  void Recompute() const;

  GameObject& owner_;
  Vec3 localPosition_{0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1};
  Transform* parent_ = nullptr;
  ChildList children_;
  std::uint32_t version_ = 0;
  std::uint32_t worldVersion_ = 0;
  mutable Odometer odometer_;
  mutable MotionLog* log_ = nullptr;  // who watches this transform, if anyone
  mutable std::uint32_t logTag_ = 0;  // and its word for it
  mutable bool logged_ = false;       // listed in log_ since its last Clear
  mutable bool dirty_ = true;
  mutable Vec3 worldPosition_{0};
  mutable Quat worldRotation_{1, 0, 0, 0};
  mutable Vec3 worldScale_{1};
  // localToWorld()'s matrix and the world version it was made at; a change here or above moves
  // the version once this transform is clean, as it is when the matrix is made.
  mutable Mat4 matrix_{1};
  mutable std::uint32_t matrixVersion_ = ~0u;
};

}  // namespace engine
