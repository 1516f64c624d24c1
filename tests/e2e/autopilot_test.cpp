// The autopilot on a made-up view: a straight road and one car ahead, fed frame by frame.
#include "platform/headless/autopilot.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/game_object.h"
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
  headless::Observation View(int i, const void* car) {
    headless::Observation o;
    o.racing = true;
    o.position = Vec3(0, 0, 10 + 0.5f * static_cast<float>(i));
    o.cars.push_back({o.position + Vec3(0, 0, 40), Vec3(0, 0, 1), car});
    o.road.Reset(road, &rt.scene(), 1, road->Project(o.position).percent);
    return o;
  }

  // The pointer events of a race of `frames` frames.
  std::vector<float> Race(headless::Autopilot& pilot, const void* car, int frames) {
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
  for (headless::Skill skill :
       {headless::Skill::Novice, headless::Skill::Casual, headless::Skill::Expert}) {
    SCOPED_TRACE(headless::SkillName(skill));
    Road road;
    int cars[2] = {};
    headless::Autopilot a(9, skill), b(9, skill);
    road.Race(a, &cars[0], 80);
    road.Race(b, &cars[1], 80);
    std::vector<float> fromA = road.Race(a, &cars[0], 200);
    std::vector<float> fromB = road.Race(b, &cars[0], 200);
    EXPECT_FALSE(fromA.empty());
    EXPECT_EQ(fromA, fromB);
  }
}

}  // namespace
