#include "spline/follower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/observers.h"
#include "spline/road_spline.h"
#include "support/test_runtime.h"

namespace {

using engine::Vec3;
using spline::RoadSpline;
using spline::Sample;
using spline::SplineFollower;
using testing_support::TestRuntime;

// A curving road of about 157 units (a half circle of radius 50) and one follower on it.
struct FollowerScene : ::testing::Test {
  TestRuntime rt;
  RoadSpline* road = nullptr;
  SplineFollower* follower = nullptr;

  void SetUp() override {
    std::vector<Vec3> pts;
    for (int i = 0; i <= 18; ++i) {
      float a = 3.14159265f * static_cast<float>(i) / 18.f;
      pts.emplace_back(50.f * std::cos(a), 0.1f * static_cast<float>(i), 50.f * std::sin(a));
    }
    road = &rt.scene().CreateObject("road").AddComponent<RoadSpline>();
    road->SetPoints(pts);
    follower = &rt.scene().CreateObject("car").AddComponent<SplineFollower>();
    follower->SetSpline(road);
  }

  void ExpectAt(double percent) {
    Sample s = road->Evaluate(percent);
    engine::Transform& t = follower->transform();
    EXPECT_LT(glm::length(t.position() - s.position), 1e-4f);
    EXPECT_LT(glm::length(t.forward() - s.forward()), 1e-4f);
    EXPECT_LT(glm::length(t.up() - s.up()), 1e-4f);
  }
};

TEST_F(FollowerScene, StartPercentPlacesAtOnce) {
  follower->SetStartPercent(0.3);
  EXPECT_EQ(follower->percent(), 0.3);
  EXPECT_EQ(follower->startPercent(), 0.3);
  ExpectAt(0.3);
  follower->SetStartPercent(1.7);
  EXPECT_EQ(follower->percent(), 1.0);
  ExpectAt(1.0);
}

TEST_F(FollowerScene, TravelsItsSpeedInArcLengthEachSecond) {
  follower->SetStartPercent(0.2);
  follower->SetFollowSpeed(7);
  rt.Step(60);
  EXPECT_NEAR(road->Length(0.2, follower->percent()), 7.0, 1e-4);
  ExpectAt(follower->percent());

  follower->SetFollowSpeed(-7);
  rt.Step(60);
  EXPECT_NEAR(follower->percent(), 0.2, 1e-6);
}

TEST_F(FollowerScene, StopsAtTheEndItRunsInto) {
  follower->SetStartPercent(0.98);
  follower->SetFollowSpeed(7);
  rt.Step(60);
  EXPECT_EQ(follower->percent(), 1.0);
  ExpectAt(1.0);
  rt.Step(10);
  EXPECT_EQ(follower->percent(), 1.0);

  follower->SetStartPercent(0.02);
  follower->SetFollowSpeed(-7);
  rt.Step(60);
  EXPECT_EQ(follower->percent(), 0.0);
  ExpectAt(0.0);
}

TEST_F(FollowerScene, WithFollowOffItLeavesTheObjectAlone) {
  follower->SetStartPercent(0.5);
  follower->SetFollowSpeed(7);
  follower->SetFollow(false);
  const Vec3 moved(1, 2, 3);
  follower->transform().SetPosition(moved);
  rt.Step(30);
  EXPECT_EQ(follower->percent(), 0.5);
  EXPECT_EQ(follower->transform().position(), moved);
}

TEST_F(FollowerScene, WithoutARoadNothingMoves) {
  SplineFollower& lost = rt.scene().CreateObject("lost").AddComponent<SplineFollower>();
  lost.SetFollowSpeed(7);
  lost.SetStartPercent(0.5);
  const Vec3 at(4, 5, 6);
  lost.transform().SetPosition(at);
  rt.Step(10);
  EXPECT_EQ(lost.transform().position(), at);
  EXPECT_EQ(lost.percent(), 0.5);

  // A destroyed road reads as empty: the follower stays where it was.
  follower->SetStartPercent(0.5);
  follower->SetFollowSpeed(7);
  rt.scene().Destroy(road->gameObject());
  rt.Step(1);
  Vec3 before = follower->transform().position();
  double percent = follower->percent();
  rt.Step(10);
  EXPECT_EQ(follower->spline(), nullptr);
  EXPECT_EQ(follower->transform().position(), before);
  EXPECT_EQ(follower->percent(), percent);
}

// A follower with a wake distance beside a twin without one, and a watcher that comes and goes.
struct DormantFollower : FollowerScene {
  SplineFollower* twin = nullptr;
  engine::GameObject* watcher = nullptr;

