// Walks of a mesh's hierarchy deeper than their inline stacks: nothing below is dropped.
#include <gtest/gtest.h>

#include "physics/shape.h"

namespace {

using engine::Vec3;
using physics::TriangleMesh;

// A hierarchy that is a chain: each inner node holds the triangles [0, hi - 1] on its left and
// triangle hi alone on its right, so a walk keeps one waiting entry per level. Triangle k lies
// in the plane x = k, facing the ray along +x.
std::uint32_t AddChain(TriangleMesh& m, int lo, int hi) {
  auto box = [](int a, int b) { return physics::Aabb{Vec3(a, -1, -1), Vec3(b, 1, 1)}; };
  if (lo == hi) {
    auto slot = static_cast<std::uint32_t>(m.leafTriangles.size());
    const float x = static_cast<float>(lo);
    m.leafTriangles.push_back({Vec3(x, -1, -1), Vec3(x, 1, -1), Vec3(x, 0, 1), Vec3(1, 0, 0)});
    m.nodes.push_back({box(lo, lo), slot, 1, true});
    return static_cast<std::uint32_t>(m.nodes.size() - 1);
  }
  auto at = static_cast<std::uint32_t>(m.nodes.size());
  m.nodes.emplace_back();
  std::uint32_t left = AddChain(m, lo, hi - 1);
  std::uint32_t right = AddChain(m, hi, hi);
  m.nodes[at] = {box(lo, hi), left, right, false};
  return at;
}

TEST(MeshWalkTest, AHierarchyDeeperThanTheStackIsWalkedWhole) {
  for (int count : {10, 200}) {
    SCOPED_TRACE(count);
    TriangleMesh mesh;
    AddChain(mesh, 0, count - 1);
    int met = 0;
    physics::ForEachTriangleIn(mesh, {Vec3(-1), Vec3(static_cast<float>(count))},
                               [&](const TriangleMesh::LeafTriangle&) { return ++met, false; });
    EXPECT_EQ(met, count);

    physics::WorldShape shape;
    shape.form = physics::WorldShape::Form::Mesh;
    shape.mesh = &mesh;
    physics::geom::RayHit hit;
    // The nearest triangle is the deepest leaf.
    ASSERT_TRUE(physics::RayShape(Vec3(-1, 0, 0), Vec3(1, 0, 0), 1000, shape, false, &hit));
    EXPECT_FLOAT_EQ(hit.t, 1.f);
  }
}

}  // namespace
