#pragma once
// The inside of World, shared by the world, the controller and the body solver.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/game_object.h"
#include "engine/pool.h"
#include "engine/ref.h"
#include "engine/same_bytes.h"
#include "physics/broad_phase.h"
#include "physics/contacts.h"
#include "physics/shape.h"
#include "physics/world.h"

namespace physics {

struct BodyState;
struct BodyWork;
// Made in body.cpp: a body's own state, and the storage every body's step reuses in turn (sized
// up front, so that stepping bodies allocates nothing).
std::shared_ptr<BodyState> MakeBodyState();
std::shared_ptr<BodyWork> MakeBodyWork();

struct World::Impl {
  static constexpr std::uint32_t kNoSlot = UINT32_MAX;

  // A collider's world shape as last computed, and what it was computed from: its transform's
  // world version and the collider's own fields. Queries and steps read a collider many times
  // per frame; most of those reads find nothing changed.
  // Laid out for the step's walk over every collider: what it reads first comes first, the
  // shape itself (read only by queries that meet it) last.
  struct ShapeCache {
    bool valid = false;
    std::uint32_t worldVersion = 0;
    ShapeFields fields;
    std::uint32_t refreshes = 0;  // how often it was recomputed
    geom::Box3 bounds;
    Pose pose;        // the object's world pose it was computed at
    float reach = 0;  // how far the shape reaches from the object's origin
    float slack = 0;  // room for rounding at the size of its coordinates
    // The topmost transform above the collider's, the local versions of the transforms between
    // (the collider's own first) and the top's odometer when the shape was computed: while
    // those versions hold, the shape has moved rigidly with the top (a car's parts with the
    // car), no farther than the top's travel since plus its turn times topReach, and the step
    // can bound it without bringing any pose up to date.
    static constexpr int kMaxChain = 4;
    const engine::Transform* top = nullptr;  // null: the chain is longer than kMaxChain
    std::uint8_t chainLength = 0;
    std::uint32_t chainVersions[kMaxChain] = {};
    engine::Transform::Odometer topAt;
    float topReach = 0;
    WorldShape shape;
  };

  struct Entry {
    Collider* collider = nullptr;  // null while the slot is free
    // The collider's transform and object, which it keeps for life: read here, the step's walk
    // over every collider needs no look into the collider for them.
    const engine::Transform* transform = nullptr;
    const engine::GameObject* object = nullptr;
    std::uint64_t serial = 0;  // registration order
    std::int32_t leaf = AabbTree::kNull;
    std::int32_t triggerLeaf = AabbTree::kNull;  // its twin in triggerGrid, for triggers
    std::uint32_t layerBit = 0;                  // its leaf's layer mask, while it has a leaf
    bool mesh = false;                           // a mesh collider: out of the tree, in meshSlots
    bool placed = false;
    bool big = false;              // kept out of the tree, in bigSlots
    bool lagging = false;          // not live, and passed over by the step: in laggingSlots
    std::uint32_t syncedAt = 0;    // cache.refreshes when the leaf was last brought up to date
    std::uint32_t syncedStep = 0;  // the physics step the leaf was last brought up to date in
    // Controllers' fields are plain members: the cache keeps a copy (FieldsOf) to compare.
    // Every other kind tells the world through its setters (shapeChanged, until refreshed).
    bool compareFields = false;
    bool shapeChanged = false;
    // Synced with its transform's pose not read since (left to the bound by the top of its
    // chain): a change above would not reach the transform, so the step looks at it again
    // while the top moves on, and reads the pose once the top has stood still for a step.
    bool pending = false;
    std::uint32_t pendingTopVersion = 0;
    std::uint32_t visitStamp = 0;  // the step's walk over what moved lists it once
    // The next collider of this world on the same transform (the motion log's tag is the
    // first one's slot), kNoSlot after the last.
    std::uint32_t nextOnTransform = UINT32_MAX;
    ShapeCache cache;
    std::uint32_t orderIndex = 0;
    Vec3 lastCenter{0};
    std::vector<Vec3> path;  // controllers: start and end of each move since the last step
  };

  struct Body {
    Rigidbody* body = nullptr;
    std::uint64_t serial = 0;
    engine::PoolVector<Pose> poses;    // the object's pose after each step of this frame
    std::shared_ptr<BodyState> state;  // the solver's own, kept from frame to frame
  };

