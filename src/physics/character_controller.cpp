#include "physics/character_controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/game_object.h"
#include "engine/portable_math.h"
#include "engine/time.h"
#include "physics/world_impl.h"

namespace physics {

namespace {

constexpr int kMaxSweeps = 5;
constexpr int kMaxPushes = 4;
constexpr float kCeilingY = -0.01f;  // normals pointing further down than this are ceilings
// How far the cached mesh triangles reach beyond the move that gathered them: a few frames of a
// rider's motion.
constexpr float kMeshCacheMargin = 1.f;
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
                                            const geom::Box3& region, std::vector<Primitive>& out) {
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
    k.box = geom::Inflate(region, kMeshCacheMargin);
    k.prims.clear();
    k.prims.reserve(64);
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

std::uint8_t CharacterController::Move(Vec3 displacement) {
  flags_ = kNone;
  if (!world_ || !isLive()) return flags_;
  World::Impl& I = *world_->impl_;
  ++I.counts.moves;
  engine::Transform& tr = transform();
  const Vec3 start = tr.position();
  const bool registered = proxy_ < I.entries.size() && I.entries[proxy_].collider == this;
  const geom::Capsule cap = registered ? I.Shape(proxy_).capsule : ShapeOf(*this).capsule;
  const Vec3 offA = cap.a - start, offB = cap.b - start;
  const float r = cap.radius;
  const float skin = std::max(0.f, skinWidth);
  const float cosLimit =
      engine::pmath::Cos(std::clamp(slopeLimit, 0.f, 90.f) * 3.14159265f / 180.f);
  const float moveLength = glm::length(displacement);
  const Vec3 moveDir = moveLength > 0 ? displacement / moveLength : Vec3(0);

  // Everything the move can reach, once. Most moves are short and never pushed far: they
  // first gather only around the straight path, and widen to the whole reach the first time a
  // recovery or sweep box leaves it. The pieces met are the same either way (a smaller box
  // finds a subset in the same order), unless a mesh is rotated or scaled, where its local
  // box is only conservative: then the whole reach is gathered at once.
  std::vector<Primitive>& prims = I.movePrims;
  const geom::Box3 region = geom::Inflate(geom::BoundsOf(cap), moveLength + r + 2 * skin + 0.05f);
  const geom::Capsule capEnd{cap.a + displacement, cap.b + displacement, r};
  geom::Box3 narrow = geom::Inflate(geom::Union(geom::BoundsOf(cap), geom::BoundsOf(capEnd)),
                                    2 * skin + 2 * kSweepTolerance + 0.05f);
  bool wide = !geom::Contains(region, narrow);
  for (std::uint32_t slot : I.meshSlots) {
    if (wide) break;
    Collider* c = I.entries[slot].collider;
    if (c->isLive() && !I.Shape(slot).identity) wide = true;
  }
  // World::Impl::Gather with exact triangles, but an unmoved mesh's triangles come from the
  // cache: the same pieces in the same order.
  auto gather = [&](const geom::Box3& box) {
    prims.clear();
    I.ForEachSolidNear(
        box,
        [&](const Collider& c) {
          return &c != this && !c.transform().IsChildOf(tr) && ((collisionMask >> c.layer()) & 1u);
        },
        collisionMask,
        [&](Collider& c, std::uint32_t s) {
          const WorldShape& shape = I.Shape(s);
          if (shape.form == WorldShape::Form::Mesh && shape.identity && shape.mesh)
            AddMeshPrimitives(c, s, box, prims);
          else
            AddPrimitives(c, shape, box, prims, true);
        });
  };
  gather(wide ? region : narrow);

  auto classify = [&](Vec3 n) -> std::uint8_t {
    if (n.y >= cosLimit - 1e-4f) return kBelow;
    if (n.y < kCeilingY) return kAbove;
    return kSides;
  };
  Touch touches[kMaxPushes + kMaxSweeps];
  int touchCount = 0;
  Vec3 pos = start;

  // The closest features of the pieces to the capsule where it stands: a sweep that starts
  // where the recovery ended, or where the last sweep stopped at once, reads them again.
  std::vector<ClosestFeature>& memo = I.moveMemo;
  std::vector<std::uint32_t>& memoAt = I.moveMemoAt;
  if (memo.size() < prims.size()) {
    memo.resize(prims.size());
    memoAt.resize(prims.size(), 0);
  }
  std::uint32_t stamp = ++I.moveMemoStamp;
  Vec3 memoPos = pos;
  // Widens the gathered pieces to the whole reach once `box` leaves the narrow region.
  auto reach = [&](const geom::Box3& box) {
    if (wide || geom::Contains(narrow, box)) return;
    wide = true;
    gather(region);
    if (memo.size() < prims.size()) {
      memo.resize(prims.size());
      memoAt.resize(prims.size(), 0);
    }
    stamp = ++I.moveMemoStamp;
  };
  auto closestAt = [&](std::size_t i) -> const ClosestFeature& {
    if (std::memcmp(&memoPos, &pos, sizeof pos) != 0) {
      memoPos = pos;
      stamp = ++I.moveMemoStamp;
    }
    if (memoAt[i] != stamp) {
      memo[i] = Closest(pos + offA, pos + offB, prims[i]);
      memoAt[i] = stamp;
    }
    return memo[i];
  };

  // 1. Recover from overlaps.
  Collider* pushedBy[kMaxPushes];
  int pushedCount = 0;
  for (int pass = 0; pass < kMaxPushes; ++pass) {
    geom::Box3 near = geom::Inflate(geom::BoundsOf(geom::Capsule{pos + offA, pos + offB, r}), skin);
    reach(near);
    const Primitive* worst = nullptr;
    ClosestFeature wf;
    float worstGap = 0.5f * skin;
    for (std::size_t i = 0; i < prims.size(); ++i) {
      const Primitive& p = prims[i];
      if (!MayMeet(p, near)) continue;
      const ClosestFeature& f = closestAt(i);
      float g = f.separation - r;
      if (g < worstGap) {
        worstGap = g;
        worst = &p;
        wf = f;
      }
    }
    if (!worst) break;
    pos += wf.normal * (skin - worstGap);
    flags_ |= classify(wf.normal);
    if (std::find(pushedBy, pushedBy + pushedCount, worst->collider) == pushedBy + pushedCount) {
      pushedBy[pushedCount++] = worst->collider;
      touches[touchCount++] = {worst->collider, wf.point, wf.normal, moveDir, 0.f};
    }
  }

  // 2. Collide and slide.
  Vec3 remaining = displacement;
  float travelled = 0;
  Planes planes;
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    float len = glm::length(remaining);
    if (len < 1e-7f) break;
    geom::Capsule here{pos + offA, pos + offB, r};
    geom::Capsule there{here.a + remaining, here.b + remaining, r};
    geom::Box3 swept = geom::Inflate(geom::Union(geom::BoundsOf(here), geom::BoundsOf(there)),
                                     skin + 2 * kSweepTolerance);
    reach(swept);
    SweepHit best;
    const Primitive* hitPrim = nullptr;
    for (std::size_t i = 0; i < prims.size(); ++i) {
      const Primitive& p = prims[i];
      if (!MayMeet(p, swept)) continue;
      SweepHit h;
      if (SweepFrom(here.a, here.b, r, remaining, p, skin, closestAt(i), &h) &&
          (!hitPrim || h.t < best.t)) {
        best = h;
        hitPrim = &p;
      }
    }
    if (!hitPrim) {
      pos += remaining;
      travelled += len;
      break;
    }
    pos += remaining * best.t;
    travelled += len * best.t;
    std::uint8_t f = classify(best.normal);
    flags_ |= f;
    touches[touchCount++] = {hitPrim->collider, best.point, best.normal, remaining / len,
                             travelled};
    planes.push_back({best.normal, f == kBelow   ? Plane::Type::Ground
                                   : f == kAbove ? Plane::Type::Ceiling
                                                 : Plane::Type::Wall});
    remaining = Clip(remaining * (1 - best.t), planes);
  }

  // 3. Place, then tell.
  tr.SetPosition(pos);
  float dt = time().deltaTime;
  velocity_ = dt > 0 ? (pos - start) / dt : Vec3(0);
  if (registered) {
    std::vector<Vec3>& path = I.entries[proxy_].path;
    if (path.size() >= 128) path.erase(path.begin(), path.begin() + 64);  // never stepped
    path.push_back(start);
    path.push_back(pos);
    I.Sync(proxy_);
  }
  std::uint8_t result = flags_;
  if (touchCount > 0) {
    // Each component that exists now hears every touch, touch by touch.
    constexpr std::size_t kInline = 16;
    const auto& components = gameObject().components();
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
    for (int k = 0; k < touchCount; ++k) {
      const Touch& t = touches[k];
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
  return result;
}

}  // namespace physics
