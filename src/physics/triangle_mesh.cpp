// Triangle mesh hierarchy: binned surface-area splits over triangle centroids, four triangles
// or fewer per leaf, and the edge flags that let contacts slide over the seams of a surface.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <tuple>

#include "engine/portable_math.h"
#include "physics/collider.h"
#include "physics/geometry.h"

namespace physics {

namespace {

constexpr int kLeafSize = 4;
constexpr int kBins = 16;
constexpr int kMaxSahDepth = 40;  // below this, split by count: keeps the tree shallow

struct Item {
  geom::Box3 box;
  Vec3 centroid;
  std::uint32_t tri;
};

// Half the surface area, which is enough because costs are only compared with each other: 1 by 2
// by 3 gives 11.
float Area(const geom::Box3& b) {
  Vec3 e = b.max - b.min;
  return e.x * e.y + e.y * e.z + e.z * e.x;
}

// An inverted box, the neutral start for Union: joining it with a box gives that box.
geom::Box3 Empty() {
  return {Vec3(INFINITY), Vec3(-INFINITY)};
}

// Reorders the items in place so that a node covers one contiguous range. A leaf stores its first
// item and its count in left and right; an inner node stores its two child indices there.
class Builder {
 public:
  Builder(std::vector<Item>& items, std::vector<TriangleMesh::Node>& nodes)
      : items_(items), nodes_(nodes) {}

  // Adds the node before its children, so the root is node 0, where the queries start. The range
  // must not be empty.
  std::uint32_t Build(std::uint32_t begin, std::uint32_t end, int depth) {
    // Kept as an index because the recursive calls grow nodes_ and can move its elements, which
    // would break a reference.
    std::uint32_t index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
    geom::Box3 box = Empty(), cbox = Empty();
    for (std::uint32_t i = begin; i < end; ++i) {
      box = geom::Union(box, items_[i].box);
      cbox = geom::Union(cbox, {items_[i].centroid, items_[i].centroid});
    }
    nodes_[index].bounds = {box.min, box.max};
    std::uint32_t count = end - begin;
    if (count <= kLeafSize) {
      MakeLeaf(index, begin, count);
      return index;
    }
    Vec3 ext = cbox.max - cbox.min;
    int axis = ext.x >= ext.y && ext.x >= ext.z ? 0 : (ext.y >= ext.z ? 1 : 2);
    std::uint32_t mid = begin;
    // Centroids with no spread would make SahSplit divide by zero, so they go straight to the
    // split by count.
    if (ext[axis] > 0 && depth < kMaxSahDepth) mid = SahSplit(begin, end, axis, cbox);
    // Halving by count guarantees progress: 9 items become 4 and 5. The triangle number breaks
    // ties, so the same items land on each side with any standard library.
    if (mid <= begin || mid >= end) {
      mid = begin + count / 2;
      std::nth_element(items_.begin() + begin, items_.begin() + mid, items_.begin() + end,
                       [axis](const Item& a, const Item& b) {
                         return std::tie(a.centroid[axis], a.tri) <
                                std::tie(b.centroid[axis], b.tri);
                       });
    }
    std::uint32_t left = Build(begin, mid, depth + 1);
    std::uint32_t right = Build(mid, end, depth + 1);
    nodes_[index].left = left;
    nodes_[index].right = right;
    nodes_[index].leaf = false;
    return index;
  }

 private:
  void MakeLeaf(std::uint32_t index, std::uint32_t begin, std::uint32_t count) {
    // nth_element and partition leave a leaf's items in an order of the standard library's
    // choosing; triangle order makes the queries' visiting order the same everywhere.
    std::sort(items_.begin() + begin, items_.begin() + begin + count,
              [](const Item& a, const Item& b) { return a.tri < b.tri; });
    nodes_[index].leaf = true;
    nodes_[index].left = begin;
    nodes_[index].right = count;
  }

