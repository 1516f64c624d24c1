// A pose chain maps points exactly as its transform does, bit for bit.
#include "engine/pose_chain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/game_object.h"
#include "engine/transform.h"
#include "support/test_runtime.h"

namespace {

using engine::Vec3;

bool SameBits(Vec3 a, Vec3 b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A chain of `depth` objects, each turned, scaled (one axis flattened to 0 halfway down) and
// moved off its parent, so that every step of the arithmetic rounds.
engine::Transform& Chain(engine::Scene& scene, int depth) {
  engine::Transform* t = nullptr;
  for (int i = 0; i < depth; ++i) {
    t = &scene.CreateObject("Level", t).transform();
    const float f = static_cast<float>(i + 1);
    t->SetLocalPosition(Vec3(0.37f * f, -1.3f + f, 2.9f / f));
    t->SetLocalRotation(engine::Euler(11.f * f, -37.f + 23.f * f, 5.5f * f));
    t->SetLocalScale(i == depth / 2 ? Vec3(1.7f, 0.f, 0.9f) : Vec3(0.8f + 0.1f * f, 1.3f, 1.1f));
  }
  return *t;
}

TEST(PoseChainTest, MapsPointsAsTheTransformDoes) {
  for (int depth : {1, 3, 8, 11}) {  // 11: deeper than the chain keeps, asks the transform
    testing_support::TestRuntime rt;
    engine::Transform& t = Chain(rt.scene(), depth);
    const engine::PoseChain chain(t);
    for (int i = 0; i < 40; ++i) {
      const float f = static_cast<float>(i);
      const Vec3 p(3.1f * f - 40.f, 0.77f * f, 1000.f / (f + 0.5f));
      EXPECT_TRUE(SameBits(chain.TransformPoint(p), t.TransformPoint(p))) << depth << " " << i;
      EXPECT_TRUE(SameBits(chain.InverseTransformPoint(p), t.InverseTransformPoint(p)))
          << depth << " " << i;
    }
  }
}

}  // namespace
