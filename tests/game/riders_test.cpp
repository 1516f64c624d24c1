// Riding along the road, steering, the speed rules, the race events and the camera.
#include <gtest/gtest.h>

#include "engine/particles.h"
#include "game/race/leaderboard.h"
#include "physics/rigidbody.h"
#include "rider_fixture.h"

namespace {

using engine::Vec3;
using game::PlayerBase;
using game_testing::RiderWorld;
using game_testing::RoadLevel;

constexpr float kDt = testing_support::kDt;

TEST(RiderMoveTest, OnLevelGroundKeepsItsHeightAndRidesSpeedTimesDt) {
  RiderWorld w(RoadLevel({{0, 0, 0}, {0, 0, 500}}));
  auto& p = w.player();
  w.Start();
  w.rt.Step(30);
  p.speed = 10;
  p.minMaxSpeed = {10, 40};  // cruising: the free rule keeps it within a frame's change
  float y0 = p.transform().position().y;
  for (int i = 0; i < 120; ++i) {
    float z = p.transform().position().z;
    float v = p.speed;
    w.rt.Step();
    EXPECT_NEAR(p.transform().position().z - z, v * kDt, 0.02f);
    EXPECT_NEAR(p.transform().position().y, y0, 0.02f);
  }
  EXPECT_TRUE(p.isGrounded);
  EXPECT_FLOAT_EQ(p.dropTimer, p.inAirStopTime);
}

TEST(RiderMoveTest, OffALevelEdgeHoldsItsHeightThenFalls) {
  RiderWorld w(RoadLevel({{0, 0, 0}, {0, 0, 60}}));
  auto& p = w.player();
  p.transform().SetPosition({0, 0, 60 + 80 - 2});  // near the end of the run-out
  w.Start();
  p.minMaxSpeed = {10, 40};
  p.speed = 10;
  int airborne = -1;
  std::vector<float> heights;
  for (int i = 0; i < 90; ++i) {
    w.rt.Step();
    if (airborne < 0 && !p.isGrounded) airborne = i;
    if (airborne >= 0) heights.push_back(p.transform().position().y);
  }
  ASSERT_GE(airborne, 0);
  // Level for inAirStopTime (0.3 s = 18 frames), then down under gravity.
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(heights[static_cast<std::size_t>(i)], heights[0], 1e-3) << i;
  EXPECT_LT(heights.back(), heights[0] - 2);
}

TEST(RiderMoveTest, ATowedRiderKeepsItsVerticalSpeedInTheAir) {
  RiderWorld w(RoadLevel({{0, 0, 0}, {0, 0, 60}}));
  auto& p = w.player();
  p.transform().SetPosition({0, 5, 200});  // well past the road, in the air
  p.state = PlayerBase::State::Attached;
  p.verticalVelocity = 0;
  p.dropTimer = -1;
  p.move = {0, 0, 0.1f};
  // Move is the rider's own step; call it as the frame update would.
  struct Stepper : game::PlayerController {
    using PlayerBase::Move;
  };
  for (int i = 0; i < 10; ++i) static_cast<Stepper&>(p).Move();
  EXPECT_FLOAT_EQ(p.verticalVelocity, 0);
  p.state = PlayerBase::State::Detached;
  static_cast<Stepper&>(p).Move();
  EXPECT_LT(p.verticalVelocity, 0);
}

TEST(RiderMoveTest, ClimbsASlopeAndLeavesTheCrest) {
  // Flat, a 10 % ramp up to 10 units, then flat again: the rider follows the ramp up and flies
  // off its top edge before coming down.
  std::vector<Vec3> points;
  for (float z = 0; z <= 50; z += 10) points.push_back({0, 0, z});
  for (float z = 60; z <= 150; z += 10) points.push_back({0, (z - 50) / 10, z});
  for (float z = 160; z <= 400; z += 10) points.push_back({0, 10, z});
  RiderWorld w(RoadLevel(points));
  auto& p = w.player();
  w.Start();
  p.minMaxSpeed = {25, 40};
  p.speed = 25;
  float maxY = 0;
  bool airborneNearCrest = false;
  for (int i = 0; i < 60 * 8; ++i) {
    w.rt.Step();
    Vec3 pos = p.transform().position();
    maxY = std::max(maxY, pos.y);
    if (pos.z > 140 && pos.z < 175 && !p.isGrounded) airborneNearCrest = true;
  }
  EXPECT_GT(maxY, 9.5f);
  EXPECT_TRUE(airborneNearCrest);
  EXPECT_NEAR(p.transform().position().y, 10, 0.2f);  // back on the top road
  EXPECT_TRUE(p.alive);
}

TEST(SteeringTest, AFullWidthDragRightTurnsTowardStartPlusAngularSpeed) {
  RiderWorld w(RoadLevel({{0, 0, 0}, {0, 0, 500}}));
  auto& p = w.player();
  p.angularSpeed = 30;
  w.Start();
  auto& in = w.rt.runtime.input();
  in.PointerDown(540, 900);
  w.rt.Step();
  EXPECT_FLOAT_EQ(p.angle, 0);      // the down frame changes nothing
  in.PointerMove(540 + 1080, 900);  // past the edge: clamped to the screen
  w.rt.Step();
  float expectedTarget = 0 + 30 * (1080 - 540) / 1080.f;
  EXPECT_NEAR(p.angle, expectedTarget * 0.125f, 1e-3);
  w.rt.Step(120);
  EXPECT_NEAR(p.angle, expectedTarget, 0.05f);
  EXPECT_NEAR(p.transform().eulerAngles().y, expectedTarget, 0.05f);
  // Dragging back left of the start point turns left of where the finger went down.
  in.PointerUp(540, 900);
  w.rt.Step();
  in.PointerDown(1080, 900);
  w.rt.Step();
  in.PointerMove(0, 900);
  w.rt.Step(200);
  EXPECT_NEAR(p.angle, expectedTarget - 30, 0.1f);
}

TEST(SpeedRulesTest, AFreeRiderSettlesAroundItsMinimumAndRecoversFromACarTouch) {
  RiderWorld w(RoadLevel({{0, 0, 0}, {0, 0, 2000}}));
  auto& p = w.player();
  w.Start();
  p.speed = 30;
  w.rt.Step(60 * 5);
  EXPECT_NEAR(p.speed, p.minMaxSpeed.x, p.decceleration * kDt + 1e-3);
  p.speed = -20;  // what a car touch leaves
  int frames = w.rt.StepUntil([&] { return p.speed >= p.minMaxSpeed.x; }, 60 * 10);
  EXPECT_NEAR(frames * kDt, (p.minMaxSpeed.x + 20) / p.acceleration, 2 * kDt);
}

// Towed by a car the rider gains `acceleration` up to its max, where the boost effect plays and
// the camera widens to its boost view; towed by a bot it gains its own faster rate up to its
// own, higher cap, with neither effect.
TEST(SpeedRulesTest, TowedSpeedRulesForACarAndForABot) {
  for (bool byBot : {false, true}) {
    SCOPED_TRACE(byBot ? "towed by a bot" : "towed by a car");
    RiderWorld w(RoadLevel({{0, 0, 0}, {0, 0, 2000}}));
    auto& p = w.player();
    auto& fx = w.rt.scene().CreateObject("fx").AddComponent<engine::ParticleEffect>();
    p.fxCameraBoost = engine::Ref<engine::ParticleEffect>(&fx);
    w.Start();
    w.rt.Step();
    auto& point = w.rt.scene().CreateObject("point");
    point.transform().SetPosition(p.transform().position() + Vec3(0, 0, 400));
    p.state = PlayerBase::State::Attached;
    p.attachPoint = engine::Ref<engine::GameObject>(&point);
    p.hookableIsAI = byBot;
    float rate = byBot ? p.accelerationWhenAttachedOnAI : p.acceleration;
    float cap = byBot ? p.maxSpeedWhenAttachedOnAI : p.minMaxSpeed.y;
    p.speed = cap - 10 * rate * kDt;
    w.rt.Step();
    EXPECT_NEAR(p.speed, cap - 9 * rate * kDt, 1e-3f);
    EXPECT_FALSE(fx.isPlaying());
    w.rt.Step(20);
    EXPECT_FLOAT_EQ(p.speed, cap);
    EXPECT_EQ(fx.isPlaying(), !byBot);
    EXPECT_FLOAT_EQ(p.cameraControl->targetFov,
                    byBot ? p.cameraControl->minMaxFOV.x : p.cameraControl->boostFov);
  }
}

TEST(SpeedRulesTest, TheSwingLimitDropsSteeringFurtherOut) {
  RiderWorld w(RoadLevel({{0, 0, 0}, {0, 0, 2000}}));
  auto& p = w.player();
  auto& point = w.rt.scene().CreateObject("point");
  point.transform().SetPosition({0, 0, 100});
  p.state = PlayerBase::State::Attached;
  p.attachPoint = engine::Ref<engine::GameObject>(&point);
  // The rider 60 degrees out to the attach point's right: steering right is ignored...
  p.transform().SetPosition(Vec3(0, 0, 100) +
                            Vec3(std::sin(glm::radians(120.f)), 0, std::cos(glm::radians(120.f))) *
                                20.f);
  p.input = 0.4f;
  p.MoveAttached(-1);
  EXPECT_NEAR(p.input, 0.4f * 0.875f, 1e-5);  // eases toward zero
  // ...steering left (back in) is not.
  p.input = 0;
  p.MoveAttached(1);
  EXPECT_NEAR(p.input, 0.125f, 1e-5);
}

// The aim turns with the rider until the first tow; towed, it looks flat at the tow point (plus
// the shift); free again, it takes up only a fifth of each turn of the rider.
TEST(AimTest, LooksAtTheTowPointThenEasesBack) {
  RiderWorld w(RoadLevel({{0, 0, 0}, {0, 0, 2000}}));
  auto& p = w.player();
  engine::Transform& aim = p.splineAim->transform();
  p.transform().SetRotation(engine::Euler(0, 30, 0));
  w.rt.Step();
  EXPECT_NEAR(aim.eulerAngles().y, 30, 1e-3f);  // never towed: the late update leaves it be
  p.splineRotationShift = {0, 5, 0};
  auto& point = w.rt.scene().CreateObject("point");
  Vec3 at = aim.position();
  point.transform().SetPosition(at + Vec3(10, 3, 10));  // 45 degrees right, above
  p.state = PlayerBase::State::Attached;
  p.attachPoint = engine::Ref<engine::GameObject>(&point);
  w.rt.Step();
  EXPECT_NEAR(aim.eulerAngles().y, 45 + 5, 1e-2f);
  EXPECT_NEAR(aim.eulerAngles().x, 0, 1e-3f);  // flat: the height of the point plays no part
  EXPECT_TRUE(p.splineRotated);
  p.state = PlayerBase::State::Detached;
  p.attachPoint.reset();
  // Free again, the rider turns 20 degrees right: the aim takes up a fifth of that turn.
  p.transform().SetRotation(engine::Euler(0, 50, 0));
  w.rt.Step();
  EXPECT_NEAR(aim.eulerAngles().y, 50 + 0.2f * 20, 0.05f);
  w.rt.Step();
  EXPECT_NEAR(aim.eulerAngles().y, 54, 0.05f);
}

TEST(RaceEventsTest, CheckSurpassedLetsGoJustPastThePointNotLevelWithIt) {
  RiderWorld w(RoadLevel({{0, 0, 0}, {0, 0, 2000}}));
  auto& p = w.player();
  auto& point = w.rt.scene().CreateObject("point");
  struct Probe : game::PlayerController {
    using PlayerBase::CheckSurpassed;
  };
  for (float z : {50.f, 50.001f}) {
    point.transform().SetPosition({3, 0, 50});
    p.transform().SetPosition({0, 0, z});
    p.state = PlayerBase::State::Attached;
    p.attachPoint = engine::Ref<engine::GameObject>(&point);
    static_cast<Probe&>(p).CheckSurpassed();
    EXPECT_EQ(p.state, z > 50 ? PlayerBase::State::Detached : PlayerBase::State::Attached) << z;
  }
}

TEST(RaceEventsTest, ADeathZoneKnocksTheRiderOutOnce) {
  RiderWorld w(RoadLevel({{0, 0, 0}, {0, 0, 500}}, [](engine::GameObject& root) {
    game_testing::AddTrigger(root, "Death", 60, {40, 4, 2});
  }));
  auto& p = w.player();
  w.Start();
  p.minMaxSpeed = {20, 40};
  p.speed = 20;
  w.rt.StepUntil([&] { return !p.alive; }, 60 * 10);
  ASSERT_FALSE(p.alive);
  EXPECT_FALSE(p.gameObject().activeSelf());
  EXPECT_EQ(p.character->transform().parent(), nullptr);  // body and board came loose
  EXPECT_EQ(p.board->transform().parent(), nullptr);
  EXPECT_NE(p.character->gameObject().GetComponent<physics::Rigidbody>(), nullptr);
  EXPECT_TRUE(p.board->gameObject().GetComponent<physics::Collider>()->enabled());
  EXPECT_EQ(p.character->TriggerCount("Fall"), 1);
  EXPECT_EQ(w.ui().annotation->text, "YOU LOSE!!!");
  EXPECT_EQ(w.gm().stats.deaths.player, 1);
  p.Die();  // a second knock-out does nothing
  EXPECT_EQ(p.character->TriggerCount("Fall"), 1);
  EXPECT_EQ(w.services().analytics.reports.size(), 2u);
}

TEST(RaceEventsTest, TheFinishStopsTheRiderAndShootsTheBoardOn) {
  RiderWorld w(RoadLevel({{0, 0, 0}, {0, 0, 300}}, [](engine::GameObject& root) {
    game_testing::AddTrigger(root, "Finish", 80, {40, 4, 3});
  }));
  auto& p = w.player();
  w.Start();
  p.minMaxSpeed = {20, 40};
  p.speed = 20;
  w.rt.StepUntil([&] { return !p.gameRunning; }, 60 * 10);
  ASSERT_FALSE(p.gameRunning);
  EXPECT_TRUE(p.character->GetBool("GameFinished"));
  EXPECT_TRUE(p.character->applyRootMotion);
  auto* board = p.board->gameObject().GetComponent<physics::Rigidbody>();
  ASSERT_NE(board, nullptr);
  EXPECT_NEAR(glm::length(board->velocity), 70, 1e-3);
  EXPECT_EQ(game::Leaderboard::Instance().finishedPlayers.size(), 1u);
  EXPECT_EQ(p.place, 1);
  EXPECT_EQ(w.ui().annotation->text, "YOU WIN!!!");
  EXPECT_NEAR(p.position, 80.0 / 300, 0.01);
  EXPECT_FLOAT_EQ(w.ui().progressBar->amount(), 1);
  // The body turns round within half a second; the rider itself stays put.
  Vec3 stop = p.transform().position();
  w.rt.Step(40);
  EXPECT_NEAR(glm::distance(p.transform().position(), stop), 0, 1e-3);
  float bodyYaw = p.character->transform().eulerAngles().y;
  EXPECT_NEAR(std::fabs(std::fmod(bodyYaw - p.transform().eulerAngles().y + 360.f, 360.f) - 180), 0,
              0.5f);
}

// A finish line inside a death zone, both entered in one physics step: whichever the physics
// reports first ends the race, once.
TEST(RaceEventsTest, AFinishInsideADeathZoneEndsTheRaceOnce) {
  for (bool deathFirst : {true, false}) {
    SCOPED_TRACE(deathFirst ? "death first" : "finish first");
    RiderWorld w(RoadLevel({{0, 0, 0}, {0, 0, 300}}, [deathFirst](engine::GameObject& root) {
      for (const char* tag :
           deathFirst ? std::vector{"Death", "Finish"} : std::vector{"Finish", "Death"})
        game_testing::AddTrigger(root, tag, 80, {40, 4, 3});
    }));
    auto& p = w.player();
    w.Start();
    p.minMaxSpeed = {20, 40};
    p.speed = 20;
    w.rt.StepUntil([&] { return w.ui().gameOverPanel->activeSelf(); }, 60 * 10);
    w.rt.Step(30);
    int finished = 0;
    for (const auto& r : w.services().analytics.reports) finished += r.event == "game_finished";
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(p.alive, !deathFirst);
    EXPECT_EQ(w.ui().annotation->text, deathFirst ? "YOU LOSE!!!" : "YOU WIN!!!");
    EXPECT_EQ(w.services().preferences.GetInt("Level").value_or(0), deathFirst ? 0 : 1);
    EXPECT_EQ(game::Leaderboard::Instance().finishedPlayers.size(), deathFirst ? 0u : 1u);
  }
}

TEST(CameraTest, JumpToFovReachesTheTargetWithinTheTween) {
  RiderWorld w(RoadLevel({{0, 0, 0}, {0, 0, 500}}));
  auto* controller = w.rt.scene().FindObjectOfType<game::CameraController>();
  controller->curve = std::make_shared<tween::Curve>(tween::Curve::EaseInOut(0, 0, 1, 1));
  w.rt.Step();
  controller->jumpToFOV(100);
  EXPECT_FLOAT_EQ(controller->targetFov, 100);
  w.rt.Step(12);  // 0.2 s
  EXPECT_NEAR(controller->cam->fieldOfView, 100, 1e-3);
  controller->UpdateFOV(80);
  w.rt.Step();
  float gap = 100 - 80;
  EXPECT_NEAR(controller->cam->fieldOfView, 100 - gap * 2 * controller->smoothness * kDt, 1e-3);
}

TEST(CameraTest, FollowTracksItsTargetAndStopsTurningWhenAsked) {
  RiderWorld w(RoadLevel({{0, 0, 0}, {0, 0, 500}}));
  auto& follow = game::CameraFollow::Instance();
  EXPECT_EQ(follow.gameObject().name(), "CameraFollow");
  EXPECT_FALSE(follow.target);
  auto& target = w.rt.scene().CreateObject("t");
  follow.target = engine::Ref<engine::GameObject>(&target);
  follow.cameraSmoothess = 1;
  target.transform().SetPosition({1, 2, 3});
  target.transform().SetRotation(engine::Euler(0, 90, 0));
  w.rt.Step();
  EXPECT_NEAR(glm::distance(follow.transform().position(), Vec3(1, 2, 3)), 0, 1e-4);
  EXPECT_NEAR(follow.transform().eulerAngles().y, 90, 1e-2);
  follow.updateRotation = false;
  target.transform().SetRotation(engine::Euler(0, 180, 0));
  target.transform().SetPosition({5, 0, 0});
  w.rt.Step();
  EXPECT_NEAR(follow.transform().eulerAngles().y, 90, 1e-2);
  EXPECT_NEAR(follow.transform().position().x, 5, 1e-4);
}

}  // namespace
