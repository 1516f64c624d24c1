#include "physics/character_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/portable_math.h"
#include "engine/time.h"
#include "physics/world_impl.h"

namespace physics {

namespace {

constexpr int kMaxSweeps = 5;
constexpr int kMaxPushes = 4;
constexpr float kCeilingY = -0.01f;  // normals pointing further down than this are ceilings
// How far the cached mesh triangles reach beyond the move that gathered them: a margin all round,
// and ahead along the move the motion of kMeshCacheLead such moves (no farther than
// kMeshCacheMaxLead), so that a rider riding on keeps one list for many frames.
constexpr float kMeshCacheMargin = 0.5f;
constexpr float kMeshCacheLead = 10.f;
constexpr float kMeshCacheMaxLead = 12.f;
// The cached triangles pass the exact box test against a box this much larger still: one that
// fails it lies farther from every box inside the cached one than rounding reaches.
constexpr float kMeshCacheRoom = 0.25f;

struct Plane {
  enum class Type : std::uint8_t { Ground, Wall, Ceiling };
  Vec3 n;
  Type type;
};

struct Touch {
  Collider* collider;
  Vec3 point, normal, direction;
  float travelled;
};

// Removes the part of v that goes into one plane.
Vec3 ClipOne(Vec3 v, const Plane& p) {
  float d = glm::dot(v, p.n);
  if (d >= 0) return v;
  switch (p.type) {
    case Plane::Type::Ground:
      return v - Vec3(0, d / p.n.y, 0);
    case Plane::Type::Wall: {
      Vec3 h(p.n.x, 0, p.n.z);
      float l = glm::length(h);
      if (l > 1e-6f) {
        h /= l;
        float dh = glm::dot(v, h);
        if (dh < 0) v -= dh * h;
      }
      d = glm::dot(v, p.n);
      return d < 0 ? v - d * p.n : v;
    }
    case Plane::Type::Ceiling:
      return v - d * p.n;
  }
  return v;
}

// The planes met in one move (one per sweep at most).
struct Planes {
  Plane items[kMaxSweeps];
  std::size_t count = 0;
  const Plane* begin() const { return items; }
  const Plane* end() const { return items + count; }
  std::size_t size() const { return count; }
  const Plane& operator[](std::size_t i) const { return items[i]; }
  void push_back(const Plane& p) { items[count++] = p; }
};

bool Violates(Vec3 v, const Planes& planes) {
  for (const Plane& p : planes)
    if (glm::dot(v, p.n) < -1e-6f * glm::length(v)) return true;
  return false;
}

// Clips v against every plane; where two planes meet, slides along their crease; where three
// box it in, stops.
Vec3 Clip(Vec3 v, const Planes& planes) {
  Vec3 out = v;
  for (int pass = 0; pass < 3; ++pass) {
    for (const Plane& p : planes) out = ClipOne(out, p);
    if (!Violates(out, planes)) return out;
  }
  for (std::size_t i = 0; i < planes.size(); ++i)
    for (std::size_t j = i + 1; j < planes.size(); ++j) {
      Vec3 dir = glm::cross(planes[i].n, planes[j].n);
      float l = glm::length(dir);
      if (l < 1e-4f) continue;
      dir /= l;
      Vec3 c = dir * glm::dot(v, dir);
      if (!Violates(c, planes)) return c;
    }
  return Vec3(0);
}

}  // namespace

void CharacterController::AddMeshPrimitives(Collider& mesh, std::uint32_t slot,
                                            const geom::Box3& region, Vec3 displacement,
                                            std::vector<Primitive>& out) {
  World::Impl& I = *world_->impl_;
  const World::Impl::Entry& e = I.entries[slot];
  MeshCache& k = meshCache_;
  // A triangle whose bounds meet `region` meets a box holding it, and the mesh's query lists
  // triangles in one fixed order: filtering the larger box's list gives the smaller's. The
  // cache holds for one mesh while its world shape stays the one it was gathered from.
  if (k.world != &I || k.slot != slot || k.serial != e.serial || k.refreshes != e.cache.refreshes ||
      !geom::Contains(k.box, region)) {
    k.world = &I;
    k.slot = slot;
    k.serial = e.serial;
    k.refreshes = e.cache.refreshes;
    Vec3 lead = displacement * kMeshCacheLead;
    const float leadLength = glm::length(lead);
    if (!(leadLength <= kMeshCacheMaxLead)) lead = Vec3(0);  // a jump, or not finite
    k.box = geom::Inflate(geom::Union(region, geom::Box3{region.min + lead, region.max + lead}),
                          kMeshCacheMargin);
    k.prims.clear();
    k.prims.reserve(128);
    AddPrimitives(mesh, I.Shape(slot), geom::Inflate(k.box, kMeshCacheRoom), k.prims, true);
  }

  for (const Primitive& p : k.prims)
    if (geom::Overlaps(p.bounds, region) &&
        geom::BoxTriangle(region, p.tri.v[0], p.tri.v[1], p.tri.v[2], 1e-2f, false))
      out.push_back(p);
}

Aabb CharacterController::WorldBounds() const {
  return ToAabb(BoundsOf(ShapeOf(*this)));
}

// One move's state and its steps: gather what the move can reach (widening once when a box
// leaves the straight path), recover from overlaps, slide (each sweep's nearest hit becomes a
// contact plane and what is left of the motion is clipped against every plane met), then place
// the object and tell its components.
class CharacterController::Mover {
 public:
  Mover(CharacterController& self, Vec3 displacement);
  void Recover();
  void Slide();
  void Place();
  void Tell() const;

