/*
 * Draws many numbers from seeded generators to check which range ends can come up and that equal
 * seeds give equal sequences.
 */
#include "engine/random.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(RandomTest, RangesIncludeOrExcludeTheirEnds) {
  engine::Random r(7);
  std::set<int> ints;
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 20000; ++i) {
    int v = r.Range(0, 3);
    ints.insert(v);
    // Floats near 2 lie about 2.4e-7 apart, so this range holds only some 420 values and 20000
    // draws can be expected to hit both ends.
    float f = r.Range(2.f, 2.0001f);
    ASSERT_GE(f, 2.f);
    ASSERT_LE(f, 2.0001f);
    float u = r.Value();
    ASSERT_GE(u, 0.f);
    ASSERT_LE(u, 1.f);
    sawLow |= f == 2.f;
    sawHigh |= f == 2.0001f;
  }
  EXPECT_EQ(ints, (std::set<int>{0, 1, 2}));
  EXPECT_TRUE(sawLow);
  EXPECT_TRUE(sawHigh);
  // Equal ends give back that value, even for ints, whose upper end is otherwise excluded.
  EXPECT_EQ(r.Range(5, 5), 5);
  EXPECT_EQ(r.Range(1.f, 1.f), 1.f);
}

TEST(RandomTest, SameSeedSameNumbers) {
  engine::Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    std::uint32_t x = a.NextU32();
    EXPECT_EQ(x, b.NextU32());
    differs |= x != c.NextU32();
  }
  EXPECT_TRUE(differs);
}

}  // namespace
