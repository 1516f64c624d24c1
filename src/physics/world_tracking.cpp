// Keeping each collider's world shape and broad-phase leaf up to date, and finding the
// candidates a box may meet.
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

// Leaves are this much larger than their collider, and reach this many frames of the last
// per-frame displacement ahead; a jump longer than kTeleport is not taken as motion.
constexpr float kFatMargin = 0.2f;
constexpr float kAheadFrames = 32.f;
constexpr float kTeleport = 20.f;

geom::Box3 Fatten(const geom::Box3& b, Vec3 displacement) {
  geom::Box3 f = geom::Inflate(b, kFatMargin);
  if (glm::dot(displacement, displacement) < kTeleport * kTeleport) {
    Vec3 d = displacement * kAheadFrames;
    f.min += glm::min(d, Vec3(0));
    f.max += glm::max(d, Vec3(0));
  }
  return f;
}

}  // namespace

float ReachOf(const WorldShape& s, Vec3 origin) {
  switch (s.form) {
    case WorldShape::Form::Box:
      return glm::length(s.box.center - origin) + glm::length(s.box.half);
    case WorldShape::Form::Capsule:
      return std::max(glm::length(s.capsule.a - origin), glm::length(s.capsule.b - origin)) +
             s.capsule.radius;
    case WorldShape::Form::Mesh:
      break;
  }
  return 0;
}

bool SameHierarchy(const engine::Transform& a, const engine::Transform& b) {
  return a.IsChildOf(b) || b.IsChildOf(a);
}

void World::Impl::Refresh(Entry& e) {
  ShapeCache& k = e.cache;
  ShapeOfInto(*e.collider, k.shape);
  k.bounds = BoundsOf(k.shape);
  if (e.compareFields) k.fields = FieldsOf(*e.collider);
  e.shapeChanged = false;
  k.worldVersion = e.collider->transform().worldVersion();
  k.pose = WorldPose(e.collider->transform());
  k.reach = ReachOf(k.shape, k.pose.position);
  // Room for the rounding of a bound from this shape and of the shape computed later: a few
  // parts in a million of the coordinates' size.
  const Vec3 a = glm::max(glm::abs(k.bounds.min), glm::abs(k.bounds.max));
  k.slack = 4e-6f * (std::max(a.x, std::max(a.y, a.z)) + k.reach) + 1e-4f;
  k.top = nullptr;
  k.chainLength = 0;
  if (k.shape.form != WorldShape::Form::Mesh) {
    const engine::Transform* top = &e.collider->transform();
    while (top->parent() && k.chainLength < ShapeCache::kMaxChain) {
      k.chainVersions[k.chainLength++] = top->version();
      top = top->parent();
    }
    if (!top->parent()) {
      top->TrackMotion();
      k.top = top;
      k.topAt = top->odometer();
      // The chain was brought up to date with the shape: the top's position is a plain read.
      k.topReach = k.reach + glm::length(k.pose.position - top->position());
    }
  }
  k.valid = true;
  ++k.refreshes;
}

bool World::Impl::BoundByTop(const Entry& e, geom::Box3& out) const {
  const ShapeCache& k = e.cache;
  const engine::Transform* c = e.transform;
  for (int i = 0; i < k.chainLength; ++i) {
    if (!c || c->version() != k.chainVersions[i]) return false;
    c = c->parent();
  }
  if (c != k.top || c->parent()) return false;
  const engine::Transform::Odometer& now = c->odometer();
  if (now.jumps != k.topAt.jumps) return false;
  const Vec3 ahead(now.ahead - k.topAt.ahead), behind(now.behind - k.topAt.behind);
  const float turn = static_cast<float>(now.turn - k.topAt.turn);
  // As in SurelyInLeaf (engine::RotationGap); the sums and the chain's arithmetic round a few
  // parts in a million of the distances and coordinates involved.
  const float travel = ahead.x + ahead.y + ahead.z + behind.x + behind.y + behind.z;
  const float grow = 2.f * turn * k.topReach + k.slack + 4e-6f * (travel + k.topReach);
  out = {k.bounds.min - behind - Vec3(grow), k.bounds.max + ahead + Vec3(grow)};
  return true;
}