 private:
  using Touches = Touch[kMaxPushes + kMaxSweeps];
  void Gather(const geom::Box3& box);
  void Reach(const geom::Box3& box);
  void GrowMemo();
  const ClosestFeature& ClosestAt(std::size_t i);
  std::uint8_t Classify(Vec3 n) const;
  const Primitive* NearestHit(const geom::Capsule& here, Vec3 motion, SweepHit& best);
  void AddTouch(Collider* c, Vec3 point, Vec3 normal, Vec3 direction, float travelled) {
    touches_[touchCount_++] = {c, point, normal, direction, travelled};
  }

  CharacterController& self_;
  World::Impl& I_;
  engine::Transform& tr_;
  const Vec3 start_;
  const bool registered_;
  const Vec3 displacement_;
  Vec3 offA_{0}, offB_{0};
  float r_ = 0, skin_ = 0, cosLimit_ = 0;
  Vec3 moveDir_{0};
  std::vector<Primitive>& prims_;
  geom::Box3 region_, narrow_;
  bool wide_ = false;
  Touches touches_;
  int touchCount_ = 0;
  Vec3 pos_;
  // The closest features of the pieces to the capsule where it stands: a sweep that starts
  // where the recovery ended, or where the last sweep stopped at once, reads them again.
  std::vector<ClosestFeature>& memo_;
  std::vector<std::uint32_t>& memoAt_;
  std::uint32_t stamp_ = 0;
  Vec3 memoPos_;
};

CharacterController::Mover::Mover(CharacterController& self, Vec3 displacement)
    : self_(self),
      I_(*self.world_->impl_),
      tr_(self.transform()),
      start_(tr_.position()),
      registered_(self.proxy_ < I_.entries.size() && I_.entries[self.proxy_].collider == &self),
      displacement_(displacement),
      prims_(I_.movePrims),
      pos_(start_),
      memo_(I_.moveMemo),
      memoAt_(I_.moveMemoAt),
      memoPos_(start_) {
  const geom::Capsule cap = registered_ ? I_.Shape(self.proxy_).capsule : ShapeOf(self).capsule;
  offA_ = cap.a - start_;
  offB_ = cap.b - start_;
  r_ = cap.radius;
  skin_ = std::max(0.f, self.skinWidth);
  cosLimit_ = engine::pmath::Cos(std::clamp(self.slopeLimit, 0.f, 90.f) * 3.14159265f / 180.f);
  const float moveLength = glm::length(displacement);
  moveDir_ = moveLength > 0 ? displacement / moveLength : Vec3(0);

  // Everything the move can reach, once. Most moves are short and never pushed far: they
  // first gather only around the straight path, and widen to the whole reach the first time a
  // recovery or sweep box leaves it. The pieces met are the same either way (a smaller box
  // finds a subset in the same order), unless a mesh is rotated or scaled, where its local
  // box is only conservative: then the whole reach is gathered at once.
  region_ = geom::Inflate(geom::BoundsOf(cap), moveLength + r_ + 2 * skin_ + 0.05f);
  const geom::Capsule capEnd{cap.a + displacement, cap.b + displacement, r_};
  narrow_ = geom::Inflate(geom::Union(geom::BoundsOf(cap), geom::BoundsOf(capEnd)),
                          2 * skin_ + 2 * kSweepTolerance + 0.05f);
  wide_ = !geom::Contains(region_, narrow_);
  for (std::uint32_t slot : I_.meshSlots) {
    if (wide_) break;
    Collider* c = I_.entries[slot].collider;
    if (c->isLive() && !I_.Shape(slot).identity) wide_ = true;
  }
  Gather(wide_ ? region_ : narrow_);
  GrowMemo();
  stamp_ = ++I_.moveMemoStamp;
}

// World::Impl::Gather with exact triangles, but an unmoved mesh's triangles come from the
// cache: the same pieces in the same order.
void CharacterController::Mover::Gather(const geom::Box3& box) {
  prims_.clear();
  I_.ForEachSolidNear(
      box,
      [&](const Collider& c) {
        return &c != &self_ && !c.transform().IsChildOf(tr_) &&
               ((self_.collisionMask >> c.layer()) & 1u);
      },
      self_.collisionMask,
      [&](Collider& c, std::uint32_t s) {
        const WorldShape& shape = I_.Shape(s);
        if (shape.form == WorldShape::Form::Mesh && shape.identity && shape.mesh)
          self_.AddMeshPrimitives(c, s, box, displacement_, prims_);
        else
          AddPrimitives(c, shape, box, prims_, true);
      });
}

void CharacterController::Mover::GrowMemo() {
  if (memo_.size() < prims_.size()) {
    memo_.resize(prims_.size());
    memoAt_.resize(prims_.size(), 0);
  }
}

// Widens the gathered pieces to the whole reach once `box` leaves the narrow region.
void CharacterController::Mover::Reach(const geom::Box3& box) {
  if (wide_ || geom::Contains(narrow_, box)) return;
  wide_ = true;
  Gather(region_);
  GrowMemo();
  stamp_ = ++I_.moveMemoStamp;
}

const ClosestFeature& CharacterController::Mover::ClosestAt(std::size_t i) {
  if (!engine::SameBytes(memoPos_, pos_)) {
    memoPos_ = pos_;
    stamp_ = ++I_.moveMemoStamp;
  }
  if (memoAt_[i] != stamp_) {
    memo_[i] = Closest(pos_ + offA_, pos_ + offB_, prims_[i]);
    memoAt_[i] = stamp_;
  }
  return memo_[i];
}

std::uint8_t CharacterController::Mover::Classify(Vec3 n) const {
  if (n.y >= cosLimit_ - 1e-4f) return kBelow;
  if (n.y < kCeilingY) return kAbove;
  return kSides;
}

// Pushes the capsule out of whatever is closer than half the skin width, deepest first; each
// collider that pushes is one touch.
void CharacterController::Mover::Recover() {
  Collider* pushedBy[kMaxPushes];
  int pushedCount = 0;
  for (int pass = 0; pass < kMaxPushes; ++pass) {
    geom::Box3 near =
        geom::Inflate(geom::BoundsOf(geom::Capsule{pos_ + offA_, pos_ + offB_, r_}), skin_);
    Reach(near);
    const Primitive* worst = nullptr;
    ClosestFeature wf;
    float worstGap = 0.5f * skin_;
    for (std::size_t i = 0; i < prims_.size(); ++i) {
      const Primitive& p = prims_[i];
      if (!MayMeet(p, near)) continue;
      const ClosestFeature& f = ClosestAt(i);
      float g = f.separation - r_;
      if (g < worstGap) {
        worstGap = g;
        worst = &p;
        wf = f;
      }
    }
    if (!worst) break;
    pos_ += wf.normal * (skin_ - worstGap);
    self_.flags_ |= Classify(wf.normal);
    if (std::find(pushedBy, pushedBy + pushedCount, worst->collider) == pushedBy + pushedCount) {
      pushedBy[pushedCount++] = worst->collider;
      AddTouch(worst->collider, wf.point, wf.normal, moveDir_, 0.f);
    }
  }
}

// The first piece the capsule at `here` meets moving by `motion` (null when none).
const Primitive* CharacterController::Mover::NearestHit(const geom::Capsule& here, Vec3 motion,
                                                        SweepHit& best) {
  geom::Capsule there{here.a + motion, here.b + motion, r_};
  geom::Box3 swept = geom::Inflate(geom::Union(geom::BoundsOf(here), geom::BoundsOf(there)),
                                   skin_ + 2 * kSweepTolerance);
  Reach(swept);
  const Primitive* hitPrim = nullptr;
  for (std::size_t i = 0; i < prims_.size(); ++i) {
    const Primitive& p = prims_[i];
    if (!MayMeet(p, swept)) continue;
    SweepHit h;
    if (SweepFrom(here.a, here.b, r_, motion, p, skin_, ClosestAt(i), &h) &&
        (!hitPrim || h.t < best.t)) {
      best = h;
      hitPrim = &p;
    }
  }
  return hitPrim;
}

// Sweeps along what is left of the displacement, up to kMaxSweeps times: each hit is a touch
// and a contact plane, and the rest of the motion is clipped against every plane met so far.
void CharacterController::Mover::Slide() {
  Vec3 remaining = displacement_;
  float travelled = 0;
  Planes planes;
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    float len = glm::length(remaining);
    if (len < 1e-7f) break;
    SweepHit best;
    const Primitive* hitPrim =
        NearestHit(geom::Capsule{pos_ + offA_, pos_ + offB_, r_}, remaining, best);
    if (!hitPrim) {
      pos_ += remaining;
      travelled += len;
      break;
    }
    pos_ += remaining * best.t;
    travelled += len * best.t;
    std::uint8_t f = Classify(best.normal);
    self_.flags_ |= f;
    AddTouch(hitPrim->collider, best.point, best.normal, remaining / len, travelled);
    planes.push_back({best.normal, f == kBelow   ? Plane::Type::Ground
                                   : f == kAbove ? Plane::Type::Ceiling
                                                 : Plane::Type::Wall});
    remaining = Clip(remaining * (1 - best.t), planes);
  }
}

