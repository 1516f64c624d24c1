#pragma once
// The inside of World, shared by the world, the controller and the body solver.
#include <cstdint>
#include <utility>
#include <vector>

#include "physics/broad_phase.h"
#include "physics/contacts.h"
#include "physics/shape.h"
#include "physics/world.h"

namespace physics {

struct World::Impl {
  static constexpr std::uint32_t kNoSlot = UINT32_MAX;

  struct Entry {
    Collider* collider = nullptr;  // null while the slot is free
    std::uint64_t serial = 0;      // registration order
    std::int32_t leaf = AabbTree::kNull;
    std::uint32_t orderIndex = 0;
    Vec3 lastCenter{0};
    bool placed = false;
    std::vector<Vec3> path;  // controllers: start and end of each move since the last step
  };

  struct Body {
    Rigidbody* body = nullptr;
    std::uint64_t serial = 0;
    std::vector<Pose> poses;  // the object's pose after each step of this frame
  };

  std::vector<Entry> entries;
  std::vector<std::uint32_t> freeSlots;
  std::vector<std::uint32_t> order;  // slots in registration order; kNoSlot where removed
  std::size_t orderHoles = 0;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> fresh;  // added since the last step
  std::vector<Body> bodies;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> touching;  // (mover, trigger), sorted
  AabbTree tree;
  // Meshes (the road: one box the length of the level) stay out of the tree, where they would
  // sit over everything; queries ask each one directly and its own hierarchy does the culling.
  std::vector<std::uint32_t> meshSlots;
  std::uint64_t nextSerial = 1;
  float accumulator = 0;

  // Brings a collider's leaf up to date with its pose.
  void Sync(std::uint32_t slot);
  void SyncFresh();
  void SyncAll();
  // Slots of the colliders whose fat boxes meet `box`, in registration order.
  void Candidates(const geom::Box3& box, std::vector<std::uint32_t>& out) const;
  // The pieces of live, solid colliders near `region` that `accept` lets through.
  template <class Accept>
  void Gather(const geom::Box3& region, Accept&& accept, std::vector<Primitive>& out) {
    SyncFresh();
    std::vector<std::uint32_t> slots;
    Candidates(region, slots);
    for (std::uint32_t s : slots) {
      Collider* c = entries[s].collider;
      if (c->isTrigger || !c->isLive() || !accept(*c)) continue;
      WorldShape shape = ShapeOf(*c);
      if (!geom::Overlaps(BoundsOf(shape), region)) continue;
      AddPrimitives(*c, shape, region, out);
    }
  }
  const Entry* EntryOf(const Collider& c) const;
};

// Whether one of the two transforms is the other or lies below it.
bool SameHierarchy(const engine::Transform& a, const engine::Transform& b);

}  // namespace physics