bool World::Impl::SurelyInLeafByTop(const Entry& e) const {
  geom::Box3 bound;
  if (!BoundByTop(e, bound)) return false;
  return geom::Contains(tree.FatBox(e.leaf), bound);
}

bool World::Impl::SurelyApart(const Entry& e, const geom::Box3& box) const {
  const ShapeCache& k = e.cache;
  if (!k.valid || e.mesh || !SameFields(e)) return false;
  if (!e.transform->MovedSince(k.worldVersion)) return !geom::Overlaps(k.bounds, box);
  geom::Box3 bound;
  return k.top && BoundByTop(e, bound) && !geom::Overlaps(bound, box);
}

bool World::Impl::SurelyInLeaf(const Entry& e) const {
  const ShapeCache& k = e.cache;
  if (!k.valid || !e.placed || e.big || e.leaf == AabbTree::kNull || e.mesh || !SameFields(e))
    return false;
  if (k.top && SurelyInLeafByTop(e)) return true;
  const engine::Transform& t = *e.transform;
  const Vec3 scale = t.lossyScale();
  if (!engine::SameBytes(scale, k.pose.scale)) return false;
  // Every point of the shape sits within `reach` of the object's origin, so a turn moves it by
  // at most 2 x reach x the distance between the unit quaternions.
  const Vec3 p = t.position();
  const float turn = 2.f * engine::RotationGap(t.rotation(), k.pose.rotation) * k.reach;
  const Vec3 delta = p - k.pose.position;
  const Vec3 d = glm::abs(delta);
  const float grow = turn + k.slack + 4e-6f * (d.x + d.y + d.z);
  const geom::Box3 bound{k.bounds.min + delta - Vec3(grow), k.bounds.max + delta + Vec3(grow)};
  return geom::Contains(tree.FatBox(e.leaf), bound);
}

void World::Impl::Sync(std::uint32_t slot) {
  SyncLeaf(slot);
  Entry& e = entries[slot];
  if (e.pending || e.lagging || e.mesh || e.transform->poseCurrent()) return;
  e.pending = true;
  e.pendingTopVersion = e.cache.top ? e.cache.top->version() : 0;
  pendingSlots.push_back({slot, e.serial});
}

bool World::Impl::ChainAsCached(const Entry& e) const {
  const ShapeCache& k = e.cache;
  const engine::Transform* c = e.transform;
  for (int i = 0; i < k.chainLength; ++i) {
    if (!c || c->version() != k.chainVersions[i]) return false;
    c = c->parent();
  }
  return c == k.top;
}