// Places the object where the move ended and keeps the path triggers read.
void CharacterController::Mover::Place() {
  tr_.SetPosition(pos_);
  float dt = self_.time().deltaTime;
  self_.velocity_ = dt > 0 ? (pos_ - start_) / dt : Vec3(0);
  if (registered_) {
    std::vector<Vec3>& path = I_.entries[self_.proxy_].path;
    if (path.size() >= 128) path.erase(path.begin(), path.begin() + 64);  // never stepped
    path.push_back(start_);
    path.push_back(pos_);
    I_.Sync(self_.proxy_);
  }
}

// Each component that exists now hears every touch, touch by touch.
void CharacterController::Mover::Tell() const {
  if (touchCount_ == 0) return;
  constexpr std::size_t kInline = 16;
  const auto& components = self_.gameObject().components();
  const std::size_t n = components.size();
  engine::Ref<engine::Component> inlineRefs[kInline];
  std::vector<engine::Ref<engine::Component>> heapRefs;
  engine::Ref<engine::Component>* receivers = inlineRefs;
  if (n > kInline) {
    heapRefs.resize(n);
    receivers = heapRefs.data();
  }
  for (std::size_t i = 0; i < n; ++i)
    receivers[i] = engine::Ref<engine::Component>(components[i].get());
  for (int k = 0; k < touchCount_; ++k) {
    const Touch& t = touches_[k];
    engine::ControllerHit hit;
    hit.collider = t.collider;
    hit.point = t.point;
    hit.normal = t.normal;
    hit.moveDirection = t.direction;
    hit.moveLength = t.travelled;
    for (std::size_t i = 0; i < n; ++i)
      if (engine::Component* comp = receivers[i].get()) comp->OnControllerHit(hit);
  }
}

std::uint8_t CharacterController::Move(Vec3 displacement) {
  flags_ = kNone;
  if (!world_ || !isLive()) return flags_;
  ++world_->impl_->counts.moves;
  Mover move(*this, displacement);
  move.Recover();
  move.Slide();
  move.Place();
  const std::uint8_t result = flags_;  // what this move met, whatever the listeners do next
  move.Tell();
  return result;
}

}  // namespace physics
