// The car models made in code: each stays in the unit box (the model is scaled by the renderer's
// size, the template's box), and the models drawn from afar are cars too, with windows and
// wheels, as big as the near ones, at a fraction of their cost.
#include "render/models.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using render::Model;

struct Bounds {
  engine::Vec3 lo{1e30f}, hi{-1e30f};
  bool glass = false, tyres = false;  // dark unpainted parts: windows and wheels
};

Bounds Measure(const render::MeshData& m) {
  Bounds b;
  for (const render::Vertex& v : m.vertices) {
    b.lo = glm::min(b.lo, v.position);
    b.hi = glm::max(b.hi, v.position);
    if (v.color.a == 0 && v.color.b > v.color.r + 0.05f && v.color.b < 0.3f) b.glass = true;
    if (v.color.a == 0 && std::max({v.color.r, v.color.g, v.color.b}) < 0.1f) b.tyres = true;
  }
  return b;
}

TEST(Models, CarsNearAndFarFillTheirBoxWithWindowsAndWheelsAndFarOnesAreCheap) {
  struct Pair {
    const char *near, *far;
  };
  for (const Pair& p :
       {Pair{"sedan", "sedan_far"}, Pair{"van", "van_far"}, Pair{"truck", "truck_far"}}) {
    SCOPED_TRACE(p.far);
    render::MeshData nearMesh = render::BuildModel(render::ModelForMesh(p.near));
    render::MeshData farMesh = render::BuildModel(render::ModelForMesh(p.far));
    ASSERT_NE(render::ModelForMesh(p.far), Model::Box);
    Bounds n = Measure(nearMesh), f = Measure(farMesh);
    for (const Bounds& b : {n, f}) {
      for (int a = 0; a < 3; ++a) {
        EXPECT_GE(b.lo[a], -0.52f) << a;
        EXPECT_LE(b.hi[a], 0.52f) << a;
      }
      EXPECT_TRUE(b.glass);
      EXPECT_TRUE(b.tyres);
    }
    // The far model stands where the near one stood: the swap does not jump.
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(f.lo[a], n.lo[a], 0.05f) << a;
      EXPECT_NEAR(f.hi[a], n.hi[a], 0.05f) << a;
    }
    EXPECT_LE(farMesh.indices.size() * 5, nearMesh.indices.size());
  }
}

}  // namespace
