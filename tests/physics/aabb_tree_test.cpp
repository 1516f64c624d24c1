// The broad-phase tree must report exactly the leaves a full scan finds, for boxes and rays and
// layer masks, while leaves come, drift a little (growing their branch's boxes in place), jump
// far and go: the insertion, the early stops of the refit, the rotations and swaps and the
// all-layers walk must never lose a leaf nor find one too many.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "physics/broad_phase.h"

namespace physics {
namespace {

using geom::Box3;

Box3 BoxAt(Vec3 c, Vec3 h) {
  return {c - h, c + h};
}

TEST(AabbTree, FindsWhatAFullScanFindsAsLeavesComeMoveAndGo) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> along(0.f, 4000.f), across(-10.f, 10.f), size(0.5f, 4.f),
      unit(0.f, 1.f);
  // Cars along a long road: most moves are a small step, some a jump to anywhere.
  auto randomBox = [&] {
    return BoxAt(Vec3(across(rng), across(rng) * 0.2f, along(rng)),
                 Vec3(size(rng), size(rng), size(rng)));
  };
  // Now and then a leaf with no layer bit, which even a query for every layer must not find.
  auto randomMask = [&] { return rng() % 16 == 0 ? 0u : 1u << (rng() % 4); };
  AabbTree tree;
  constexpr std::uint32_t kCount = 300;
  std::vector<Box3> boxes(kCount);
  std::vector<std::uint32_t> masks(kCount, 0);
  std::vector<std::int32_t> leaves(kCount, AabbTree::kNull);
  std::vector<std::uint32_t> found, expected;
  for (int round = 0; round < 6000; ++round) {
    const auto id = static_cast<std::uint32_t>(rng() % kCount);
    const float r = unit(rng);
    if (leaves[id] == AabbTree::kNull) {
      boxes[id] = randomBox();
      masks[id] = randomMask();
      leaves[id] = tree.Create(boxes[id], id, masks[id]);
    } else if (r < 0.08f) {
      tree.Destroy(leaves[id]);
      leaves[id] = AabbTree::kNull;
    } else if (r < 0.12f) {
      masks[id] = randomMask();
      tree.SetMask(leaves[id], masks[id]);
    } else {
      const Vec3 step = r < 0.2f ? Vec3(0, 0, along(rng) - boxes[id].min.z)
                                 : Vec3(across(rng), 0, across(rng) * 3.f) * 0.05f;
      boxes[id] = {boxes[id].min + step, boxes[id].max + step};
      tree.Move(leaves[id], boxes[id]);
    }
    if (leaves[id] != AabbTree::kNull) {  // a leaf keeps the box it was given, exactly
      ASSERT_EQ(tree.FatBox(leaves[id]).min, boxes[id].min);
      ASSERT_EQ(tree.FatBox(leaves[id]).max, boxes[id].max);
    }

    // A box query (sometimes touching a leaf's face exactly) with a random layer mask.
    Box3 q = BoxAt(Vec3(across(rng), 0, along(rng)), Vec3(20.f, 5.f, 40.f * unit(rng)));
    if (round % 7 == 0 && leaves[id] != AabbTree::kNull) q = {boxes[id].max, boxes[id].max + 1.f};
    const std::uint32_t mask = round % 3 == 0 ? ~0u : static_cast<std::uint32_t>(rng() % 16);
    found.clear();
    expected.clear();
    tree.Query(q, mask, [&](std::uint32_t i) { found.push_back(i); });
    for (std::uint32_t i = 0; i < kCount; ++i)
      if (leaves[i] != AabbTree::kNull && (masks[i] & mask) && geom::Overlaps(boxes[i], q))
        expected.push_back(i);
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found, expected) << "box query, round " << round;

    // A ray along the road that never shortens: it must meet every leaf its slab test meets.
    // Some run along an axis (the world passes a huge 1/dir for a zero component) or start on a
    // leaf's corner, where the slab test's ties and infinities decide.
    Vec3 origin(across(rng), 0.f, along(rng));
    Vec3 dir = glm::normalize(Vec3(unit(rng) - 0.5f, unit(rng) - 0.5f, 1.f));
    if (round % 4 == 1) {
      const Vec3 axes[] = {{1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
      dir = axes[rng() % 5];
      if (leaves[id] != AabbTree::kNull) origin = boxes[id].min;
    }
    Vec3 inv;
    for (int a = 0; a < 3; ++a) inv[a] = dir[a] == 0 ? 1e30f : 1.f / dir[a];
    const float reach = 500.f;
    found.clear();
    expected.clear();
    tree.Ray(origin, inv, reach, mask, [&](std::uint32_t i, float maxT) {
      found.push_back(i);
      return maxT;
    });
    for (std::uint32_t i = 0; i < kCount; ++i)
      if (leaves[i] != AabbTree::kNull && (masks[i] & mask) &&
          geom::RayBoxEntry(origin, inv, reach, boxes[i]) >= 0)
        expected.push_back(i);
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found, expected) << "ray, round " << round;

    // Taking each leaf's box entry as its hit, the walk, cutting its reach as it goes, must
    // still come to the nearest.
    float nearest = reach, want = reach;
    tree.Ray(origin, inv, reach, mask, [&](std::uint32_t i, float maxT) {
      const float e = geom::RayBoxEntry(origin, inv, maxT, boxes[i]);
      if (e >= 0 && e < nearest) nearest = e;
      return nearest;
    });
    for (std::uint32_t i = 0; i < kCount; ++i) {
      const float e = geom::RayBoxEntry(origin, inv, reach, boxes[i]);
      if (leaves[i] != AabbTree::kNull && (masks[i] & mask) && e >= 0) want = std::min(want, e);
    }
    ASSERT_EQ(nearest, want) << "nearest on a ray, round " << round;
  }
  // Still balanced after all that: an AVL tree of n leaves is below 1.45 log2(n) + 2 high.
  int n = 0;
  tree.Query({Vec3(-1e30f), Vec3(1e30f)}, [&](std::uint32_t) { ++n; });
  ASSERT_GT(n, 100);
  EXPECT_LE(tree.height(), 1.45 * std::log2(n) + 2);
}

}  // namespace
}  // namespace physics
