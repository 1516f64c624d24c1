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

Vec3 SafeInverse(Vec3 d) {
  Vec3 inv;
  for (int i = 0; i < 3; ++i)
    inv[i] = 1.f / (std::fabs(d[i]) < 1e-30f ? std::copysign(1e-30f, d[i]) : d[i]);
  return inv;
}

bool InMask(std::uint32_t mask, const Collider& c) {
  return (mask >> c.layer()) & 1u;
}

// How far the shape reaches from `origin`, its object's position: every point of it lies within.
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

}  // namespace

bool SameHierarchy(const engine::Transform& a, const engine::Transform& b) {
  return a.IsChildOf(b) || b.IsChildOf(a);
}

static_assert(sizeof(ShapeFields::values) >= 24, "room for the largest field block");

void World::Impl::Refresh(Entry& e) {
  ShapeCache& k = e.cache;
  ShapeOfInto(*e.collider, k.shape);
  k.bounds = BoundsOf(k.shape);
  if (e.fieldBlock.size != 0)
    std::memcpy(k.fields.values, e.fieldBlock.at, e.fieldBlock.size);
  else
    k.fields = FieldsOf(*e.collider);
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
  if (std::memcmp(&scale, &k.pose.scale, sizeof scale) != 0) return false;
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
  Entry& e = entries[slot];
  if (e.mesh) return;
  // Layers are set with the object, usually after its colliders are added; every sync checks.
  const std::uint32_t layerBit = 1u << Collider::ClampLayer(e.object->layer);
  if (e.leaf != AabbTree::kNull && e.layerBit != layerBit) tree.SetMask(e.leaf, layerBit);
  e.layerBit = layerBit;
  // So is the trigger flag: a trigger's leaf has a twin in the trigger tree.
  if (e.collider->isTrigger != (e.triggerLeaf != AabbTree::kNull)) {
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
    if (e.collider->isTrigger) e.triggerLeaf = triggerGrid.Create(tree.FatBox(e.leaf), slot);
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
  // A lagging collider stays as it is until something may have come alive.
  const bool revived = scene->livenessVersion() != livenessSeen;
  for (std::uint32_t s = 0; s < entries.size(); ++s)
    if (entries[s].collider && (revived || !entries[s].lagging)) Sync(s);
  fresh.clear();
  if (revived) SyncRevived();  // every live one is up to date: this only forgets them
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
    if (entries[slot].collider->isTrigger && geom::Overlaps(Bounds(slot), box)) out.push_back(slot);
  for (std::uint32_t slot : bigSlots)
    if (entries[slot].collider->isTrigger && geom::Overlaps(Bounds(slot), box)) out.push_back(slot);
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
    if (!any && t != &mover && t->isTrigger && t->isLive() &&
        !SameHierarchy(t->transform(), mover.transform()) && !SurelyApart(entries[slot], box))
      any = true;
  };
  triggerGrid.Query(box, consider);
  for (std::uint32_t slot : meshSlots)
    if (entries[slot].collider->isTrigger && geom::Overlaps(Bounds(slot), box)) consider(slot);
  for (std::uint32_t slot : bigSlots)
    if (entries[slot].collider->isTrigger && geom::Overlaps(Bounds(slot), box)) consider(slot);
  return any;
}

const World::Impl::Entry* World::Impl::EntryOf(const Collider& c) const {
  std::uint32_t slot = c.proxy_;
  if (slot >= entries.size() || entries[slot].collider != &c) return nullptr;
  return &entries[slot];
}

World::World(engine::Scene& scene) : scene_(scene), impl_(std::make_unique<Impl>()) {
  impl_->scene = &scene;
  impl_->livenessSeen = scene.livenessVersion();
  impl_->laggingSlots.reserve(512);
  // The step's and the queries' buffers start at the sizes a big race needs, so that they do
  // not grow mid-race.
  impl_->overlapScratch.reserve(64);
  impl_->touching.reserve(256);
  impl_->stepTouching.reserve(256);
  impl_->stepEntered.reserve(64);
  impl_->stepMovers.reserve(256);
  impl_->stepSamples.reserve(256);
  impl_->stepCandidates.reserve(256);
  impl_->gatherSlots.reserve(256);
  impl_->fallSlots.reserve(256);
  impl_->movePrims.reserve(512);
  impl_->moveMemo.reserve(512);
  impl_->moveMemoAt.reserve(512);
  impl_->bodyWork = MakeBodyWork();
  impl_->bodies.reserve(256);
}

World::~World() {
  for (auto& e : impl_->entries) {
    if (!e.collider) continue;
    e.collider->world_ = nullptr;
    e.collider->proxy_ = UINT32_MAX;
  }
  for (auto& b : impl_->bodies) BodyAccess::Detach(*b.body);
}

std::size_t World::colliderCount() const {
  return impl_->entries.size() - impl_->freeSlots.size();
}

const World::Counts& World::counts() const {
  return impl_->counts;
}