  std::shared_ptr<BodyWork> bodyWork;
  std::vector<Entry> entries;
  std::vector<std::uint32_t> freeSlots;
  std::vector<std::uint32_t> order;  // slots in registration order; kNoSlot where removed
  std::size_t orderHoles = 0;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> fresh;  // added since the last step
  // Colliders that are not live (a rider's body and board until it falls) and moved: no query
  // reports them, so the step leaves their leaves behind them. Once anything may have come
  // alive (the scene's liveness version moved), the next query first brings the live ones up
  // to date.
  engine::Scene* scene = nullptr;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> laggingSlots;
  std::uint64_t livenessSeen = 0;
  std::vector<Body> bodies;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> touching;  // (mover, trigger), sorted
  AabbTree tree;
  // The triggers' fat boxes again, bucketed along the ground: the step's search for the
  // triggers its movers met looks only at these (the same boxes the tree would find).
  BoxGrid triggerGrid;
  // Meshes (the road: one box the length of the level) stay out of the tree, where they would
  // sit over everything; queries ask each one directly and its own hierarchy does the culling.
  std::vector<std::uint32_t> meshSlots;
  // So are colliders larger than kBigExtent along some axis (triggers across the road, the
  // death zone under the whole level; never a car or a rider): in the tree they would swell the
  // branches they join, and every query would walk them. Queries test each one directly.
  static constexpr float kBigExtent = 40.f;
  std::vector<std::uint32_t> bigSlots;
  // The character controllers' slots (the only colliders with a path), in registration order.
  std::vector<std::uint32_t> controllerSlots;
  std::vector<std::uint32_t> gatherSlots;  // scratch of Gather
  std::vector<std::uint32_t> fallSlots;    // scratch of the bodies' fall-out check
  // Scratch of CharacterController::Move (free again before it reports touches).
  std::vector<Primitive> movePrims;
  std::vector<ClosestFeature> moveMemo;
  std::vector<std::uint32_t> moveMemoAt;
  std::uint32_t moveMemoStamp = 0;
  // Scratch of the physics step.
  struct Mover {
    std::uint64_t serial;
    Collider* collider;
    const std::vector<Vec3>* path;          // controllers
    const engine::PoolVector<Pose>* poses;  // bodies
  };
  struct Entered {
    engine::Ref<Collider> mover;
    engine::Ref<Collider> trigger;
  };
  std::vector<Mover> stepMovers;
  std::vector<Entered> stepEntered;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> stepTouching;
  std::vector<WorldShape> stepSamples;
  WorldShape stepShape;
  std::vector<std::uint32_t> stepCandidates;
  std::uint64_t nextSerial = 1;
  float accumulator = 0;
  World::Counts counts;
  // OverlapBox's colliders with their serials before sorting, kept between queries.
  std::vector<std::pair<std::uint64_t, Collider*>> overlapScratch;