  // Returns the partition point of the cheapest binned split, or begin if none helps.
  std::uint32_t SahSplit(std::uint32_t begin, std::uint32_t end, int axis, const geom::Box3& cbox) {
    struct Bin {
      geom::Box3 box = Empty();
      std::uint32_t count = 0;
    };
    std::array<Bin, kBins> bins;
    float lo = cbox.min[axis];
    // Maps the centroid range onto 0 to 16. With a range of 0 to 8 the scale is 2, so 3.1 falls in
    // bin 6, and 8 gives 16, which binOf clamps to 15.
    float scale = kBins / (cbox.max[axis] - lo);
    auto binOf = [&](const Item& it) {
      int b = static_cast<int>((it.centroid[axis] - lo) * scale);
      return std::clamp(b, 0, kBins - 1);
    };
    for (std::uint32_t i = begin; i < end; ++i) {
      Bin& b = bins[binOf(items_[i])];
      b.box = geom::Union(b.box, items_[i].box);
      ++b.count;
    }
    // rightCost[i] is the area times count of bins i and up, gathered in one backward sweep so the
    // forward sweep can price a split at once.
    std::array<float, kBins> rightCost{};
    geom::Box3 acc = Empty();
    std::uint32_t n = 0;
    for (int i = kBins - 1; i > 0; --i) {
      acc = geom::Union(acc, bins[i].box);
      n += bins[i].count;
      // The empty box has infinite area, and infinity times zero would be NaN, hence the explicit
      // 0.
      rightCost[i] = n ? Area(acc) * n : 0;
    }
    acc = Empty();
    n = 0;
    float best = INFINITY;
    int bestSplit = -1;
    for (int i = 1; i < kBins; ++i) {
      acc = geom::Union(acc, bins[i - 1].box);
      n += bins[i - 1].count;
      // A split with nothing on one side would not shrink the range, so it is never a candidate.
      if (n == 0 || n == end - begin) continue;
      float cost = Area(acc) * n + rightCost[i];
      if (cost < best) {
        best = cost;
        bestSplit = i;
      }
    }
    if (bestSplit < 0) return begin;
    // Uses the same binOf as the counting, so the two sides hold exactly the items that were
    // priced.
    auto it = std::partition(items_.begin() + begin, items_.begin() + end,
                             [&](const Item& item) { return binOf(item) < bestSplit; });
    return static_cast<std::uint32_t>(it - items_.begin());
  }

  std::vector<Item>& items_;
  std::vector<TriangleMesh::Node>& nodes_;
};

// Key of a vertex position, so that split vertices at one point share edges.
using PosKey = std::array<std::uint32_t, 3>;
// Bit patterns give an exact match and a definite sort order. Points that differ in the last bit
// stay separate.
PosKey KeyOf(Vec3 p) {
  PosKey k;
  for (int i = 0; i < 3; ++i) {
    float f = p[i] == 0.f ? 0.f : p[i];  // -0 and +0 are one point
    std::memcpy(&k[i], &f, sizeof f);
  }
  return k;
}

// Marks the edges of each triangle that border a nearly coplanar neighbour as inactive.
std::vector<std::uint8_t> ActiveEdges(const std::vector<Vec3>& verts,
                                      const std::vector<std::uint32_t>& idx,
                                      const std::vector<Vec3>& normals,
                                      const std::vector<bool>& valid) {
  std::size_t triCount = idx.size() / 3;
  // Canonical vertex ids by position.
  std::vector<std::uint32_t> order(verts.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // Brings equal positions together, lowest index first, so that index becomes the id of the whole
  // run: vertices 2, 5 and 9 at one point all map to 2.
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    PosKey ka = KeyOf(verts[a]), kb = KeyOf(verts[b]);
    return ka != kb ? ka < kb : a < b;
  });
  std::vector<std::uint32_t> canon(verts.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    bool same = i > 0 && KeyOf(verts[order[i]]) == KeyOf(verts[order[i - 1]]);
    canon[order[i]] = same ? canon[order[i - 1]] : order[i];
  }
  struct EdgeRef {
    std::uint32_t lo, hi;  // canonical vertex ids, lo < hi
    std::uint32_t tri;
    std::uint8_t edge;
    bool forward;  // runs lo -> hi in its triangle
  };
  std::vector<EdgeRef> edges;
  edges.reserve(triCount * 3);
  for (std::uint32_t t = 0; t < triCount; ++t) {
    // Also keeps out-of-range indices from reaching canon.
    if (!valid[t]) continue;
    for (std::uint8_t e = 0; e < 3; ++e) {
      std::uint32_t a = canon[idx[3 * t + e]], b = canon[idx[3 * t + (e + 1) % 3]];
      if (a == b) continue;
      edges.push_back({std::min(a, b), std::max(a, b), t, e, a < b});
    }
  }
  // Edges shared by position become neighbours in the list; triangle and edge numbers settle the
  // order within a group.
  std::sort(edges.begin(), edges.end(), [](const EdgeRef& x, const EdgeRef& y) {
    return std::tie(x.lo, x.hi, x.tri, x.edge) < std::tie(y.lo, y.hi, y.tri, y.edge);
  });
  std::vector<std::uint8_t> active(triCount, 7);
  // The cosine falls as the angle grows, so a dot product at or above this limit means an angle
  // within it.
  const float cosLimit = engine::pmath::Cos(TriangleMesh::kInactiveEdgeAngle * 3.14159265f / 180.f);
  for (std::size_t i = 0; i < edges.size();) {
    std::size_t j = i;
    while (j < edges.size() && edges[j].lo == edges[i].lo && edges[j].hi == edges[i].hi) ++j;
    // Border edges and edges shared by three or more triangles stay active.
    if (j - i == 2) {
      const EdgeRef& x = edges[i];
      const EdgeRef& y = edges[i + 1];
      // Consistent winding runs a shared edge in opposite directions.
      float c = glm::dot(normals[x.tri], normals[y.tri]);
      // Two flat neighbours with opposite winding have opposite normals, so their dot product of
      // -1 becomes 1.
      if (x.forward == y.forward) c = -c;
      if (c >= cosLimit) {
        // Clears one bit: edge 1 turns 7 into 5.
        active[x.tri] &= static_cast<std::uint8_t>(~(1u << x.edge));
        active[y.tri] &= static_cast<std::uint8_t>(~(1u << y.edge));
      }
    }
    i = j;
  }
  return active;
}

}  // namespace