void World::Add(Collider& c) {
  if (c.world_) return;
  Impl& I = *impl_;
  std::uint32_t slot;
  if (!I.freeSlots.empty()) {
    slot = I.freeSlots.back();
    I.freeSlots.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(I.entries.size());
    I.entries.emplace_back();
  }
  Impl::Entry& e = I.entries[slot];
  e = Impl::Entry{};
  e.collider = &c;
  e.transform = &c.transform();
  e.object = &c.gameObject();
  e.fieldBlock = FieldBlockOf(c);
  e.mesh = c.kind() == Collider::Kind::Mesh;
  e.serial = I.nextSerial++;
  e.orderIndex = static_cast<std::uint32_t>(I.order.size());
  I.order.push_back(slot);
  c.world_ = this;
  c.proxy_ = slot;
  if (c.kind() == Collider::Kind::Mesh) I.meshSlots.push_back(slot);
  if (c.kind() == Collider::Kind::Controller) I.controllerSlots.push_back(slot);
  I.Sync(slot);
  // Its object may still be placed after this (a collider added before its pose is set).
  I.fresh.emplace_back(slot, e.serial);
}

void World::Remove(Collider& c) {
  Impl& I = *impl_;
  std::uint32_t slot = c.proxy_;
  c.world_ = nullptr;
  c.proxy_ = UINT32_MAX;
  if (slot >= I.entries.size() || I.entries[slot].collider != &c) return;
  Impl::Entry& e = I.entries[slot];
  if (e.leaf != AabbTree::kNull) I.tree.Destroy(e.leaf);
  if (e.triggerLeaf != AabbTree::kNull) I.triggerGrid.Destroy(e.triggerLeaf);
  I.meshSlots.erase(std::remove(I.meshSlots.begin(), I.meshSlots.end(), slot), I.meshSlots.end());
  if (c.kind() == Collider::Kind::Controller)
    I.controllerSlots.erase(std::remove(I.controllerSlots.begin(), I.controllerSlots.end(), slot),
                            I.controllerSlots.end());
  if (e.big)
    I.bigSlots.erase(std::remove(I.bigSlots.begin(), I.bigSlots.end(), slot), I.bigSlots.end());
  I.order[e.orderIndex] = Impl::kNoSlot;
  ++I.orderHoles;
  e = Impl::Entry{};
  I.freeSlots.push_back(slot);
  if (I.orderHoles > 64 && I.orderHoles * 2 > I.order.size()) {
    std::size_t w = 0;
    for (std::uint32_t s : I.order) {
      if (s == Impl::kNoSlot) continue;
      I.entries[s].orderIndex = static_cast<std::uint32_t>(w);
      I.order[w++] = s;
    }
    I.order.resize(w);
    I.orderHoles = 0;
  }
}

void World::Add(Rigidbody& b) {
  Impl& I = *impl_;
  for (auto& e : I.bodies)
    if (e.body == &b) return;
  I.bodies.push_back({&b, I.nextSerial++, {}, MakeBodyState()});
  I.bodies.back().poses.reserve(static_cast<std::size_t>(std::max(1, maxStepsPerFrame)));
  BodyAccess::Attach(b, this);
}

void World::Remove(Rigidbody& b) {
  Impl& I = *impl_;
  I.bodies.erase(std::remove_if(I.bodies.begin(), I.bodies.end(),
                                [&](const Impl::Body& e) { return e.body == &b; }),
                 I.bodies.end());
  BodyAccess::Detach(b);
}

std::optional<RaycastHit> World::Raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                         QueryFilter filter) const {
  Impl& I = *impl_;
  ++I.counts.rays;
  float len = glm::length(direction);
  if (!(len > 1e-12f) || !(maxDistance >= 0)) return std::nullopt;
  I.SyncFresh();
  Vec3 dir = direction / len;
  Collider* best = nullptr;
  std::uint64_t bestSerial = 0;
  float bestT = maxDistance;
  Vec3 bestNormal(0);
  bool intoMesh = false;
  auto visit = [&](std::uint32_t slot, float maxT) {
    const Impl::Entry& e = I.entries[slot];
    Collider* c = e.collider;
    if (!InMask(filter.layerMask, *c) || (c->isTrigger && !filter.includeTriggers) || !c->isLive())
      return maxT;
    intoMesh = intoMesh || e.mesh;
    geom::RayHit h;
    if (!RayShape(origin, dir, maxT, I.Shape(slot), filter.solidShapes, &h)) return maxT;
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
  geom::Obb box{center, geom::AxesOf(glm::normalize(orientation)), glm::abs(halfExtents)};
  std::vector<std::pair<std::uint64_t, Collider*>>& found = I.overlapScratch;
  found.clear();
  auto visit = [&](std::uint32_t slot) {
    const Impl::Entry& e = I.entries[slot];
    Collider* c = e.collider;
    if (!InMask(filter.layerMask, *c) || (c->isTrigger && !filter.includeTriggers) || !c->isLive())
      return;
    if (OverlapObb(box, I.Shape(slot))) found.emplace_back(e.serial, c);
  };
  const geom::Box3 bounds = geom::BoundsOf(box);
  for (std::uint32_t slot : I.meshSlots) visit(slot);
  for (std::uint32_t slot : I.bigSlots)
    if (geom::Overlaps(I.Bounds(slot), bounds)) visit(slot);
  I.tree.Query(bounds, filter.layerMask, visit);
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  out.clear();
  for (auto& f : found) out.push_back(f.second);
}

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
      if (!c || c->isTrigger || !c->isLive()) continue;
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
      if (t == m.collider || !t->isTrigger || !t->isLive() ||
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