  void SetUp() override {
    FollowerScene::SetUp();
    twin = &rt.scene().CreateObject("twin").AddComponent<SplineFollower>();
    twin->SetSpline(road);
    for (SplineFollower* f : {follower, twin}) {
      f->SetStartPercent(0.1);
      f->SetFollowSpeed(7);
    }
    follower->SetWakeDistance(20);
    watcher = &rt.scene().CreateObject("watcher");
    auto& eyes = watcher->AddComponent<RoadSpline>();  // any component can watch
    engine::Observers::Of(rt.scene()).AddWatcher(eyes);
    watcher->transform().SetPosition({0, 0, -500});
  }

  void ExpectLikeTwin() {
    EXPECT_FALSE(follower->dormant());
    EXPECT_EQ(follower->percent(), twin->percent());
    EXPECT_EQ(follower->transform().position(), twin->transform().position());
    EXPECT_EQ(follower->transform().rotation(), twin->transform().rotation());
  }
};

TEST_F(DormantFollower, IsLeftBehindFarFromWatchersAndPlacedExactlyWhenOneComesNear) {
  const Vec3 start = follower->transform().position();
  rt.Step(30);
  EXPECT_TRUE(follower->dormant());
  EXPECT_TRUE(follower->resting());  // out of the frame walk
  EXPECT_EQ(follower->transform().position(), start);
  EXPECT_EQ(follower->percent(), twin->percent());

  // The watcher walks toward the road; the follower is placed before it gets within reach.
  const Vec3 goal = twin->transform().position();
  for (int i = 0; i < 200 && follower->dormant(); ++i) {
    Vec3 at = watcher->transform().position();
    watcher->transform().SetPosition(at + (goal - at) * 0.05f);
    rt.Step(1);
    if (follower->dormant()) {
      EXPECT_GT(glm::distance(watcher->transform().position(), twin->transform().position()), 20.f);
    }
  }
  ExpectLikeTwin();
  for (int i = 0; i < 20; ++i) {  // riding along, it keeps it placed
    watcher->transform().SetPosition(twin->transform().position() + Vec3(0, 0, 3));
    rt.Step(1);
    ExpectLikeTwin();
  }

  // Gone far again, then stopped for good: put where its percent says.
  watcher->transform().SetPosition({0, 0, -500});
  rt.Step(10);
  EXPECT_TRUE(follower->dormant());
  follower->SetFollow(false);
  twin->SetFollow(false);
  rt.Step(1);
  ExpectLikeTwin();
}

// Stopped for good in the middle of a frame, by a component the frame reaches before the
// followers or after them, an asleep follower (out of the frame walk, moved on at the frame's
// start) ends where its awake twin does.
template <int kOrder>
struct Stopper : engine::Component {
  static constexpr int kExecutionOrder = kOrder;
  std::vector<SplineFollower*> stop;
  void Update() override {
    for (SplineFollower* f : stop) f->SetFollow(false);
    stop.clear();
  }
};

TEST_F(DormantFollower, StoppedMidFrameEndsWhereItsTwinDoes) {
  auto& before = rt.scene().CreateObject("before").AddComponent<Stopper<-1>>();
  auto& after = rt.scene().CreateObject("after").AddComponent<Stopper<1>>();
  for (auto* stopper : {&before.stop, &after.stop}) {
    SCOPED_TRACE(stopper == &before.stop ? "before the followers" : "after them");
    follower->SetFollow(true);
    twin->SetFollow(true);
    rt.Step(30);
    ASSERT_TRUE(follower->resting());
    *stopper = {follower, twin};
    rt.Step(2);
    ExpectLikeTwin();
  }
}

TEST_F(DormantFollower, StaysPlacedInACamerasViewAndNotBehindIt) {
  engine::GameObject& eye = rt.scene().CreateObject("camera");
  eye.AddComponent<engine::Camera>().farClip = 1000;
  eye.transform().SetPosition({0, 10, -300});
  eye.transform().SetForward({0, 0, 1});  // looking at the road
  rt.Step(30);
  ExpectLikeTwin();
  eye.transform().SetForward({0, 0, -1});  // turned away
  rt.Step(30);
  EXPECT_TRUE(follower->dormant());
  eye.transform().SetForward({0, 0, 1});
  rt.Step(1);
  ExpectLikeTwin();
}

// Frame by frame, the follower is dormant exactly when a look at the watchers and the cameras
// says so: nothing within the wake distance plus the distance travelled since it was placed,
// and the placed point, grown by that distance and the body's size, in no view. Whatever comes
// near it (a fast watcher, a teleport, a new watcher, a camera cut, a longer far clip, a camera
// turned on) wakes it on that very frame, however long it has slept.
enum class Arrival {
  kFastWatcher,
  kTeleport,
  kNewWatcher,
  kCameraCut,
  kFarClipGrows,
  kCameraOn,
  kBackFromNaN,  // a watcher's position blows up, then comes back beside it
};

struct DormantWakes : DormantFollower, ::testing::WithParamInterface<Arrival> {};

TEST_P(DormantWakes, OnTheFrameALookWould) {
  const Arrival arrival = GetParam();
  engine::Observers& obs = engine::Observers::Of(rt.scene());
  watcher->transform().SetPosition({0, 0, -3000});
  engine::Camera* camera = nullptr;
  if (arrival == Arrival::kCameraCut || arrival == Arrival::kFarClipGrows ||
      arrival == Arrival::kCameraOn) {
    engine::GameObject& eye = rt.scene().CreateObject("camera");
    camera = &eye.AddComponent<engine::Camera>();
    camera->farClip = 1000;
    const float away = arrival == Arrival::kCameraCut  ? -6000.f
                       : arrival == Arrival::kCameraOn ? -300.f
                                                       : -1500.f;
    eye.transform().SetPosition({0, 10, away});
    eye.transform().SetForward({0, 0, 1});  // looking down at the road
    if (arrival == Arrival::kCameraOn) camera->SetEnabled(false);
  }
  Vec3 placed = follower->transform().position();
  double placedPercent = follower->percent();
  bool slept = false;
  int wokeAt = -1;
  for (int frame = 0; frame < 240 && wokeAt < 0; ++frame) {
    const bool now = frame == 150;
    switch (arrival) {
      case Arrival::kFastWatcher:  // 6,000 units a second, straight at it
        if (frame >= 120) {
          Vec3 at = watcher->transform().position();
          Vec3 to = twin->transform().position() - at;
          if (glm::length(to) > 100)
            watcher->transform().SetPosition(at + glm::normalize(to) * 100.f);
        }
        break;
      case Arrival::kTeleport:
        if (now) watcher->transform().SetPosition(placed + Vec3(0, 0, 30));
        break;
      case Arrival::kNewWatcher:
        if (now) {
          engine::GameObject& near = rt.scene().CreateObject("near");
          near.transform().SetPosition(placed + Vec3(0, 0, 25));
          obs.AddWatcher(near.AddComponent<RoadSpline>());
        }
        break;
      case Arrival::kCameraCut:
        if (now) camera->transform().SetPosition({0, 10, -700});
        break;
      case Arrival::kFarClipGrows:
        if (now) camera->farClip = 1600;
        break;
      case Arrival::kCameraOn:
        if (now) camera->SetEnabled(true);
        break;
      case Arrival::kBackFromNaN:
        if (frame == 140) watcher->transform().SetPosition(Vec3(std::nanf("")));
        if (now) watcher->transform().SetPosition(placed + Vec3(0, 0, 30));
        break;
    }
    rt.Step(1);
    const double travelled = std::fabs(follower->percent() - placedPercent) * road->length();
    const bool near = obs.NearestWatcher(placed) <= follower->wakeDistance() + travelled;
    const bool seen = obs.InAnyView(placed, static_cast<float>(travelled) + 15.f);
    ASSERT_EQ(follower->dormant(), !near && !seen) << "frame " << frame;
    if (follower->dormant()) {
      slept = slept || frame >= 100;
    } else {
      if (slept) wokeAt = frame;
      placed = follower->transform().position();
      placedPercent = follower->percent();
    }
  }
  EXPECT_TRUE(slept);
  EXPECT_GE(wokeAt, 120);
  if (arrival != Arrival::kFastWatcher) {
    EXPECT_EQ(wokeAt, 150);
  }
  ExpectLikeTwin();
}

std::string ArrivalName(const ::testing::TestParamInfo<Arrival>& info) {
  static const char* const names[] = {"FastWatcher",  "Teleport", "NewWatcher", "CameraCut",
                                      "FarClipGrows", "CameraOn", "BackFromNaN"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Arrivals, DormantWakes,
                         ::testing::Values(Arrival::kFastWatcher, Arrival::kTeleport,
                                           Arrival::kNewWatcher, Arrival::kCameraCut,
                                           Arrival::kFarClipGrows, Arrival::kCameraOn,
                                           Arrival::kBackFromNaN),
                         ArrivalName);

}  // namespace
