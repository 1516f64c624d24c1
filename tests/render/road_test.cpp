// The road's picture and surface match what the game lays out: lanes, edge strips and gaps.
#include <gtest/gtest.h>

#include "engine/game_object.h"
#include "game/data/level_loader.h"
#include "game/traffic/vehicle_manager.h"
#include "physics/collider.h"
#include "render/pictures.h"
#include "render/road.h"
#include "spline/spline.h"
#include "support/test_runtime.h"

namespace {

struct Layout {
  int lanes;
  float width;
};

class RoadPictureTest : public ::testing::TestWithParam<Layout> {};

TEST_P(RoadPictureTest, LinesLieBetweenTheTrafficLanesAndEdgeStripsAtTheEdges) {
  const Layout l = GetParam();
  const float edge = 0.4f;
  testing_support::TestRuntime t;
  auto& vm = t.scene().CreateObject("Level").AddComponent<game::VehicleManager>();
  vm.laneCount = l.lanes;
  vm.roadWidth = l.width;
  vm.roadEdgeWidth = edge;
  vm.minMaxSpawnCarDistance = {0, 0};  // lanes only, no traffic
  vm.Init();

  render::Image img = render::RoadPicture(l.lanes, l.width, edge);
  // Turns a sideways offset from the road's middle into a picture column: on a road 20 wide, 0
  // lands in the middle and -10 in column 0. An offset of 10 would give img.width, one too many,
  // hence the clamp.
  auto column = [&](float offset) {
    return std::clamp(int((offset / l.width + 0.5f) * img.width), 0, img.width - 1);
  };
  // In this picture low alpha marks paint, and alpha of one half or more marks asphalt.
  auto isPaint = [&](float offset, int row) { return img.At(column(offset), row).a < 0.5f; };
  // Row 2 crosses a dash, and the row near the other end the space between dashes. The edge strips
  // are probed in gapRow because they have to be unbroken there.
  const int dashRow = 2, gapRow = img.height - 2;
  for (int i = 0; i < l.lanes; ++i) {
    // Where the cars drive is asphalt, over the whole picture length.
    float c = vm.LaneCentre(i);
    EXPECT_FALSE(isPaint(c, dashRow)) << "lane " << i;
    EXPECT_FALSE(isPaint(c, gapRow)) << "lane " << i;
    if (i + 1 < l.lanes) {
      float between = c + vm.laneWidth / 2;
      EXPECT_TRUE(isPaint(between, dashRow)) << "line after lane " << i;
      EXPECT_FALSE(isPaint(between, gapRow)) << "the line is dashed";
    }
  }
  // With a width of 16 and an edge of 0.4, the probes sit at 7.8, the middle of the strip, and at
  // 7.5, a tenth inside it.
  for (float side : {-1.f, 1.f}) {
    EXPECT_TRUE(isPaint(side * (l.width / 2 - edge / 2), gapRow)) << "edge strip";
    EXPECT_FALSE(isPaint(side * (l.width / 2 - edge - 0.1f), gapRow)) << "just inside the edge";
  }
}

INSTANTIATE_TEST_SUITE_P(LaneCounts, RoadPictureTest,
                         ::testing::Values(Layout{1, 16}, Layout{2, 16}, Layout{3, 20},
                                           Layout{4, 24}, Layout{5, 28}));

TEST(RoadSurface, FollowsTheRideableStripWithItsGapsOpen) {
  spline::Spline road({{0, 0, 0}, {0, 0, 200}, {40, 0, 400}});
  game::RoadShape shape;
  shape.width = 20;
  shape.gaps = {{0.4f, 0.45f}};
  auto mesh = game::BuildRoadMesh(road, shape);
  render::RoadDraw draw;
  // The draw holds bare pointers, so mesh and road must live until BuildRoadSurface has returned.
  draw.mesh = mesh.get();
  draw.spline = &road;
  draw.roadWidth = 20;
  render::MeshData surface = render::BuildRoadSurface(draw);
  ASSERT_FALSE(surface.indices.empty());
  int inGap = 0, onRoad = 0;
  // Each triangle is judged by its centre, averaged from its three corners. The window tested is
  // 0.405 to 0.445, slightly narrower than the gap of 0.4 to 0.45, so centres right at its rims do
  // not count as inside.
  for (std::size_t i = 0; i + 2 < surface.indices.size(); i += 3) {
    engine::Vec3 c(0);
    float u = 0;
    for (int k = 0; k < 3; ++k) {
      c += surface.vertices[surface.indices[i + k]].position / 3.f;
      u += surface.vertices[surface.indices[i + k]].uv.x / 3.f;
    }
    double p = road.Project(c).percent;
    (p > 0.405 && p < 0.445 ? inGap : onRoad)++;
    EXPECT_GE(u, 0.f);
    EXPECT_LE(u, 1.f);
  }
  EXPECT_EQ(inGap, 0);
  EXPECT_GT(onRoad, 100);
  // The picture runs along the road: v grows with the distance travelled.
  EXPECT_NEAR(surface.vertices.back().uv.y * render::kRoadPictureLength,
              road.length() + shape.runUp + shape.runOut, 2.0);
}

}  // namespace
