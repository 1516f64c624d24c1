// The trigger grid must find exactly the boxes a full scan finds, each once, as boxes come, move
// (across cells, to huge sizes and back) and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "physics/broad_phase.h"

namespace physics {
namespace {

using geom::Box3;

Box3 RandomBox(std::mt19937& rng) {
  std::uniform_real_distribution<float> pos(-300.f, 300.f), size(0.1f, 20.f), roll(0.f, 1.f);
  const Vec3 c(pos(rng), pos(rng) * 0.1f, pos(rng));
  Vec3 h(size(rng), size(rng), size(rng));
  const float r = roll(rng);
  if (r < 0.05f)
    h.x = 2000.f;  // stretched by fast motion: too many cells to bucket
  else if (r < 0.25f)
    h.x = h.z = 50.f + 70.f * roll(rng);  // many cells, some sharing a bucket
  return {c - h, c + h};
}

TEST(BoxGrid, FindsWhatAFullScanFindsAsBoxesComeMoveAndGo) {
  std::mt19937 rng(7);
  BoxGrid grid;
  std::vector<Box3> boxes(200);
  std::vector<bool> live(boxes.size(), false);
  std::vector<std::int32_t> handles(boxes.size(), BoxGrid::kNull);
  std::vector<std::uint32_t> found, expected;
  for (int round = 0; round < 2000; ++round) {
    const auto id = static_cast<std::uint32_t>(rng() % boxes.size());
    const int op = static_cast<int>(rng() % 3);
    if (!live[id]) {
      boxes[id] = RandomBox(rng);
      handles[id] = grid.Create(boxes[id], id);
      live[id] = true;
    } else if (op == 0) {
      grid.Destroy(handles[id]);
      live[id] = false;
    } else {
      boxes[id] = RandomBox(rng);
      grid.Move(handles[id], boxes[id]);
    }
    Box3 q = RandomBox(rng);
    if (round % 50 == 0) q = {Vec3(-1e30f), Vec3(1e30f)};  // a query over every cell
    if (round % 50 == 25) q.max.x = std::numeric_limits<float>::infinity();
    found.clear();
    expected.clear();
    grid.Query(q, [&](std::uint32_t i) { found.push_back(i); });
    for (std::uint32_t i = 0; i < boxes.size(); ++i)
      if (live[i] && geom::Overlaps(boxes[i], q)) expected.push_back(i);
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found, expected) << "round " << round;  // sorted: a box reported twice shows
  }
}

}  // namespace
}  // namespace physics
