// The world's registry: colliders and bodies join and leave it. What else it does lives
// beside it: world_tracking.cpp (shapes and leaves kept current), world_queries.cpp (rays and
// overlaps), world_step.cpp (bodies, triggers and their events).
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

World::World(engine::Scene& scene) : scene_(scene), impl_(std::make_unique<Impl>()) {
  impl_->scene = &scene;
  impl_->motion.Reserve(1024);
  impl_->changedSlots.reserve(256);
  impl_->pendingSlots.reserve(1024);
  impl_->visitSlots.reserve(1024);
  // Starts from the scene's present version, so that only a change made after this counts as
  // something having come alive.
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
  // Colliders and bodies may outlive the world, so each one's link back to it is cut here. A null
  // collider marks a free slot, which has no transform to unwatch.
  for (auto& e : impl_->entries) {
    if (!e.collider) continue;
    impl_->motion.Unwatch(*e.transform);
    e.collider->world_ = nullptr;
    e.collider->proxy_ = UINT32_MAX;
  }
  for (auto& b : impl_->bodies) BodyAccess::Detach(*b.body);
}

// Removed colliders leave their slot in entries for reuse, so free ones are taken off: 5 entries
// with 2 free make 3.
std::size_t World::colliderCount() const {
  return impl_->entries.size() - impl_->freeSlots.size();
}

const World::Counts& World::counts() const {
  return impl_->counts;
}

void World::Add(Collider& c) {
  // A collider that already has a world, this one or another, stays as it is registered.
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
  // Taken only after emplace_back, which may move the entries and leave an earlier reference
  // dangling.
  Impl::Entry& e = I.entries[slot];
  e = Impl::Entry{};
  e.collider = &c;
  e.transform = &c.transform();
  e.object = &c.gameObject();
  e.compareFields = c.kind() == Collider::Kind::Controller;
  e.mesh = c.kind() == Collider::Kind::Mesh;
  // Slots are reused but serials are not, so a stored (slot, serial) pair tells the present
  // collider from an earlier one in the same slot.
  e.serial = I.nextSerial++;
  // Remembers the place in order, so that Remove can blank it without a search.
  e.orderIndex = static_cast<std::uint32_t>(I.order.size());
  I.order.push_back(slot);
  c.world_ = this;
  c.proxy_ = slot;
  // Colliders on one transform are chained from the motion log's tag.
  if (I.motion.Watches(*e.transform)) e.nextOnTransform = engine::MotionLog::TagOf(*e.transform);
  // The old tag has to be read before this, since the newest collider becomes the head of the
  // chain: with slot 4 already there, slot 9 links to 4 and the tag becomes 9.
  I.motion.Watch(*e.transform, slot);
  if (c.kind() == Collider::Kind::Mesh) I.meshSlots.push_back(slot);
  if (c.kind() == Collider::Kind::Controller) I.controllerSlots.push_back(slot);
  I.Sync(slot);
  // Its object may still be placed after this (a collider added before its pose is set).
  I.fresh.emplace_back(slot, e.serial);
}

void World::Remove(Collider& c) {
  Impl& I = *impl_;
  // Read before proxy_ is reset below, as it is the only way back to the entry.
  std::uint32_t slot = c.proxy_;
  c.world_ = nullptr;
  c.proxy_ = UINT32_MAX;
  // Stops when the slot is out of range (UINT32_MAX when unregistered) or holds another collider,
  // whose entry must not be touched.
  if (slot >= I.entries.size() || I.entries[slot].collider != &c) return;
  Impl::Entry& e = I.entries[slot];
  // Out of its transform's chain; the transform is watched while the chain has a collider.
  if (I.motion.Watches(*e.transform)) {
    std::uint32_t first = engine::MotionLog::TagOf(*e.transform);
    // In a chain 9, 4, 2, removing 9 hands the tag to 4, while removing 4 links 9 straight to 2
    // and leaves the tag at 9.
    if (first == slot) {
      first = e.nextOnTransform;
    } else {
      for (std::uint32_t s = first; s != Impl::kNoSlot; s = I.entries[s].nextOnTransform)
        if (I.entries[s].nextOnTransform == slot) {
          I.entries[s].nextOnTransform = e.nextOnTransform;
          break;
        }
    }
    if (first == Impl::kNoSlot)
      I.motion.Unwatch(*e.transform);
    else
      engine::MotionLog::SetTag(*e.transform, first);
  }
  if (e.leaf != AabbTree::kNull) I.tree.Destroy(e.leaf);
  if (e.triggerLeaf != AabbTree::kNull) I.triggerGrid.Destroy(e.triggerLeaf);
  I.meshSlots.erase(std::remove(I.meshSlots.begin(), I.meshSlots.end(), slot), I.meshSlots.end());
  if (c.kind() == Collider::Kind::Controller)
    I.controllerSlots.erase(std::remove(I.controllerSlots.begin(), I.controllerSlots.end(), slot),
                            I.controllerSlots.end());
  if (e.big)
    I.bigSlots.erase(std::remove(I.bigSlots.begin(), I.bigSlots.end(), slot), I.bigSlots.end());
  // Leaves a hole instead of erasing, which would shift the later slots and make their orderIndex
  // wrong.
  I.order[e.orderIndex] = Impl::kNoSlot;
  ++I.orderHoles;
  // Serials start at 1, so the 0 this leaves matches no pair still waiting in fresh or
  // pendingSlots.
  e = Impl::Entry{};
  I.freeSlots.push_back(slot);
  // Compacts only once holes are many and outnumber the slots in use, which keeps removals cheap
  // on average: 65 holes in 129 places are squeezed out, 65 in 130 are not yet. The write index
  // never passes the read position, so it works in place and keeps registration order.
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

// Only takes note and recomputes nothing. With `shape`, shapeChanged makes CacheValid fail for
// kinds that do not compare fields, so the next read refreshes the shape; a trigger change alone
// leaves the cached shape valid.
void World::Changed(Collider& c, bool shape) {
  Impl& I = *impl_;
  const std::uint32_t slot = c.proxy_;
  if (slot >= I.entries.size() || I.entries[slot].collider != &c) return;
  Impl::Entry& e = I.entries[slot];
  if (shape) e.shapeChanged = true;
  I.changedSlots.push_back(slot);
}

void World::Add(Rigidbody& b) {
  Impl& I = *impl_;
  for (auto& e : I.bodies)
    if (e.body == &b) return;
  // Bodies draw from the same counter as colliders, so no serial is shared between the two.
  I.bodies.push_back({&b, I.nextSerial++, {}, MakeBodyState()});
  // Room for one pose per step of a frame, 8 by default. The floor of 1 keeps a negative setting
  // from turning into a huge size in the cast.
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

}  // namespace physics