  // The collider's shape as placed now (what ShapeOf gives), from the cache when still valid.
  const WorldShape& Shape(std::uint32_t slot) {
    Entry& e = entries[slot];
    if (!CacheValid(e)) Refresh(e);
    return e.cache.shape;
  }
  const geom::Box3& Bounds(std::uint32_t slot) {
    Entry& e = entries[slot];
    if (!CacheValid(e)) Refresh(e);
    return e.cache.bounds;
  }
  static bool CacheValid(const Entry& e) {
    const ShapeCache& k = e.cache;
    if (!k.valid || e.transform->MovedSince(k.worldVersion)) return false;
    return SameFields(e);
  }
  static bool SameFields(const Entry& e) {
    return e.compareFields ? physics::SameFields(*e.collider, e.cache.fields) : !e.shapeChanged;
  }
  static void Refresh(Entry& e);
  // Whether the collider, moved since its shape was last computed, surely still lies inside its
  // leaf's fat box: bounded by how far its object moved and turned, without the shape itself.
  bool SurelyInLeaf(const Entry& e) const;
  // The same from the odometer of the top of its chain alone; false when that cannot tell.
  bool SurelyInLeafByTop(const Entry& e) const;
  // A box surely holding the collider's shape now, from its shape as last computed grown by how
  // far the top of its chain may have moved since; false when the odometer cannot tell.
  bool BoundByTop(const Entry& e, geom::Box3& out) const;
  // Whether the collider's shape now surely does not meet `box`, without computing it.
  bool SurelyApart(const Entry& e, const geom::Box3& box) const;
  std::uint32_t stepIndex = 0;  // physics steps so far
  // What the step looks at: the watched transforms that changed, the colliders whose setters
  // said so, the pending ones (Entry::pending), each once per step.
  engine::MotionLog motion;
  std::vector<std::uint32_t> changedSlots;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> pendingSlots;
  std::vector<std::uint32_t> visitSlots;
  std::uint32_t visitStamp = 0;
  void Visit(std::uint32_t slot) {
    Entry& e = entries[slot];
    if (!e.collider || e.visitStamp == visitStamp) return;
    e.visitStamp = visitStamp;
    visitSlots.push_back(slot);
  }
  // Brings a collider's leaf up to date with its pose.
  void Sync(std::uint32_t slot);
  void SyncLeaf(std::uint32_t slot);
  // Whether the transforms between the collider's and the top of its chain are as its shape
  // was computed with.
  bool ChainAsCached(const Entry& e) const;
  void SyncFresh();
  // Brings every collider that moved or changed since the last step up to date.
  void SyncAll();
  // Brings the lagging colliders that are live again up to date and forgets them.
  void SyncRevived();
  // Slots of the colliders whose fat boxes meet `box`, in registration order.
  // Tree leaves count only when on a layer in `mask`; meshes always do.
  void Candidates(const geom::Box3& box, std::vector<std::uint32_t>& out, std::uint32_t mask = ~0u);
  // The same for the triggers only (and meshes and big colliders that are triggers).
  void TriggerCandidates(const geom::Box3& box, std::vector<std::uint32_t>& out);
  // Whether TriggerCandidates(box) would find anything that may meet `box`.
  bool TriggersNear(const geom::Box3& box, const Collider& mover);
  // The pieces of live, solid colliders near `region` that `accept` lets through (`mask`: the
  // layers `accept` can let through at all; `exactTriangles`: see AddPrimitives).
  template <class Accept>
  void Gather(const geom::Box3& region, Accept&& accept, std::vector<Primitive>& out,
              std::uint32_t mask = ~0u, bool exactTriangles = false) {
    ForEachSolidNear(region, accept, mask, [&](Collider& c, std::uint32_t s) {
      AddPrimitives(c, Shape(s), region, out, exactTriangles);
    });
  }
  // The walk behind Gather: calls add(collider, slot) for each live, solid collider whose bounds
  // meet `region` and that `accept` lets through, in the tree's order.
  template <class Accept, class Add>
  void ForEachSolidNear(const geom::Box3& region, Accept&& accept, std::uint32_t mask, Add&& add) {
    SyncFresh();
    Candidates(region, gatherSlots, mask);
    for (std::uint32_t s : gatherSlots) {
      Collider* c = entries[s].collider;
      if (c->isTrigger() || !c->isLive() || !accept(*c)) continue;
      if (!geom::Overlaps(Bounds(s), region)) continue;
      add(*c, s);
    }
  }
  const Entry* EntryOf(const Collider& c) const;
};

// Calls f(Component&) for each component the object has now, in order, skipping those that
// earlier calls destroyed, until f returns false. Callbacks may add or remove components.
template <class F>
void ForEachComponentOf(engine::GameObject& object, F&& f) {
  constexpr std::size_t kInline = 16;
  const auto& components = object.components();
  const std::size_t n = components.size();
  engine::Ref<engine::Component> inlineRefs[kInline];
  std::vector<engine::Ref<engine::Component>> heapRefs;
  engine::Ref<engine::Component>* refs = inlineRefs;
  if (n > kInline) {
    heapRefs.resize(n);
    refs = heapRefs.data();
  }
  for (std::size_t i = 0; i < n; ++i) refs[i] = engine::Ref<engine::Component>(components[i].get());
  for (std::size_t i = 0; i < n; ++i)
    if (engine::Component* c = refs[i].get())
      if (!f(*c)) return;
}

// Whether one of the two transforms is the other or lies below it.
bool SameHierarchy(const engine::Transform& a, const engine::Transform& b);
// How far the shape reaches from `origin`, its object's position: every point of it lies within.
float ReachOf(const WorldShape& s, Vec3 origin);

}  // namespace physics