// Triangles that are degenerate or index past the vertices are left out of the tree but stay in
// `indices`, so triangleOrder leads from a leaf slot back to the original triangle number. With no
// usable triangle the mesh has no nodes, and queries find nothing.
std::shared_ptr<const TriangleMesh> TriangleMesh::Build(std::vector<Vec3> vertices,
                                                        std::vector<std::uint32_t> indices) {
  auto mesh = std::make_shared<TriangleMesh>();
  // Drops an incomplete last triangle: 8 indices become 6.
  indices.resize(indices.size() / 3 * 3);
  std::size_t triCount = indices.size() / 3;
  std::vector<Vec3> normals(triCount, Vec3(0, 1, 0));
  std::vector<bool> valid(triCount, false);
  std::vector<Item> items;
  items.reserve(triCount);
  for (std::uint32_t t = 0; t < triCount; ++t) {
    std::uint32_t i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
    if (i0 >= vertices.size() || i1 >= vertices.size() || i2 >= vertices.size()) continue;
    Vec3 a = vertices[i0], b = vertices[i1], c = vertices[i2];
    Vec3 n = glm::cross(b - a, c - a);
    float len = glm::length(n);
    // Written as a negation so that a NaN length is rejected too.
    if (!(len > 0) || !std::isfinite(len)) continue;
    normals[t] = n / len;
    valid[t] = true;
    Vec3 lo = glm::min(a, glm::min(b, c)), hi = glm::max(a, glm::max(b, c));
    // The middle of the bounds serves as the centroid, not the average of the vertices.
    items.push_back({{lo, hi}, (lo + hi) * 0.5f, t});
  }
  std::vector<std::uint8_t> active = ActiveEdges(vertices, indices, normals, valid);
  if (!items.empty()) {
    Builder builder(items, mesh->nodes);
    builder.Build(0, static_cast<std::uint32_t>(items.size()), 0);
  }
  mesh->triangleOrder.reserve(items.size());
  mesh->leafTriangles.reserve(items.size());
  // The builder has left the items in leaf order, so slot k here is the k that leaf nodes refer
  // to. Normals and edge flags are still looked up by original triangle number.
  for (const Item& it : items) {
    std::uint32_t t = it.tri;
    mesh->triangleOrder.push_back(t);
    mesh->leafTriangles.push_back({vertices[indices[3 * t]], vertices[indices[3 * t + 1]],
                                   vertices[indices[3 * t + 2]], normals[t], active[t]});
  }
  // Moved only now, because the loop above still reads both arrays.
  mesh->vertices = std::move(vertices);
  mesh->indices = std::move(indices);
  return mesh;
}

}  // namespace physics
