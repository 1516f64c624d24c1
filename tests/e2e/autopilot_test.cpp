// The autopilot on a made-up view: a straight road and one car ahead, fed frame by frame.
#include "autopilot/autopilot.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/game_object.h"
#include "physics/collider.h"
#include "spline/road_spline.h"
#include "support/test_runtime.h"

namespace {

using engine::Vec3;
using testing_support::TestRuntime;

struct Road {
  TestRuntime rt;
  spline::RoadSpline* road = nullptr;
  Road() {
    road = &rt.scene().CreateObject("road").AddComponent<spline::RoadSpline>();
    road->SetPoints({Vec3(0, 0, 0), Vec3(0, 0, 500), Vec3(0, 0, 1000)});
  }

  // Frame `i` of a race: the rider rides up the middle, a car 40 units ahead.
  autopilot::Observation View(int i, const void* car) {
    autopilot::Observation o;
    o.racing = true;
    o.position = Vec3(0, 0, 10 + 0.5f * static_cast<float>(i));
    o.cars.push_back({o.position + Vec3(0, 0, 40), Vec3(0, 0, 1), car});
    o.road.Reset(road, &rt.scene(), 1, road->Project(o.position).percent);
    return o;
  }

  // The pointer events of a race of `frames` frames.
  std::vector<float> Race(autopilot::Autopilot& pilot, const void* car, int frames) {
    engine::Input in;
    std::vector<float> seen;
    in.onEvent = [&](const engine::PointerEvent& e) {
      seen.push_back(static_cast<float>(e.action));
      seen.push_back(e.x);
    };
    pilot.NewRace();
    for (int i = 0; i < frames; ++i) {
      pilot.Act(View(i, car), in);
      in.BeginFrame();
    }
    return seen;
  }
};

// Targets are known by where they live in memory: a car of a new race that takes the place of
// one from the race before must be met afresh, so a race never depends on where the last one's
// objects were.
TEST(AutopilotTest, ANewRaceMeetsItsTargetsAfresh) {
  for (autopilot::Skill skill :
       {autopilot::Skill::Novice, autopilot::Skill::Casual, autopilot::Skill::Expert}) {
    SCOPED_TRACE(autopilot::SkillName(skill));
    Road road;
    int cars[2] = {};
    autopilot::Autopilot a(9, skill), b(9, skill);
    road.Race(a, &cars[0], 80);
    road.Race(b, &cars[1], 80);
    std::vector<float> fromA = road.Race(a, &cars[0], 200);
    std::vector<float> fromB = road.Race(b, &cars[0], 200);
    EXPECT_FALSE(fromA.empty());
    EXPECT_EQ(fromA, fromB);
  }
}

// The road ahead is read point by point as decisions ask: it must be the road sampled every 5
// units from the rider's place, end at the finish, and find the gaps where the surface stops.
TEST(AutopilotTest, TheRoadAheadIsSampledEveryFiveUnitsToTheFinishAndSeesGaps) {
  Road road;  // 1000 units along +z
  engine::GameObject& ground = road.rt.scene().CreateObject("ground");
  ground.layer = 3;
  ground.transform().SetPosition(Vec3(0, -0.5f, 295));
  ground.AddComponent<physics::BoxCollider>().SetSize({20, 1, 610});  // surface up to z 600
  struct Case {
    double from;
    std::size_t size;
  } cases[] = {{0.0, 51}, {0.5, 51}, {0.8, 41}, {0.99, 3}, {1.0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    autopilot::RoadAhead ahead;
    ahead.Reset(road.road, &road.rt.scene(), 1u << 3, c.from);
    ASSERT_EQ(ahead.size(), c.size);
    // Read out of order, as decisions do.
    for (std::size_t i : {c.size - 1, std::size_t{0}, c.size / 2}) {
      float z = std::min(1000.f, static_cast<float>(c.from * 1000 + 5.0 * i));
      EXPECT_NEAR(ahead[i].centre.z, z, 1e-3f) << i;
      EXPECT_NEAR(ahead[i].forward.z, 1, 1e-5f);
      EXPECT_NEAR(ahead[i].right.x, 1, 1e-5f);
      EXPECT_EQ(ahead.solid(i), z < 599) << i;
    }
  }
  autopilot::RoadAhead none;
  none.Reset(nullptr, nullptr, 0, 0);
  EXPECT_TRUE(none.empty());
}

}  // namespace
