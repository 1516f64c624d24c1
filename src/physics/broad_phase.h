#pragma once
// The broad phase: a dynamic bounding-volume tree over fattened boxes. Leaves move only when
// their collider leaves its fat box, so cars and riders that drift a little each frame cost a
// containment test; queries visit only the branches their box or ray meets. The tree is kept
// balanced by rotations on the way up after each insertion and removal; just above an inserted
// leaf, a swap of a child with a grandchild that shrinks a box is tried as well (higher up it
// costs more than the queries win). Each node also holds
// the OR of its leaves' layer bits, so a query for a few layers (riders probing for ground
// among hundreds of cars) skips whole branches holding none of them.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "physics/geometry.h"
#include "physics/lanes.h"

namespace physics {

using engine::Vec3;

class AabbTree {
 public:
  static constexpr std::int32_t kNull = -1;

  std::int32_t Create(const geom::Box3& fat, std::uint32_t data, std::uint32_t mask = ~0u);
  void Destroy(std::int32_t leaf);
  void Move(std::int32_t leaf, const geom::Box3& fat);
  // Changes a leaf's layer bits (and its ancestors' unions).
  void SetMask(std::int32_t leaf, std::uint32_t mask);
  geom::Box3 FatBox(std::int32_t leaf) const { return ToBox(nodes_[leaf].box); }
  std::uint32_t Mask(std::int32_t leaf) const { return nodes_[leaf].mask; }
  int height() const { return root_ == kNull ? 0 : nodes_[root_].height; }

  // Calls f(data) for each leaf whose fat box meets `box` and whose bits meet `mask`.
  template <class F>
  void Query(const geom::Box3& box, F&& f) const {
    Query(box, ~0u, f);
  }
  template <class F>
  void Query(const geom::Box3& box, std::uint32_t mask, F&& f) const {
    // Most queries ask for every layer: when every leaf has a bit, their walk skips the test.
    if (mask == ~0u && bitlessLeaves_ == 0) {
      Walk<false>(ToBounds(box), mask, f);
    } else {
      Walk<true>(ToBounds(box), mask, f);
    }
  }

  // Walks the leaves a ray (unit dir, 1/dir per axis in invDir) meets within maxT, nearest
  // boxes first; f(data, maxT) returns the new maxT (the distance of the best hit so far).
  // Only leaves whose bits meet `mask` are visited.
  template <class F>
  void Ray(Vec3 origin, Vec3 invDir, float maxT, F&& f) const {
    Ray(origin, invDir, maxT, ~0u, f);
  }
  template <class F>
  void Ray(Vec3 origin, Vec3 invDir, float maxT, std::uint32_t mask, F&& f) const {
    if (root_ == kNull || !(nodes_[root_].mask & mask)) return;
    struct Item {
      std::int32_t node;
      float entry;
    };
    Item stack[kStack];
    int top = 0;
    const RayProbe ray{{origin.x, origin.y, origin.z, 0.f}, {invDir.x, invDir.y, invDir.z, 0.f}};
    float e = Entry(ray, maxT, nodes_[root_].box);
    if (e < 0) return;
    stack[top++] = {root_, e};
    while (top > 0) {
      Item it = stack[--top];
      if (it.entry > maxT) continue;
      const Node& n = nodes_[it.node];
      if (n.child1 == kNull) {
        maxT = f(n.data, maxT);
        continue;
      }
      const Node& n1 = nodes_[n.child1];
      const Node& n2 = nodes_[n.child2];
      float e1 = n1.mask & mask ? Entry(ray, maxT, n1.box) : -1.f;
      float e2 = n2.mask & mask ? Entry(ray, maxT, n2.box) : -1.f;
      std::int32_t c1 = n.child1, c2 = n.child2;
      if (e2 >= 0 && (e1 < 0 || e2 < e1)) {
        std::swap(e1, e2);
        std::swap(c1, c2);
      }
      // c1 is the nearer one (if any): push it last so it is visited first.
      if (e2 >= 0) stack[top++] = {c2, e2};
      if (e1 >= 0) stack[top++] = {c1, e1};
    }
  }

 private:
  // An AVL-balanced tree of n leaves is at most about 1.44 log2(n) high; this depth holds any
  // tree that fits in memory.
  static constexpr int kStack = 256;

 public:
  // A box as two runs of four floats (x, y, z and a spare lane that no test reads), so that
  // the walks and the insertion compare, join and measure all three axes at once.
  struct alignas(16) Bounds {
    float lo[4];
    float hi[4];
  };