void World::Impl::SyncLeaf(std::uint32_t slot) {
  Entry& e = entries[slot];
  if (e.mesh) return;
  // Layers are set with the object, usually after its colliders are added; every sync checks.
  const std::uint32_t layerBit = 1u << Collider::ClampLayer(e.object->layer);
  if (e.leaf != AabbTree::kNull && e.layerBit != layerBit) tree.SetMask(e.leaf, layerBit);
  e.layerBit = layerBit;
  // So is the trigger flag: a trigger's leaf has a twin in the trigger tree.
  if (e.collider->isTrigger() != (e.triggerLeaf != AabbTree::kNull)) {
    if (e.triggerLeaf != AabbTree::kNull) {
      triggerGrid.Destroy(e.triggerLeaf);
      e.triggerLeaf = AabbTree::kNull;
    } else if (e.leaf != AabbTree::kNull) {
      e.triggerLeaf = triggerGrid.Create(tree.FatBox(e.leaf), slot);
    }
  }
  // Unchanged since the last sync: its leaf still holds it and its centre has not moved. Moved
  // but surely still inside its leaf: its shape is left to be computed when a query needs it
  // (most moving cars and riders are near nothing in most frames).
  const bool inPlace = e.placed && (e.leaf != AabbTree::kNull || e.big);
  const bool valid = CacheValid(e);
  if (!valid && inPlace && !e.collider->isLive()) {
    if (!e.lagging) laggingSlots.push_back({slot, e.serial});
    e.lagging = true;
    return;
  }
  e.lagging = false;
  if (!valid) {
    if (SurelyInLeaf(e)) return;
    Refresh(e);
  } else if (inPlace && e.syncedAt == e.cache.refreshes) {
    return;
  }
  e.syncedAt = e.cache.refreshes;
  const geom::Box3& b = e.cache.bounds;
  Vec3 center = (b.min + b.max) * 0.5f;
  const Vec3 extent = b.max - b.min;
  if (std::max(extent.x, std::max(extent.y, extent.z)) > kBigExtent) {
    if (e.leaf != AabbTree::kNull) tree.Destroy(e.leaf);
    if (e.triggerLeaf != AabbTree::kNull) triggerGrid.Destroy(e.triggerLeaf);
    e.leaf = e.triggerLeaf = AabbTree::kNull;
    if (!e.big) bigSlots.push_back(slot);
    e.big = true;
    e.lastCenter = center;
    e.placed = true;
    return;
  }
  if (e.big) {
    bigSlots.erase(std::remove(bigSlots.begin(), bigSlots.end(), slot), bigSlots.end());
    e.big = false;
  }
  if (e.leaf == AabbTree::kNull) {
    e.leaf = tree.Create(Fatten(b, Vec3(0)), slot, layerBit);
    if (e.collider->isTrigger()) e.triggerLeaf = triggerGrid.Create(tree.FatBox(e.leaf), slot);
  } else if (!geom::Contains(tree.FatBox(e.leaf), b)) {
    // The motion per step since the leaf was last brought up to date.
    const float steps = static_cast<float>(std::max<std::uint32_t>(1, stepIndex - e.syncedStep));
    tree.Move(e.leaf, Fatten(b, e.placed ? (center - e.lastCenter) / steps : Vec3(0)));
    if (e.triggerLeaf != AabbTree::kNull) triggerGrid.Move(e.triggerLeaf, tree.FatBox(e.leaf));
  }
  e.lastCenter = center;
  e.syncedStep = stepIndex;
  e.placed = true;
}

void World::Impl::SyncFresh() {
  for (auto [slot, serial] : fresh)
    if (slot < entries.size() && entries[slot].collider && entries[slot].serial == serial)
      Sync(slot);
  if (!laggingSlots.empty() && scene->livenessVersion() != livenessSeen) SyncRevived();
}

void World::Impl::SyncRevived() {
  livenessSeen = scene->livenessVersion();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < laggingSlots.size(); ++i) {
    const auto [slot, serial] = laggingSlots[i];
    if (slot >= entries.size() || !entries[slot].collider || entries[slot].serial != serial ||
        !entries[slot].lagging)
      continue;  // gone, or brought up to date since
    if (entries[slot].collider->isLive()) {
      Sync(slot);
      continue;
    }
    laggingSlots[kept++] = laggingSlots[i];
  }
  laggingSlots.resize(kept);
}

void World::Impl::SyncAll() {
  ++visitStamp;
  visitSlots.clear();
  // What moved: every collider of this world on each transform that changed. Its pose is read
  // here, so that its next change (or one above it) is heard of again.
  for (engine::Transform* t : motion.moved())
    if (t)
      for (std::uint32_t s = engine::MotionLog::TagOf(*t); s != kNoSlot;
           s = entries[s].nextOnTransform)
        Visit(s);
  for (std::uint32_t s : changedSlots)
    if (s < entries.size()) Visit(s);
  changedSlots.clear();
  for (auto [slot, serial] : fresh)
    if (slot < entries.size() && entries[slot].serial == serial) Visit(slot);
  fresh.clear();
  // Controllers' fields are compared, not told.
  for (std::uint32_t s : controllerSlots) Visit(s);
  // Those synced while their pose was not read: looked at while the top of their chain moves;
  // once it stood still for a step, the bound by the top would say what it said then, and the
  // pose is read instead.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pendingSlots.size(); ++i) {
    const auto [slot, serial] = pendingSlots[i];
    if (slot >= entries.size() || entries[slot].serial != serial || !entries[slot].collider)
      continue;
    Entry& e = entries[slot];
    if (!e.pending) continue;
    if (e.lagging) {
      e.pending = false;  // brought up to date when it comes alive
      continue;
    }
    if (e.transform->poseCurrent()) {
      // Read since (a query refreshed its shape): a later change was heard of, and the leaf
      // may not hold the shape computed then.
      e.pending = false;
      Visit(slot);
      continue;
    }
    if (e.cache.top && e.cache.top->version() == e.pendingTopVersion && ChainAsCached(e)) {
      e.pending = false;
      e.transform->worldVersion();
      continue;
    }
    e.pendingTopVersion = e.cache.top ? e.cache.top->version() : 0;
    pendingSlots[kept++] = pendingSlots[i];
    Visit(slot);
  }
  pendingSlots.resize(kept);
  motion.Clear();
  // A lagging collider stays as it is until something may have come alive.
  const bool revived = scene->livenessVersion() != livenessSeen;
  for (std::uint32_t s : visitSlots) {
    Entry& e = entries[s];
    if (!e.collider) continue;
    if (revived || !e.lagging) Sync(s);
    // Its pose is read, so that its next change is heard of, unless it waits as pending or
    // lagging (brought up to date when it comes alive; meanwhile its moves are not heard of).
    if (!e.pending && !e.lagging) e.transform->worldVersion();
  }
  if (revived) SyncRevived();
}

