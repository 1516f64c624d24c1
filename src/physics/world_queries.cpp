// What the game asks the world: rays and box overlaps.
#include "physics/world.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/ref.h"
#include "physics/body.h"
#include "physics/character_controller.h"
#include "physics/rigidbody.h"
#include "physics/world_impl.h"

namespace physics {

namespace {

// Keeps every component finite: (0, 0, 1) gives (1e30, 1e30, 1), where a plain division would give
// infinities, and infinity times zero is NaN. copysign keeps the direction's sign, even that of
// -0.
Vec3 SafeInverse(Vec3 d) {
  Vec3 inv;
  for (int i = 0; i < 3; ++i)
    inv[i] = 1.f / (std::fabs(d[i]) < 1e-30f ? std::copysign(1e-30f, d[i]) : d[i]);
  return inv;
}

// Layer 3 reads bit 3, so a mask of 8 lets it through. The layer must be below 32, the width of
// the mask.
bool InMask(std::uint32_t mask, const Collider& c) {
  return (mask >> c.layer()) & 1u;
}

}  // namespace

std::optional<RaycastHit> World::Raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                         QueryFilter filter) const {
  Impl& I = *impl_;
  ++I.counts.rays;
  float len = glm::length(direction);
  // Written as negated comparisons so that NaN is turned away too. A maxDistance of 0 is allowed.
  // The ray has been counted by then, even if it finds nothing.
  if (!(len > 1e-12f) || !(maxDistance >= 0)) return std::nullopt;
  I.SyncFresh();
  // With a unit direction, t is a distance: for direction (0, 0, 2) and a surface 6 units away,
  // the hit reports 6, not 3.
  Vec3 dir = direction / len;
  Collider* best = nullptr;
  std::uint64_t bestSerial = 0;
  float bestT = maxDistance;
  Vec3 bestNormal(0);
  bool intoMesh = false;
  // Returns how far the ray still has to look. A collider filtered out or missed leaves that
  // unchanged, and a hit shortens it to the best distance so far.
  auto visit = [&](std::uint32_t slot, float maxT) {
    const Impl::Entry& e = I.entries[slot];
    Collider* c = e.collider;
    if (!InMask(filter.layerMask, *c) || (c->isTrigger() && !filter.includeTriggers) ||
        !c->isLive())
      return maxT;
    // Set for a mesh that passes the filter, whether or not it is hit, so meshRays counts a ray
    // once however many meshes it tries.
    intoMesh = intoMesh || e.mesh;
    geom::RayHit h;
    if (!RayShape(origin, dir, maxT, I.Shape(slot), filter.solidShapes, &h)) return maxT;
    // Colliders are not visited in registration order, so ties are settled by serial: a box with
    // serial 4 replaces a mesh with serial 9 hit at the same distance.
    if (!best || h.t < bestT || (h.t == bestT && e.serial < bestSerial)) {
      best = c;
      bestSerial = e.serial;
      bestT = h.t;
      bestNormal = h.normal;
    }
    return bestT;
  };
  float reach = maxDistance;
  for (std::uint32_t slot : I.meshSlots) reach = visit(slot, reach);
  if (intoMesh) ++I.counts.meshRays;
  for (std::uint32_t slot : I.bigSlots) reach = visit(slot, reach);
  // Comes last, so that hits on meshes and big colliders have already shortened the ray the tree
  // is walked with.
  I.tree.Ray(origin, SafeInverse(dir), reach, filter.layerMask, visit);
  if (!best) return std::nullopt;
  return RaycastHit{best, origin + dir * bestT, bestNormal, bestT};
}

std::vector<Collider*> World::OverlapBox(Vec3 center, Vec3 halfExtents, Quat orientation,
                                         QueryFilter filter) const {
  std::vector<Collider*> out;
  OverlapBox(center, halfExtents, orientation, filter, out);
  return out;
}

void World::OverlapBox(Vec3 center, Vec3 halfExtents, Quat orientation, QueryFilter filter,
                       std::vector<Collider*>& out) const {
  Impl& I = *impl_;
  ++I.counts.overlaps;
  I.SyncFresh();
  // The absolute value lets a negative half extent count as its size: (-1, 2, 3) is the same box
  // as (1, 2, 3).
  geom::Obb box{center, geom::AxesOf(glm::normalize(orientation)), glm::abs(halfExtents)};
  // One buffer serves every overlap query of this world, so two must not run at the same time.
  std::vector<std::pair<std::uint64_t, Collider*>>& found = I.overlapScratch;
  found.clear();
  auto visit = [&](std::uint32_t slot) {
    const Impl::Entry& e = I.entries[slot];
    Collider* c = e.collider;
    if (!InMask(filter.layerMask, *c) || (c->isTrigger() && !filter.includeTriggers) ||
        !c->isLive())
      return;
    if (OverlapObb(box, I.Shape(slot))) found.emplace_back(e.serial, c);
  };
  const geom::Box3 bounds = geom::BoundsOf(box);
  for (std::uint32_t slot : I.meshSlots) visit(slot);
  // Big colliders are outside the tree and miss its culling, so their bounds are compared before
  // the exact test.
  for (std::uint32_t slot : I.bigSlots)
    if (geom::Overlaps(I.Bounds(slot), bounds)) visit(slot);
  I.tree.Query(bounds, filter.layerMask, visit);
  // Puts the three walks' finds into registration order. Serials are unique, so the result does
  // not depend on the tree's layout.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  out.clear();
  for (auto& f : found) out.push_back(f.second);
}

// Only the layers are set here; the other filter defaults hold, so triggers are hit too, as are
// solid shapes the ray starts in.
std::optional<RaycastHit> Raycast(engine::Scene& scene, Vec3 origin, Vec3 direction,
                                  float maxDistance, std::uint32_t layerMask) {
  QueryFilter f;
  f.layerMask = layerMask;
  return World::Of(scene).Raycast(origin, direction, maxDistance, f);
}

std::vector<Collider*> OverlapBox(engine::Scene& scene, Vec3 center, Vec3 halfExtents,
                                  Quat orientation, std::uint32_t layerMask) {
  QueryFilter f;
  f.layerMask = layerMask;
  return World::Of(scene).OverlapBox(center, halfExtents, orientation, f);
}

void OverlapBox(engine::Scene& scene, Vec3 center, Vec3 halfExtents, Quat orientation,
                std::uint32_t layerMask, std::vector<Collider*>& out) {
  QueryFilter f;
  f.layerMask = layerMask;
  World::Of(scene).OverlapBox(center, halfExtents, orientation, f, out);
}

}  // namespace physics