 private:
  static Bounds ToBounds(const geom::Box3& b) {
    return {{b.min.x, b.min.y, b.min.z, 0.f}, {b.max.x, b.max.y, b.max.z, 0.f}};
  }
  static geom::Box3 ToBox(const Bounds& b) {
    return {Vec3(b.lo[0], b.lo[1], b.lo[2]), Vec3(b.hi[0], b.hi[1], b.hi[2])};
  }
  struct alignas(16) RayProbe {
    float origin[4];
    float invDir[4];
  };
  // geom::RayBoxEntry on a node's box, to the bit: each min and max takes its operands in the
  // order that gives the scalar form's answer (ties and NaN included), so a ray walk meets the
  // same boxes at the same distances on every target.
  static float Entry(const RayProbe& r, float maxT, const Bounds& b) {
#if defined(__SSE2__)
    const lanes::F4 o = lanes::Load(r.origin), inv = lanes::Load(r.invDir);
    const lanes::F4 t1 = _mm_mul_ps(_mm_sub_ps(lanes::Load(b.lo), o), inv);
    const lanes::F4 t2 = _mm_mul_ps(_mm_sub_ps(lanes::Load(b.hi), o), inv);
    const lanes::F4 lo = _mm_min_ps(t2, t1), hi = _mm_max_ps(t2, t1);
    const lanes::F4 tmin4 = _mm_max_ss(_mm_max_ss(_mm_setzero_ps(), _mm_movehl_ps(lo, lo)),
                                       _mm_max_ss(_mm_shuffle_ps(lo, lo, 1), lo));
    const lanes::F4 tmax4 = _mm_min_ss(_mm_min_ss(_mm_set_ss(maxT), _mm_movehl_ps(hi, hi)),
                                       _mm_min_ss(_mm_shuffle_ps(hi, hi, 1), hi));
    const float tmin = _mm_cvtss_f32(tmin4), tmax = _mm_cvtss_f32(tmax4);
    return tmin <= tmax ? tmin : -1.f;
#else
    return geom::RayBoxEntry(Vec3(r.origin[0], r.origin[1], r.origin[2]),
                             Vec3(r.invDir[0], r.invDir[1], r.invDir[2]), maxT, ToBox(b));
#endif
  }
  // What a query walk reads comes first (64 bytes a node).
  struct Node {
    Bounds box;
    std::int32_t child1 = kNull, child2 = kNull;
    std::uint32_t mask = 0;  // leaves: their layer bits; inner nodes: the union below
    std::uint32_t data = 0;
    std::int32_t parent = kNull;  // next free node while on the free list
    std::int32_t height = 0;      // 0 for leaves
  };
  // Whether the node's bits meet `mask` (when kMasked) and its box meets `q` (touching counts).
  template <bool kMasked>
  static bool Meets(const Node& n, const Bounds& q, std::uint32_t mask) {
    if (kMasked && !(n.mask & mask)) return false;
#if defined(__SSE2__)
    const lanes::F4 below = _mm_cmple_ps(lanes::Load(n.box.lo), lanes::Load(q.hi));
    const lanes::F4 above = _mm_cmpge_ps(lanes::Load(n.box.hi), lanes::Load(q.lo));
    return lanes::AllXyz(_mm_and_ps(below, above));
#else
    return n.box.lo[0] <= q.hi[0] && n.box.lo[1] <= q.hi[1] && n.box.lo[2] <= q.hi[2] &&
           n.box.hi[0] >= q.lo[0] && n.box.hi[1] >= q.lo[1] && n.box.hi[2] >= q.lo[2];
#endif
  }
  template <bool kMasked, class F>
  void Walk(const Bounds& probe, std::uint32_t mask, F& f) const {
    if (root_ == kNull) return;
    const Node* nodes = nodes_.data();
    if (!Meets<kMasked>(nodes[root_], probe, mask)) return;
    // Each node's children are tested before either is entered: the walk goes on into one
    // and keeps the other on the stack, so a missed branch costs only its box test.
    std::int32_t stack[kStack];
    int top = 0;
    std::int32_t at = root_;
    for (;;) {
      const Node& n = nodes[at];
      if (n.child1 == kNull) {
        f(n.data);
      } else {
        const bool hit1 = Meets<kMasked>(nodes[n.child1], probe, mask);
        const bool hit2 = Meets<kMasked>(nodes[n.child2], probe, mask);
        if (hit1) {
          if (hit2) stack[top++] = n.child2;
          at = n.child1;
          continue;
        }
        if (hit2) {
          at = n.child2;
          continue;
        }
      }
      if (top == 0) return;
      at = stack[--top];
    }
  }
  std::int32_t Allocate();
  void Free(std::int32_t n);
  // Puts the leaf in the subtree at `start` (the root when the tree is empty).
  void InsertLeaf(std::int32_t leaf, std::int32_t start);
  void RemoveLeaf(std::int32_t leaf);
  std::int32_t Balance(std::int32_t a);
  void Swap(std::int32_t a);
  // Brings the boxes, heights and bits from `from` up to date towards the root (as far as they
  // change), balancing each node and trying a swap at the first `swapLevels` of them.
  void Refit(std::int32_t from, int swapLevels);