void World::Impl::Candidates(const geom::Box3& box, std::vector<std::uint32_t>& out,
                             std::uint32_t mask) {
  out.clear();
  tree.Query(box, mask, [&](std::uint32_t slot) { out.push_back(slot); });
  for (std::uint32_t slot : meshSlots)
    if (geom::Overlaps(Bounds(slot), box)) out.push_back(slot);
  for (std::uint32_t slot : bigSlots)
    if (((mask >> entries[slot].collider->layer()) & 1u) && geom::Overlaps(Bounds(slot), box))
      out.push_back(slot);
  std::sort(out.begin(), out.end(), [&](std::uint32_t a, std::uint32_t b) {
    return entries[a].serial < entries[b].serial;
  });
}

void World::Impl::TriggerCandidates(const geom::Box3& box, std::vector<std::uint32_t>& out) {
  out.clear();
  triggerGrid.Query(box, [&](std::uint32_t slot) { out.push_back(slot); });
  for (std::uint32_t slot : meshSlots)
    if (entries[slot].collider->isTrigger() && geom::Overlaps(Bounds(slot), box))
      out.push_back(slot);
  for (std::uint32_t slot : bigSlots)
    if (entries[slot].collider->isTrigger() && geom::Overlaps(Bounds(slot), box))
      out.push_back(slot);
  std::sort(out.begin(), out.end(), [&](std::uint32_t a, std::uint32_t b) {
    return entries[a].serial < entries[b].serial;
  });
}

bool World::Impl::TriggersNear(const geom::Box3& box, const Collider& mover) {
  // What the step does with TriggerCandidates(box) before it looks at a trigger's shape: its
  // own triggers and dead ones are passed over. Meshes and big colliders are read (and so
  // brought up to date) just as TriggerCandidates reads them. A moving trigger whose fat box
  // meets the box (cars' hook points reach far ahead) but that surely lies apart from it is
  // passed over too: the step would find its shape outside every sample's bounds.
  bool any = false;
  auto consider = [&](std::uint32_t slot) {
    const Collider* t = entries[slot].collider;
    if (!any && t != &mover && t->isTrigger() && t->isLive() &&
        !SameHierarchy(t->transform(), mover.transform()) && !SurelyApart(entries[slot], box))
      any = true;
  };
  triggerGrid.Query(box, consider);
  for (std::uint32_t slot : meshSlots)
    if (entries[slot].collider->isTrigger() && geom::Overlaps(Bounds(slot), box)) consider(slot);
  for (std::uint32_t slot : bigSlots)
    if (entries[slot].collider->isTrigger() && geom::Overlaps(Bounds(slot), box)) consider(slot);
  return any;
}

const World::Impl::Entry* World::Impl::EntryOf(const Collider& c) const {
  std::uint32_t slot = c.proxy_;
  if (slot >= entries.size() || entries[slot].collider != &c) return nullptr;
  return &entries[slot];
}

}  // namespace physics
