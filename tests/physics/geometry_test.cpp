// Overlap tests of the geometry kernel checked against each other.
#include <gtest/gtest.h>

#include <random>

#include "physics/geometry.h"

namespace {

using namespace physics;
using engine::Vec3;

TEST(GeometryTest, BoxTriangleAgreesWithTheOrientedBoxTestOnAxisAlignedBoxes) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> coord(-4.f, 4.f), size(0.05f, 2.f);
  int hits = 0;
  for (int i = 0; i < 5000; ++i) {
    Vec3 c(coord(rng), coord(rng) * 0.25f, coord(rng)), h(size(rng), size(rng), size(rng));
    Vec3 v[3];
    for (Vec3& p : v) p = Vec3(coord(rng), coord(rng) * 0.25f, coord(rng)) * 1.5f;
    const float slack = i % 2 ? 0.f : 0.01f;
    geom::Obb obb{c, geom::Mat3(1.f), h + Vec3(slack)};
    bool expected = geom::ObbTriangle(obb, v[0], v[1], v[2]);
    hits += expected;
    ASSERT_EQ(geom::BoxTriangle({c - h, c + h}, v[0], v[1], v[2], slack), expected) << "case " << i;
    // The quick form may keep a miss, never drop a hit.
    if (expected) {
      ASSERT_TRUE(geom::BoxTriangle({c - h, c + h}, v[0], v[1], v[2], slack, false)) << i;
    }
  }
  EXPECT_GT(hits, 500);
  EXPECT_LT(hits, 4500);
}

TEST(GeometryTest, BoxTriangleDropsADiagonalStripTriangleWhoseBoundsCoverTheBox) {
  // One half of a road quad running at 45 degrees: its bounds span the whole square, the
  // triangle only the side below the diagonal.
  const Vec3 a(0, 0, 0), b(100, 0, 100), c(102, 0, 98);
  struct Case {
    Vec3 center;
    bool meets;
  } cases[] = {
      {{51, 0.5f, 49}, true},     // on the strip
      {{20, 0.5f, 80}, false},    // inside the bounds, far off the strip
      {{51, 3.f, 49}, false},     // above the strip
      {{50, 0.5f, 51.2f}, true},  // box corner just reaches the near edge
  };
  for (const Case& k : cases) {
    geom::Box3 box{k.center - Vec3(1), k.center + Vec3(1)};
    EXPECT_EQ(geom::BoxTriangle(box, a, b, c), k.meets) << k.center.x << " " << k.center.z;
  }
}

}  // namespace
