// The road's picture and surface match what the game lays out: lanes, edge strips and gaps;
// the stretches drawn are those the camera sees before the fog.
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

// A bending road 20 wide with one gap, drawn as the game draws it.
struct GapRoad {
  spline::Spline road{{{0, 0, 0}, {0, 0, 200}, {40, 0, 400}}};
  game::RoadShape shape = [] {
    game::RoadShape s;
    s.width = 20;
    s.gaps = {{0.4f, 0.45f}};
    return s;
  }();
  std::shared_ptr<const physics::TriangleMesh> mesh = game::BuildRoadMesh(road, shape);
  render::RoadDraw draw = [this] {
    render::RoadDraw d;
    d.mesh = mesh.get();
    d.spline = &road;
    d.roadWidth = 20;
    return d;
  }();
};

TEST(RoadSurface, FollowsTheRideableStripWithItsGapsOpen) {
  GapRoad g;
  const spline::Spline& road = g.road;
  const game::RoadShape& shape = g.shape;
  const render::RoadDraw& draw = g.draw;
  render::MeshData surface = render::BuildRoad(draw).surface;
  ASSERT_FALSE(surface.indices.empty());
  int inGap = 0, onRoad = 0;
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

// A gap is marked on both edges by warning stripes and a face that drops away, and by a tall
// gantry at its near edge, and only there; the kerbs along the road stay low enough to read as
// something a rider runs over, and nothing stands up on the road where a rider rides.
TEST(RoadScenery, MarksGapEdgesAndKeepsKerbsLow) {
  GapRoad g;
  const spline::Spline& road = g.road;
  render::MeshData scenery = render::BuildRoad(g.draw).scenery;
  auto isWarning = [](engine::Vec4 c) { return c.r > 0.9f && c.g > 0.6f && c.b < 0.2f; };
  int before = 0, after = 0, elsewhere = 0, deepFaces = 0, gantry = 0;
  for (const auto& v : scenery.vertices) {
    spline::Sample s = road.Project(v.position);
    double p = s.percent;
    float up = v.position.y - s.position.y;
    float across = std::fabs(glm::dot(v.position - s.position, s.right()));
    if (p > 0.05 && p < 0.95) {
      // Above the kerbs: only beside the road, or high enough to ride under.
      if (up > 0.3f) {
        EXPECT_TRUE(across > 10.5f || up > 5) << "scenery stands up on the road at " << p;
        EXPECT_NEAR(p, 0.4, 0.01) << "something tall away from the gap";
      }
      if (up > 8) ++gantry;
      if (up < -5) ++deepFaces;
    }
    if (!isWarning(v.color)) continue;
    if (p > 0.36 && p <= 0.405)
      ++before;
    else if (p >= 0.445 && p < 0.47)
      ++after;
    else
      ++elsewhere;
  }
  EXPECT_GT(before, 20);
  EXPECT_GT(after, 20);
  EXPECT_EQ(elsewhere, 0);
  EXPECT_GT(deepFaces, 0) << "no drop below the gap's edges";
  EXPECT_GT(gantry, 0) << "no gantry before the gap";
}

// A long straight road seen from a few places: every triangle clearly in view and nearer than
// the fog is drawn, none clearly behind the camera or beyond the fog is.
struct Viewpoint {
  const char* what;
  engine::Vec3 position, forward;
  float fogEnd;
};

class RoadCullingTest : public ::testing::TestWithParam<Viewpoint> {};

TEST_P(RoadCullingTest, DrawsWhatTheCameraSeesBeforeTheFog) {
  const Viewpoint& v = GetParam();
  spline::Spline road({{0, 0, 0}, {0, 0, 1500}, {0, 0, 3000}});
  game::RoadShape shape;
  shape.width = 20;
  auto mesh = game::BuildRoadMesh(road, shape);
  render::RoadDraw draw;
  draw.mesh = mesh.get();
  draw.spline = &road;
  draw.roadWidth = 20;
  render::RoadMeshes built = render::BuildRoad(draw);
  ASSERT_GT(built.chunks.size(), 10u);

  render::CameraView cam;
  cam.position = v.position;
  cam.forward = glm::normalize(v.forward);
  cam.right = glm::normalize(glm::cross(engine::Vec3(0, 1, 0), cam.forward));
  cam.up = glm::cross(cam.forward, cam.right);
  cam.fieldOfView = 60;
  cam.farClip = 1000;
  std::vector<render::IndexRun> surface, scenery;
  render::VisibleRoad(built.chunks, cam, 540, 960, v.fogEnd, surface, scenery);

  std::vector<bool> drawn(built.surface.indices.size() / 3, false);
  for (const render::IndexRun& run : surface)
    for (std::uint32_t i = run.first; i < run.first + run.count; i += 3) drawn[i / 3] = true;
  const float slack = 150;  // more than a chunk's length
  int inView = 0;
  for (std::size_t t = 0; t < drawn.size(); ++t) {
    engine::Vec3 c(0);
    for (int k = 0; k < 3; ++k)
      c += built.surface.vertices[built.surface.indices[3 * t + k]].position / 3.f;
    float depth = glm::dot(c - cam.position, cam.forward);
    float distance = glm::length(c - cam.position);
    bool seen = depth > 5 && distance < v.fogEnd - slack && render::InView(cam, 540, 960, c, -5);
    bool hidden = depth < -slack || distance > v.fogEnd + slack;
    if (seen) {
      ++inView;
      EXPECT_TRUE(drawn[t]) << v.what << ": a triangle in view at z " << c.z << " is left out";
    }
    if (hidden) {
      EXPECT_FALSE(drawn[t]) << v.what << ": a triangle out of sight at z " << c.z;
    }
  }
  EXPECT_GT(inView, 20) << v.what;
  // The scenery goes with its stretch of road: a stretch drawn or not draws its rails too.
  EXPECT_EQ(surface.empty(), scenery.empty()) << v.what;
}

INSTANTIATE_TEST_SUITE_P(
    Viewpoints, RoadCullingTest,
    ::testing::Values(Viewpoint{"at the start looking ahead", {0, 6, -10}, {0, -0.1f, 1}, 400},
                      Viewpoint{"midway looking back", {0, 6, 1500}, {0, -0.1f, -1}, 400},
                      Viewpoint{"midway looking across", {-60, 6, 1500}, {1, -0.1f, 0.3f}, 650},
                      Viewpoint{"high above in a thin fog", {0, 200, 800}, {0, -0.5f, 1}, 900}));

}  // namespace
