#include "physics/character_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/time.h"
#include "physics/world_impl.h"

namespace physics {

namespace {

constexpr int kMaxSweeps = 5;
constexpr int kMaxPushes = 4;
constexpr float kCeilingY = -0.01f;  // normals pointing further down than this are ceilings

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

bool Violates(Vec3 v, const std::vector<Plane>& planes) {
  for (const Plane& p : planes)
    if (glm::dot(v, p.n) < -1e-6f * glm::length(v)) return true;
  return false;
}

// Clips v against every plane; where two planes meet, slides along their crease; where three
// box it in, stops.
Vec3 Clip(Vec3 v, const std::vector<Plane>& planes) {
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

Aabb CharacterController::WorldBounds() const {
  return ToAabb(BoundsOf(ShapeOf(*this)));
}

std::uint8_t CharacterController::Move(Vec3 displacement) {
  flags_ = kNone;
  if (!world_ || !isLive()) return flags_;
  World::Impl& I = *world_->impl_;
  engine::Transform& tr = transform();
  const Vec3 start = tr.position();
  const geom::Capsule cap = ShapeOf(*this).capsule;
  const Vec3 offA = cap.a - start, offB = cap.b - start;
  const float r = cap.radius;
  const float skin = std::max(0.f, skinWidth);
  const float cosLimit = std::cos(std::clamp(slopeLimit, 0.f, 90.f) * 3.14159265f / 180.f);
  const float moveLength = glm::length(displacement);
  const Vec3 moveDir = moveLength > 0 ? displacement / moveLength : Vec3(0);

  // Everything the move can reach, once.
  std::vector<Primitive> prims;
  geom::Box3 region = geom::Inflate(geom::BoundsOf(cap), moveLength + r + 2 * skin + 0.05f);
  I.Gather(
      region,
      [&](Collider& c) {
        return &c != this && !c.transform().IsChildOf(tr) && ((collisionMask >> c.layer()) & 1u);
      },
      prims);

  auto classify = [&](Vec3 n) -> std::uint8_t {
    if (n.y >= cosLimit - 1e-4f) return kBelow;
    if (n.y < kCeilingY) return kAbove;
    return kSides;
  };
  std::vector<Touch> touches;
  Vec3 pos = start;

  // 1. Recover from overlaps.
  std::vector<Collider*> pushedBy;
  for (int pass = 0; pass < kMaxPushes; ++pass) {
    geom::Box3 near = geom::Inflate(geom::BoundsOf(geom::Capsule{pos + offA, pos + offB, r}), skin);
    const Primitive* worst = nullptr;
    ClosestFeature wf;
    float worstGap = 0.5f * skin;
    for (const Primitive& p : prims) {
      if (!geom::Overlaps(p.bounds, near)) continue;
      ClosestFeature f = Closest(pos + offA, pos + offB, p);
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
    if (std::find(pushedBy.begin(), pushedBy.end(), worst->collider) == pushedBy.end()) {
      pushedBy.push_back(worst->collider);
      touches.push_back({worst->collider, wf.point, wf.normal, moveDir, 0.f});
    }
  }

  // 2. Collide and slide.
  Vec3 remaining = displacement;
  float travelled = 0;
  std::vector<Plane> planes;
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    float len = glm::length(remaining);
    if (len < 1e-7f) break;
    geom::Capsule here{pos + offA, pos + offB, r};
    geom::Capsule there{here.a + remaining, here.b + remaining, r};
    geom::Box3 swept = geom::Inflate(geom::Union(geom::BoundsOf(here), geom::BoundsOf(there)),
                                     skin + 2 * kSweepTolerance);
    SweepHit best;
    const Primitive* hitPrim = nullptr;
    for (const Primitive& p : prims) {
      if (!geom::Overlaps(p.bounds, swept)) continue;
      SweepHit h;
      if (Sweep(here.a, here.b, r, remaining, p, skin, &h) && (!hitPrim || h.t < best.t)) {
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
    touches.push_back({hitPrim->collider, best.point, best.normal, remaining / len, travelled});
    planes.push_back({best.normal, f == kBelow   ? Plane::Type::Ground
                                   : f == kAbove ? Plane::Type::Ceiling
                                                 : Plane::Type::Wall});
    remaining = Clip(remaining * (1 - best.t), planes);
  }

  // 3. Place, then tell.
  tr.SetPosition(pos);
  float dt = time().deltaTime;
  velocity_ = dt > 0 ? (pos - start) / dt : Vec3(0);
  if (proxy_ < I.entries.size() && I.entries[proxy_].collider == this) {
    std::vector<Vec3>& path = I.entries[proxy_].path;
    if (path.size() >= 128) path.erase(path.begin(), path.begin() + 64);  // never stepped
    path.push_back(start);
    path.push_back(pos);
    I.Sync(proxy_);
  }
  std::uint8_t result = flags_;
  if (!touches.empty()) {
    std::vector<engine::Ref<engine::Component>> receivers;
    for (auto& comp : gameObject().components()) receivers.emplace_back(comp.get());
    for (const Touch& t : touches) {
      engine::ControllerHit hit;
      hit.collider = t.collider;
      hit.point = t.point;
      hit.normal = t.normal;
      hit.moveDirection = t.direction;
      hit.moveLength = t.travelled;
      for (auto& rc : receivers)
        if (engine::Component* comp = rc.get()) comp->OnControllerHit(hit);
    }
  }
  return result;
}

}  // namespace physics
