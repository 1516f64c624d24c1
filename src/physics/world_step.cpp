// One physics step: bodies advance, then every mover's path meets the triggers, and the
// trigger events are delivered.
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

using Mover = World::Impl::Mover;
using Entered = World::Impl::Entered;

// Shapes a mover took since the last step: along each controller move, spaced at most half a
// radius apart so that thin triggers crossed at speed are still met, or at each body step.
void SampleShapes(const Mover& m, const WorldShape& now, std::vector<WorldShape>& out) {
  out.clear();
  const Collider& c = *m.collider;
  Pose pose = WorldPose(c.transform());
  if (m.path) {
    float spacing = std::max(0.05f, 0.5f * now.capsule.radius);
    for (std::size_t i = 0; i + 1 < m.path->size(); i += 2) {
      Vec3 from = (*m.path)[i], to = (*m.path)[i + 1];
      int n = std::clamp(static_cast<int>(std::ceil(glm::length(to - from) / spacing)), 1, 64);
      for (int k = 0; k <= n; ++k) {
        Pose p = pose;
        p.position = from + (to - from) * (static_cast<float>(k) / n);
        out.push_back(ShapeAt(c, p));
      }
    }
  }
  if (m.poses)
    for (const Pose& p : *m.poses) out.push_back(ShapeAt(c, p));
}

// A box holding every shape SampleShapes gives a controller and its shape now: each sample is
// the shape now moved to a point on a move, so it lies within `reach` of that point (with room
// for the rounding at the size of the coordinates).
geom::Box3 PathBounds(const Mover& m, const WorldShape& now, float reach) {
  geom::Box3 box = BoundsOf(now);
  for (std::size_t i = 0; i + 1 < m.path->size(); i += 2) {
    const Vec3 from = (*m.path)[i], to = (*m.path)[i + 1];
    const Vec3 a = glm::max(glm::abs(from), glm::abs(to));
    const float r = reach + 0.05f + 1e-5f * std::max(a.x, std::max(a.y, a.z));
    box = geom::Union(box, {glm::min(from, to) - Vec3(r), glm::max(from, to) + Vec3(r)});
  }
  return box;
}

void Deliver(const engine::Ref<Collider>& to, const engine::Ref<Collider>& other,
             const Entered& ev) {
  auto live = [&] {
    Collider* m = ev.mover.get();
    Collider* t = ev.trigger.get();
    return m && t && m->isLive() && t->isLive();
  };
  if (!live()) return;
  ForEachComponentOf(to->gameObject(), [&](engine::Component& comp) {
    if (!live()) return false;
    comp.OnTriggerEnter(*other.get());
    return true;
  });
}

}  // namespace

void World::PhysicsStep(float dt) {
  Impl& I = *impl_;
  ++I.stepIndex;
  I.SyncAll();
  StepBodies(*this, I, dt);

  // Movers: live controllers and the solid colliders of live bodies, in registration order.
  std::vector<Mover>& movers = I.stepMovers;
  movers.clear();
  for (std::uint32_t slot : I.controllerSlots) {
    Impl::Entry& e = I.entries[slot];
    if (e.collider->isLive()) movers.push_back({e.serial, e.collider, &e.path, nullptr});
  }
  for (Impl::Body& b : I.bodies) {
    if (!b.body->isActiveAndEnabled()) continue;
    for (auto& comp : b.body->gameObject().components()) {
      auto* c = AsCollider(comp.get());
      if (!c || c->isTrigger() || !c->isLive()) continue;
      auto kind = c->kind();
      if (kind == Collider::Kind::Mesh || kind == Collider::Kind::Controller) continue;
      const Impl::Entry* e = I.EntryOf(*c);
      if (e) movers.push_back({e->serial, c, nullptr, &b.poses});
    }
  }
  std::sort(movers.begin(), movers.end(),
            [](const Mover& a, const Mover& b) { return a.serial < b.serial; });
  movers.erase(std::unique(movers.begin(), movers.end(),
                           [](const Mover& a, const Mover& b) { return a.serial == b.serial; }),
               movers.end());

  std::vector<Entered>& entered = I.stepEntered;
  std::vector<std::pair<std::uint64_t, std::uint64_t>>& touching = I.stepTouching;
  std::vector<WorldShape>& samples = I.stepSamples;
  std::vector<std::uint32_t>& candidates = I.stepCandidates;
  entered.clear();
  touching.clear();
  WorldShape& ownShape = I.stepShape;
  for (const Mover& m : movers) {
    Impl::Entry& me = I.entries[m.collider->proxy_];
    const WorldShape* nowShape;
    float reach;
    if (m.path && !Impl::CacheValid(me)) {
      // A controller turns before its next move, which computes its shape again: this one is
      // read here only, and left out of its cache.
      ShapeOfInto(*m.collider, ownShape);
      reach = ReachOf(ownShape, WorldPose(*me.transform).position);
      nowShape = &ownShape;
    } else {
      nowShape = &I.Shape(m.collider->proxy_);  // nothing below refreshes the mover's cache
      reach = me.cache.reach;
    }
    const WorldShape& now = *nowShape;
    // A controller far from every trigger (most of them, most of the time) needs no samples:
    // a box surely holding every shape along its moves meets no trigger's box.
    if (m.path && !I.TriggersNear(PathBounds(m, now, reach), *m.collider)) continue;
    SampleShapes(m, now, samples);
    geom::Box3 box = BoundsOf(now);
    for (const WorldShape& s : samples) box = geom::Union(box, BoundsOf(s));
    I.TriggerCandidates(box, candidates);
    for (std::uint32_t slot : candidates) {
      const Impl::Entry& te = I.entries[slot];
      Collider* t = te.collider;
      if (t == m.collider || !t->isTrigger() || !t->isLive() ||
          SameHierarchy(t->transform(), m.collider->transform()))
        continue;
      const WorldShape& ts = I.Shape(slot);
      const geom::Box3& tb = I.Bounds(slot);
      bool inside = geom::Overlaps(BoundsOf(now), tb) && Overlap(now, ts);
      bool met = inside;
      for (std::size_t k = 0; !met && k < samples.size(); ++k)
        met = geom::Overlaps(BoundsOf(samples[k]), tb) && Overlap(samples[k], ts);
      std::pair<std::uint64_t, std::uint64_t> key(m.serial, te.serial);
      if (inside) touching.push_back(key);
      if (met && !std::binary_search(I.touching.begin(), I.touching.end(), key))
        entered.push_back({m.collider, t});
    }
  }
  std::sort(touching.begin(), touching.end());
  std::swap(I.touching, touching);
  for (std::uint32_t slot : I.controllerSlots) I.entries[slot].path.clear();
  for (Impl::Body& b : I.bodies) b.poses.clear();

  // Callbacks may hide, enable, spawn or destroy anything: each report checks again.
  for (std::size_t i = 0; i < entered.size(); ++i) {
    const Entered ev = entered[i];
    Deliver(ev.mover, ev.trigger, ev);
    Deliver(ev.trigger, ev.mover, ev);
  }
}

}  // namespace physics
