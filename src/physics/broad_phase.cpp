#include "physics/broad_phase.h"

#include <algorithm>
#include <cmath>

namespace physics {

namespace {
using Bounds = AabbTree::Bounds;
// The insertion walk does little but join boxes and measure them: each is a few instructions
// on all three axes at once where the target has them. Both forms round the same.
#if defined(__SSE2__)
using lanes::F4;
using lanes::Load;
Bounds Join(const Bounds& a, const Bounds& b) {
  Bounds u;
  lanes::Store(u.lo, _mm_min_ps(Load(a.lo), Load(b.lo)));
  lanes::Store(u.hi, _mm_max_ps(Load(a.hi), Load(b.hi)));
  return u;
}
// Half the surface area of the box from lo to hi: the cost of a box in the tree is the
// chance that a query meets it.
float Area(F4 lo, F4 hi) {
  const F4 e = _mm_sub_ps(hi, lo);                                                     // x y z -
  return lanes::SumXyz(_mm_mul_ps(e, _mm_shuffle_ps(e, e, _MM_SHUFFLE(3, 0, 2, 1))));  // xy yz zx
}
float Area(const Bounds& b) {
  return Area(Load(b.lo), Load(b.hi));
}
float UnionArea(const Bounds& a, const Bounds& b) {
  return Area(_mm_min_ps(Load(a.lo), Load(b.lo)), _mm_max_ps(Load(a.hi), Load(b.hi)));
}
bool Contains(const Bounds& outer, const Bounds& inner) {
  return lanes::AllXyz(_mm_and_ps(_mm_cmple_ps(Load(outer.lo), Load(inner.lo)),
                                  _mm_cmpge_ps(Load(outer.hi), Load(inner.hi))));
}
bool SameBox(const Bounds& a, const Bounds& b) {
  return lanes::AllXyz(
      _mm_and_ps(_mm_cmpeq_ps(Load(a.lo), Load(b.lo)), _mm_cmpeq_ps(Load(a.hi), Load(b.hi))));
}
#else
// std::min / std::max pick as minps / maxps do.
Bounds Join(const Bounds& a, const Bounds& b) {
  Bounds u{};
  for (int i = 0; i < 3; ++i) {
    u.lo[i] = std::min(a.lo[i], b.lo[i]);
    u.hi[i] = std::max(a.hi[i], b.hi[i]);
  }
  return u;
}
float Area(const Bounds& b) {
  const float x = b.hi[0] - b.lo[0], y = b.hi[1] - b.lo[1], z = b.hi[2] - b.lo[2];
  return x * y + y * z + z * x;
}
float UnionArea(const Bounds& a, const Bounds& b) {
  return Area(Join(a, b));
}
bool Contains(const Bounds& outer, const Bounds& inner) {
  for (int i = 0; i < 3; ++i)
    if (!(outer.lo[i] <= inner.lo[i] && outer.hi[i] >= inner.hi[i])) return false;
  return true;
}
bool SameBox(const Bounds& a, const Bounds& b) {
  for (int i = 0; i < 3; ++i)
    if (!(a.lo[i] == b.lo[i] && a.hi[i] == b.hi[i])) return false;
  return true;
}
#endif
}  // namespace

std::int32_t AabbTree::Allocate() {
  if (free_ == kNull) {
    nodes_.emplace_back();
    return static_cast<std::int32_t>(nodes_.size() - 1);
  }
  std::int32_t n = free_;
  free_ = nodes_[n].parent;
  nodes_[n] = Node{};
  return n;
}

void AabbTree::Free(std::int32_t n) {
  nodes_[n].parent = free_;
  nodes_[n].height = -1;
  free_ = n;
}

std::int32_t AabbTree::Create(const geom::Box3& fat, std::uint32_t data, std::uint32_t mask) {
  std::int32_t leaf = Allocate();
  nodes_[leaf].box = ToBounds(fat);
  nodes_[leaf].data = data;
  nodes_[leaf].mask = mask;
  bitlessLeaves_ += mask == 0;
  InsertLeaf(leaf, root_);
  return leaf;
}

void AabbTree::Destroy(std::int32_t leaf) {
  bitlessLeaves_ -= nodes_[leaf].mask == 0;
  RemoveLeaf(leaf);
  Free(leaf);
}

void AabbTree::Move(std::int32_t leaf, const geom::Box3& fat) {
  const Bounds box = ToBounds(fat);
  const std::int32_t parent = nodes_[leaf].parent;
  // A car drifting along inside its branch stays where it is: its parent, or an ancestor up to
  // three levels above that, still holds it, and only the boxes below that one grow. (Searching
  // for a better place costs more than the looser boxes cost the queries up to about that
  // height; from five or six levels up the queries lose more, on the shipped and stress races.)
  std::int32_t holder = parent;
  for (int up = 0; up < 4 && holder != kNull; ++up, holder = nodes_[holder].parent) {
    if (!Contains(nodes_[holder].box, box)) continue;
    nodes_[leaf].box = box;
    for (std::int32_t i = parent; i != holder; i = nodes_[i].parent)
      nodes_[i].box = Join(nodes_[nodes_[i].child1].box, nodes_[nodes_[i].child2].box);
    return;
  }
  if (parent == kNull) {  // the only leaf
    nodes_[leaf].box = box;
    return;
  }
  // Otherwise it goes back in below the nearest ancestor that holds its new box: the search
  // for its place starts there rather than at the root, and the boxes above need no change.
  RemoveLeaf(leaf);
  nodes_[leaf].box = box;
  while (holder != kNull && !Contains(nodes_[holder].box, box)) holder = nodes_[holder].parent;
  InsertLeaf(leaf, holder == kNull ? root_ : holder);
}

void AabbTree::SetMask(std::int32_t leaf, std::uint32_t mask) {
  bitlessLeaves_ += (mask == 0) - (nodes_[leaf].mask == 0);
  nodes_[leaf].mask = mask;
  for (std::int32_t i = nodes_[leaf].parent; i != kNull; i = nodes_[i].parent) {
    Node& n = nodes_[i];
    std::uint32_t m = nodes_[n.child1].mask | nodes_[n.child2].mask;
    if (m == n.mask) break;
    n.mask = m;
  }
}

void AabbTree::InsertLeaf(std::int32_t leaf, std::int32_t start) {
  if (root_ == kNull) {
    root_ = leaf;
    nodes_[leaf].parent = kNull;
    return;
  }
  // Walk down towards the sibling that makes the tree cheapest: stop where pairing with the
  // current node costs less than descending into either child.
  const Bounds box = nodes_[leaf].box;
  std::int32_t index = start;
  while (nodes_[index].child1 != kNull) {
    const Node& n = nodes_[index];
    float area = Area(n.box);
    float combined = UnionArea(n.box, box);
    float cost = 2 * combined;
    float inherited = 2 * (combined - area);
    auto childCost = [&](std::int32_t c) {
      const Node& cn = nodes_[c];
      float u = UnionArea(box, cn.box);
      return (cn.child1 == kNull ? u : u - Area(cn.box)) + inherited;
    };
    float cost1 = childCost(n.child1);
    float cost2 = childCost(n.child2);
    if (cost < cost1 && cost < cost2) break;
    index = cost1 < cost2 ? n.child1 : n.child2;
  }
  std::int32_t sibling = index;
  std::int32_t oldParent = nodes_[sibling].parent;
  std::int32_t parent = Allocate();
  Node& p = nodes_[parent];
  p.parent = oldParent;
  p.box = Join(box, nodes_[sibling].box);
  p.height = nodes_[sibling].height + 1;
  p.mask = nodes_[leaf].mask | nodes_[sibling].mask;
  p.child1 = sibling;
  p.child2 = leaf;
  if (oldParent != kNull) {
    if (nodes_[oldParent].child1 == sibling) {
      nodes_[oldParent].child1 = parent;
    } else {
      nodes_[oldParent].child2 = parent;
    }
  } else {
    root_ = parent;
  }
  nodes_[sibling].parent = parent;
  nodes_[leaf].parent = parent;
  Refit(nodes_[leaf].parent, 2);
}

void AabbTree::RemoveLeaf(std::int32_t leaf) {
  if (leaf == root_) {
    root_ = kNull;
    return;
  }
  std::int32_t parent = nodes_[leaf].parent;
  std::int32_t grand = nodes_[parent].parent;
  std::int32_t sibling =
      nodes_[parent].child1 == leaf ? nodes_[parent].child2 : nodes_[parent].child1;
  if (grand != kNull) {
    if (nodes_[grand].child1 == parent) {
      nodes_[grand].child1 = sibling;
    } else {
      nodes_[grand].child2 = sibling;
    }
    nodes_[sibling].parent = grand;
    Free(parent);
    Refit(grand, 0);
  } else {
    root_ = sibling;
    nodes_[sibling].parent = kNull;
    Free(parent);
  }
}

void AabbTree::Refit(std::int32_t index, int swapLevels) {
  // Once a node comes out as it was, nothing above it changes: the walk stops there. The first
  // node is always redone (a fresh parent is already right but may need a rotation).
  for (bool first = true; index != kNull; first = false) {
    const Bounds box = nodes_[index].box;
    const std::int32_t height = nodes_[index].height;
    const std::uint32_t mask = nodes_[index].mask;
    const std::int32_t at = Balance(index);
    if (swapLevels-- > 0 && at == index) Swap(index);
    index = at;
    Node& n = nodes_[index];
    n.height = 1 + std::max(nodes_[n.child1].height, nodes_[n.child2].height);
    n.box = Join(nodes_[n.child1].box, nodes_[n.child2].box);
    n.mask = nodes_[n.child1].mask | nodes_[n.child2].mask;
    if (!first && n.height == height && n.mask == mask && SameBox(n.box, box)) return;
    index = n.parent;
  }
}

// One rotation at node a if one subtree is more than one level higher than the other; returns
// the node now at a's place.
std::int32_t AabbTree::Balance(std::int32_t ia) {
  Node& A = nodes_[ia];
  if (A.child1 == kNull || A.height < 2) return ia;
  std::int32_t ib = A.child1, ic = A.child2;
  int balance = nodes_[ic].height - nodes_[ib].height;
  if (balance > 1 || balance < -1) {
    // Lift the higher child `up` above a; `keep` is a's other child.
    bool liftC = balance > 1;
    std::int32_t iup = liftC ? ic : ib;
    std::int32_t ikeep = liftC ? ib : ic;
    Node& U = nodes_[iup];
    std::int32_t i1 = U.child1, i2 = U.child2;
    U.child1 = ia;
    U.parent = A.parent;
    A.parent = iup;
    if (U.parent != kNull) {
      if (nodes_[U.parent].child1 == ia) {
        nodes_[U.parent].child1 = iup;
      } else {
        nodes_[U.parent].child2 = iup;
      }
    } else {
      root_ = iup;
    }
    // The higher grandchild stays under `up`; the lower one moves under a.
    std::int32_t high = nodes_[i1].height > nodes_[i2].height ? i1 : i2;
    std::int32_t low = high == i1 ? i2 : i1;
    U.child2 = high;
    if (liftC) {
      A.child2 = low;
    } else {
      A.child1 = low;
    }
    nodes_[low].parent = ia;
    A.box = Join(nodes_[ikeep].box, nodes_[low].box);
    A.height = 1 + std::max(nodes_[ikeep].height, nodes_[low].height);
    A.mask = nodes_[ikeep].mask | nodes_[low].mask;
    U.box = Join(A.box, nodes_[high].box);
    U.height = 1 + std::max(A.height, nodes_[high].height);
    U.mask = A.mask | nodes_[high].mask;
    return iup;
  }
  return ia;
}

// Swaps one of a's children with a grandchild on the other side where that shrinks the box
// between them most (Balance looks at heights only; this looks at the boxes, which is what
// queries pay for). A swap that would unbalance either node is not made, so heights stay
// within the AVL bound.
void AabbTree::Swap(std::int32_t ia) {
  const Node& A = nodes_[ia];
  if (A.height < 2) return;
  float bestGain = 0;
  std::int32_t bestDown = kNull, bestSide = kNull, bestUp = kNull;
  for (int s = 0; s < 2; ++s) {
    const std::int32_t side = s == 0 ? A.child2 : A.child1;  // the child whose child rises
    const std::int32_t down = s == 0 ? A.child1 : A.child2;  // the child that sinks into it
    const Node& P = nodes_[side];
    if (P.child1 == kNull) continue;
    const std::int32_t hd = nodes_[down].height;
    float area = -1;
    for (int k = 0; k < 2; ++k) {
      const std::int32_t up = k == 0 ? P.child1 : P.child2;
      const std::int32_t stay = k == 0 ? P.child2 : P.child1;
      const std::int32_t hs = nodes_[stay].height;
      const std::int32_t hp = 1 + std::max(hd, hs);
      if (hd - hs > 1 || hs - hd > 1 || hp - nodes_[up].height > 1 || nodes_[up].height - hp > 1)
        continue;
      if (area < 0) area = Area(P.box);
      const float gain = area - UnionArea(nodes_[down].box, nodes_[stay].box);
      if (gain > bestGain) {
        bestGain = gain;
        bestDown = down;
        bestSide = side;
        bestUp = up;
      }
    }
  }
  if (bestUp == kNull) return;
  Node& a = nodes_[ia];
  Node& p = nodes_[bestSide];
  if (a.child1 == bestDown) {
    a.child1 = bestUp;
  } else {
    a.child2 = bestUp;
  }
  if (p.child1 == bestUp) {
    p.child1 = bestDown;
  } else {
    p.child2 = bestDown;
  }
  nodes_[bestUp].parent = ia;
  nodes_[bestDown].parent = bestSide;
  p.box = Join(nodes_[p.child1].box, nodes_[p.child2].box);
  p.height = 1 + std::max(nodes_[p.child1].height, nodes_[p.child2].height);
  p.mask = nodes_[p.child1].mask | nodes_[p.child2].mask;
}

BoxGrid::BoxGrid() : heads_(kBuckets, kEnd) {
  // Room for the triggers of a big level, so that moving one mid-race allocates nothing.
  items_.reserve(1024);
  live_.reserve(1024);
  wide_.reserve(64);
  links_.reserve(8192);
}

BoxGrid::Cells BoxGrid::CellsOf(const geom::Box3& b) {
  // Clamped so that any float (even an infinite or huge box) gives a valid range; NaN never
  // gets here. The cell size is a power of two: the product is exact.
  auto cell = [](float v) {
    const float c = std::clamp(v * (1.f / kCell), -1e6f, 1e6f);
    const auto i = static_cast<std::int32_t>(c);
    return i - (c < static_cast<float>(i) ? 1 : 0);
  };
  Cells c;
  if (!(b.min.x <= b.max.x) || !(b.min.z <= b.max.z)) return c;  // empty or NaN: no cell
  c.x0 = cell(b.min.x);
  c.x1 = cell(b.max.x);
  c.z0 = cell(b.min.z);
  c.z1 = cell(b.max.z);
  return c;
}

bool BoxGrid::SharesBucketEarlier(const Cells& c, std::int32_t x, std::int32_t z) {
  const std::uint32_t b = Bucket(x, z);
  for (std::int32_t zz = c.z0; zz <= z; ++zz)
    for (std::int32_t xx = c.x0; xx <= c.x1 && (zz < z || xx < x); ++xx)
      if (Bucket(xx, zz) == b) return true;
  return false;
}

void BoxGrid::Link(std::uint32_t h) {
  Item& it = items_[h];
  it.cells = CellsOf(it.box);
  if (it.cells.Count() > kScanCells) {
    wide_.push_back(h);
    return;
  }
  for (std::int32_t z = it.cells.z0; z <= it.cells.z1; ++z)
    for (std::int32_t x = it.cells.x0; x <= it.cells.x1; ++x) {
      if (SharesBucketEarlier(it.cells, x, z)) continue;
      std::uint32_t n = freeLinks_;
      if (n != kEnd) {
        freeLinks_ = links_[n].next;
      } else {
        n = static_cast<std::uint32_t>(links_.size());
        links_.emplace_back();
      }
      std::uint32_t& head = heads_[Bucket(x, z)];
      links_[n] = {h, head};
      head = n;
    }
}

void BoxGrid::Unlink(std::uint32_t h) {
  const Item& it = items_[h];
  if (it.cells.Count() > kScanCells) {
    wide_.erase(std::find(wide_.begin(), wide_.end(), h));
    return;
  }
  for (std::int32_t z = it.cells.z0; z <= it.cells.z1; ++z)
    for (std::int32_t x = it.cells.x0; x <= it.cells.x1; ++x) {
      if (SharesBucketEarlier(it.cells, x, z)) continue;
      std::uint32_t* at = &heads_[Bucket(x, z)];
      while (links_[*at].item != h) at = &links_[*at].next;
      const std::uint32_t n = *at;
      *at = links_[n].next;
      links_[n].next = freeLinks_;
      freeLinks_ = n;
    }
}

std::int32_t BoxGrid::Create(const geom::Box3& box, std::uint32_t id) {
  std::uint32_t h;
  if (free_ != UINT32_MAX) {
    h = free_;
    free_ = items_[h].livePos;
  } else {
    h = static_cast<std::uint32_t>(items_.size());
    items_.emplace_back();
  }
  Item& it = items_[h];
  it.box = box;
  it.id = id;
  it.livePos = static_cast<std::uint32_t>(live_.size());
  live_.push_back(h);
  Link(h);
  return static_cast<std::int32_t>(h);
}

void BoxGrid::Destroy(std::int32_t handle) {
  const auto h = static_cast<std::uint32_t>(handle);
  Unlink(h);
  Item& it = items_[h];
  const std::uint32_t last = live_.back();
  live_[it.livePos] = last;
  items_[last].livePos = it.livePos;
  live_.pop_back();
  it.livePos = free_;
  free_ = h;
}

void BoxGrid::Move(std::int32_t handle, const geom::Box3& box) {
  const auto h = static_cast<std::uint32_t>(handle);
  Unlink(h);
  items_[h].box = box;
  Link(h);
}

}  // namespace physics
