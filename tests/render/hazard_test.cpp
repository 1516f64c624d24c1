// Death zones are drawn where their boxes lie over the road, and nowhere else: a pit on the
// surface and a gate where the road enters them.
#include "render/hazard.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>

#include "engine/game_object.h"
#include "game/data/level_loader.h"
#include "physics/collider.h"
#include "render/road.h"
#include "spline/spline.h"
#include "support/test_runtime.h"

namespace {

using engine::Vec3;

render::DeathZoneBox Box(Vec3 centre, Vec3 size) {
  render::DeathZoneBox z;
  z.centre = centre;
  z.half = size * 0.5f;
  return z;
}

struct ZoneCase {
  const char* what;
  render::DeathZoneBox zone;
  float area;  // of the box's footprint on the road's surface; negative: up to the gap
};

class DeathZoneFootprint : public ::testing::TestWithParam<ZoneCase> {};

// A straight road 20 wide along z from 0 to 300 at height 0, with a gap from about 150 to 165.
TEST_P(DeathZoneFootprint, CoversTheRoadInsideTheBoxOnly) {
  const ZoneCase& c = GetParam();
  spline::Spline road({{0, 0, 0}, {0, 0, 150}, {0, 0, 300}});
  game::RoadShape shape;
  shape.width = 20;
  shape.runUp = shape.runOut = 0;
  shape.gaps = {{0.5f, 0.55f}};
  auto mesh = game::BuildRoadMesh(road, shape);
  // Where the surface ends and starts again: at the cross sections either side of the gap.
  float gapFrom = 1e9f, gapTo = -1e9f;
  for (std::size_t i = 0; i < mesh->vertices.size(); i += 2) {
    float z = mesh->vertices[i].z;
    if (z < 140 || z > 175) continue;
    bool joinedBefore = false, joinedAfter = false;
    for (std::size_t t = 0; t < mesh->indices.size(); t += 3) {
      std::uint32_t lo = std::min({mesh->indices[t], mesh->indices[t + 1], mesh->indices[t + 2]});
      joinedBefore = joinedBefore || lo + 2 == i;
      joinedAfter = joinedAfter || lo == i;
    }
    if (joinedBefore && !joinedAfter) gapFrom = z;
    if (!joinedBefore && joinedAfter) gapTo = z;
  }
  ASSERT_LT(gapFrom, gapTo);
  render::RoadDraw draw;
  draw.mesh = mesh.get();
  draw.roadWidth = 20;
  // The zone's triangles: those the scenery has with the zone and not without it.
  auto triangles = [&](const render::MeshData& m) {
    std::multiset<std::array<long, 9>> out;
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
      std::array<long, 9> key;
      for (int k = 0; k < 9; ++k)
        key[k] = std::lround(m.vertices[m.indices[t + k / 3]].position[k % 3] * 1000);
      out.insert(key);
    }
    return out;
  };
  auto plain = triangles(render::BuildRoad(draw).scenery);
  draw.deathZones = std::make_shared<std::vector<render::DeathZoneBox>>(1, c.zone);
  auto marked = triangles(render::BuildRoad(draw).scenery);
  ASSERT_GE(marked.size(), plain.size());
  for (const auto& t : plain) marked.erase(marked.find(t));

  // The pit lies a hair above the surface; the gate over its entry stands inside the zone too.
  float area = 0;
  int standing = 0;
  for (const auto& t : marked) {
    const Vec3 a = Vec3(t[0], t[1], t[2]) / 1000.f, b = Vec3(t[3], t[4], t[5]) / 1000.f,
               d = Vec3(t[6], t[7], t[8]) / 1000.f;
    bool flat = std::max({a.y, b.y, d.y}) < 0.1f && std::min({a.y, b.y, d.y}) > 0.02f;
    if (flat)
      area += glm::length(glm::cross(b - a, d - a)) * 0.5f;
    else
      ++standing;
    for (Vec3 p : {a, b, d}) {
      Vec3 local = p - c.zone.centre;
      EXPECT_LE(std::fabs(local.x), c.zone.half.x + 1e-3f) << c.what;
      EXPECT_LE(std::fabs(local.z), c.zone.half.z + 1e-3f) << c.what;
      EXPECT_FALSE(p.z > gapFrom + 0.1f && p.z < gapTo - 0.1f) << c.what << ": drawn over the gap";
    }
  }
  float expected = c.area < 0 ? 20 * (gapFrom - 135) : c.area;
  EXPECT_NEAR(area, expected, 0.02f * expected + 0.1f) << c.what;
  EXPECT_EQ(standing > 0, expected > 0) << c.what << ": a gate where the road enters the zone";
}

INSTANTIATE_TEST_SUITE_P(
    Zones, DeathZoneFootprint,
    ::testing::Values(ZoneCase{"the left half", Box({-5, 0, 60}, {10, 4, 24}), 10 * 24},
                      ZoneCase{"wider than the road", Box({0, 0, 100}, {40, 4, 20}), 20 * 20},
                      ZoneCase{"over the road's edge", Box({12, 0, 80}, {8, 4, 10}), 2 * 10},
                      ZoneCase{"across the gap's edge", Box({0, 0, 145}, {20, 4, 20}), -1},
                      ZoneCase{"beside the road", Box({40, 0, 80}, {20, 4, 20}), 0},
                      ZoneCase{"under the road", Box({0, -23, 150}, {400, 30, 700}), 0}));

// The zones are the level root's trigger boxes tagged "Death", with their pose and scale.
TEST(DeathZones, AreTheLevelsDeathTriggers) {
  testing_support::TestRuntime t;
  engine::Scene& scene = t.scene();
  engine::GameObject& root = scene.CreateObject("Level");
  auto add = [&](const char* tag, bool trigger, Vec3 size) -> engine::GameObject& {
    engine::GameObject& g = scene.CreateObject(tag, &root.transform());
    g.tag = tag;
    auto& box = g.AddComponent<physics::BoxCollider>();
    box.SetTrigger(trigger);
    box.SetSize(size);
    return g;
  };
  engine::GameObject& zone = add("Death", true, {10, 4, 20});
  zone.transform().SetPositionAndRotation({3, 1, 50}, engine::AngleAxis(90, {0, 1, 0}));
  zone.transform().SetLocalScale({2, 1, 1});
  add("Death", false, {5, 5, 5});    // a solid box, not a zone
  add("Finish", true, {40, 12, 4});  // the finish line
  add("Death", true, {0, 4, 20});    // flat: nothing to ride into

  std::vector<render::DeathZoneBox> zones;
  render::FindDeathZones(root, zones);
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_NEAR(glm::length(zones[0].centre - Vec3(3, 1, 50)), 0, 1e-4f);
  EXPECT_NEAR(zones[0].half.x, 10, 1e-4f);  // scaled
  EXPECT_NEAR(zones[0].half.z, 10, 1e-4f);
  EXPECT_NEAR(std::fabs(zones[0].axes[0].z), 1, 1e-4f);  // turned a quarter
}

}  // namespace
