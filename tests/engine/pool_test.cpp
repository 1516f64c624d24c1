#include "engine/pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/animator.h"

namespace {

// Blocks of every size class, freed and taken again in an interleaved order, never overlap:
// each keeps the bytes written into it.
TEST(Pool, BlocksOfMixedSizesKeepTheirContents) {
  struct Block {
    unsigned char* p;
    std::size_t size;
    unsigned char fill;
  };
  std::vector<Block> live;
  std::uint32_t rng = 1;
  auto next = [&] { return rng = rng * 1664525u + 1013904223u; };
  for (int round = 0; round < 4000; ++round) {
    if (!live.empty() && next() % 3 == 0) {
      std::size_t i = next() % live.size();
      for (std::size_t k = 0; k < live[i].size; ++k) ASSERT_EQ(live[i].p[k], live[i].fill);
      engine::PoolFree(live[i].p, live[i].size);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      std::size_t size = 1 + next() % 5000;  // past the largest class too
      auto fill = static_cast<unsigned char>(next());
      auto* p = static_cast<unsigned char*>(engine::PoolAllocate(size));
      std::memset(p, fill, size);
      live.push_back({p, size, fill});
    }
  }
  for (const Block& b : live) {
    for (std::size_t k = 0; k < b.size; ++k) ASSERT_EQ(b.p[k], b.fill);
    engine::PoolFree(b.p, b.size);
  }
}

TEST(Animator, CountsTriggersByNameAndKeepsTheLast) {
  engine::Animator a;
  EXPECT_EQ(a.lastTrigger(), nullptr);
  EXPECT_FALSE(a.GetBool("Slow"));
  // More names than the room made up front.
  for (int i = 0; i < 12; ++i) a.SetTrigger("T" + std::to_string(i));
  a.SetTrigger("Kick");
  a.SetTrigger("T3");
  a.SetBool("Slow", true);
  EXPECT_EQ(a.TriggerCount("T3"), 2);
  EXPECT_EQ(a.TriggerCount("Kick"), 1);
  EXPECT_EQ(a.TriggerCount("Fall"), 0);
  ASSERT_NE(a.lastTrigger(), nullptr);
  EXPECT_EQ(*a.lastTrigger(), "T3");
  EXPECT_TRUE(a.GetBool("Slow"));
  EXPECT_FALSE(a.GetBool("Kick"));  // a trigger is no flag
}

}  // namespace