  std::vector<Node> nodes_;
  std::int32_t root_ = kNull;
  std::int32_t free_ = kNull;
  std::int32_t bitlessLeaves_ = 0;  // leaves whose mask is 0, which no query finds
};

// Boxes bucketed in square cells over x and z (hashed, so a level of any length needs no
// bounds): a query looks only in the cells its box covers. For a few boxes spread along a long
// thin road (the triggers) this finds them with far fewer box tests than a tree walk.
class BoxGrid {
 public:
  static constexpr std::int32_t kNull = -1;
  BoxGrid();

  std::int32_t Create(const geom::Box3& box, std::uint32_t id);
  void Destroy(std::int32_t handle);
  void Move(std::int32_t handle, const geom::Box3& box);

  // Calls f(id) once for each box that meets `box`, in no particular order.
  template <class F>
  void Query(const geom::Box3& box, F&& f) const {
    const Cells q = CellsOf(box);
    if (q.Count() > kScanCells) {  // a huge box: cheaper to test them all
      for (std::uint32_t h : live_)
        if (geom::Overlaps(items_[h].box, box)) f(items_[h].id);
      return;
    }
    for (std::uint32_t h : wide_)
      if (geom::Overlaps(items_[h].box, box)) f(items_[h].id);
    for (std::int32_t z = q.z0; z <= q.z1; ++z)
      for (std::int32_t x = q.x0; x <= q.x1; ++x)
        for (std::uint32_t n = heads_[Bucket(x, z)]; n != kEnd; n = links_[n].next) {
          const Item& it = items_[links_[n].item];
          // Each box is reported in the first cell it shares with the query only.
          if (x != std::max(it.cells.x0, q.x0) || z != std::max(it.cells.z0, q.z0) ||
              x > it.cells.x1 || z > it.cells.z1)
            continue;
          if (geom::Overlaps(it.box, box)) f(it.id);
        }
  }

 private:
  static constexpr float kCell = 32.f;
  static constexpr std::uint32_t kBuckets = 4096;  // a power of two
  static constexpr std::int64_t kScanCells = 64;
  struct Cells {
    std::int32_t x0 = 0, z0 = 0, x1 = -1, z1 = -1;
    std::int64_t Count() const { return std::int64_t{x1 - x0 + 1} * std::int64_t{z1 - z0 + 1}; }
  };
  struct Item {
    geom::Box3 box;
    Cells cells;
    std::uint32_t id = 0;
    std::uint32_t livePos = 0;  // where it sits in live_; the next free handle while free
  };
  static Cells CellsOf(const geom::Box3& b);
  static std::uint32_t Bucket(std::int32_t x, std::int32_t z) {
    return (static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(z) * 19349663u) &
           (kBuckets - 1);
  }
  void Link(std::uint32_t h);
  void Unlink(std::uint32_t h);
  // Whether a cell of `c` before (x, z) falls in the same bucket (a box is in a bucket once).
  static bool SharesBucketEarlier(const Cells& c, std::int32_t x, std::int32_t z);
  static constexpr std::uint32_t kEnd = UINT32_MAX;
  // A box's place in one bucket's list. Lists, not vectors: a crowd of triggers passing
  // through a cell grows no bucket, so a race allocates nothing once the pool is big enough.
  struct BucketLink {
    std::uint32_t item;
    std::uint32_t next;  // in the bucket, or in the free list
  };

  std::vector<Item> items_;  // by handle
  std::uint32_t free_ = UINT32_MAX;
  std::vector<std::uint32_t> live_;
  std::vector<std::uint32_t> wide_;   // boxes over more than kScanCells cells, in no bucket
  std::vector<std::uint32_t> heads_;  // each bucket's first link
  std::vector<BucketLink> links_;
  std::uint32_t freeLinks_ = kEnd;
};

}  // namespace physics
