// Trigger entries found in the physics step and reported to both objects.
#include <gtest/gtest.h>

#include "physics_scene.h"

namespace physics_test {
namespace {

using testing_support::kDt;

struct Triggers : ::testing::Test {
  PhysicsScene s;
  CharacterController* rider = nullptr;
  Recorder* riderLog = nullptr;

  void SetUp() override {
    s.Mesh(Grid(60, 2.f));
    rider = &s.Controller({0, 0, 0});
    riderLog = &rider->gameObject().AddComponent<Recorder>();
  }
  // A trigger volume with a recorder on its object.
  BoxCollider& Volume(Vec3 center, Vec3 size, const std::string& tag, Recorder** log) {
    BoxCollider& b = s.Box(center, size);
    b.SetTrigger(true);
    b.gameObject().tag = tag;
    *log = &b.gameObject().AddComponent<Recorder>();
    return b;
  }
  // Rides forward `frames` frames at `speed`, stepping the scene after each move.
  void Ride(int frames, float speed) {
    for (int i = 0; i < frames; ++i) {
      rider->Move(Vec3(0, -0.1f * kDt, speed * kDt));
      s.Step();
    }
  }
};

TEST_F(Triggers, EnteredOnceLeftAndEnteredAgain) {
  Recorder* zoneLog;
  BoxCollider& zone = Volume({0, 1, 10}, {6, 2, 4}, "Death", &zoneLog);
  Ride(80, 15);  // through the zone and out (20 units)
  ASSERT_EQ(riderLog->entered.size(), 1u);
  EXPECT_EQ(riderLog->entered[0], &zone);
  ASSERT_EQ(zoneLog->entered.size(), 1u);
  EXPECT_EQ(zoneLog->entered[0], rider);
  Ride(80, -15);  // back through it
  EXPECT_EQ(riderLog->entered.size(), 2u);
  EXPECT_EQ(zoneLog->entered.size(), 2u);
  Ride(40, 0);  // standing still outside
  EXPECT_EQ(riderLog->entered.size(), 2u);
}

// A box that turns into a trigger after a few steps (and back) is met as one while it is one.
TEST_F(Triggers, FollowTheTriggerFlagAsItChanges) {
  Recorder* gateLog;
  BoxCollider& gate = Volume({0, 1, 10}, {6, 2, 1}, "Gate", &gateLog);
  gate.SetTrigger(false);
  s.Step(3);
  gate.SetTrigger(true);
  Ride(60, 15);  // through it
  EXPECT_EQ(riderLog->entered, std::vector<engine::Component*>{&gate});
  gate.SetTrigger(false);
  s.Step();
  gate.SetTrigger(true);
  s.Step();
  gate.SetTrigger(false);
  s.Step();
  Ride(60, -15);  // back through the solid box: blocked, and no entry
  EXPECT_EQ(riderLog->entered.size(), 1u);
  EXPECT_GT(rider->transform().position().z, 10.5f);
}

TEST_F(Triggers, StayingInsideReportsOnlyTheEntry) {
  Recorder* zoneLog;
  Volume({0, 1, 3}, {6, 2, 4}, "Bot", &zoneLog);
  Ride(10, 15);  // ends inside
  Ride(30, 0);
  EXPECT_EQ(riderLog->entered.size(), 1u);
  EXPECT_EQ(zoneLog->entered.size(), 1u);
}

TEST_F(Triggers, AThinLineCrossedWithinOneFrameIsReported) {
  Recorder* lineLog;
  Volume({0, 1, 10.6f}, {20, 2, 0.05f}, "Finish", &lineLog);
  Ride(20, 75);  // 1.25 units a frame; no frame ends inside the line
  EXPECT_EQ(riderLog->entered.size(), 1u);
  EXPECT_EQ(lineLog->entered.size(), 1u);
}

// The frame's moves end far past the line, and the rider carries a trigger of its own (which
// is always near it and never counts): the line is met all the same.
TEST_F(Triggers, ALineCrossedEarlyInAFrameIsReportedFarFromWhereTheFrameEnds) {
  rider->gameObject().AddComponent<SphereCollider>().SetTrigger(true);
  Recorder* lineLog;
  Volume({0, 1, 4}, {20, 2, 0.05f}, "Finish", &lineLog);
  rider->Move({0, 0, 8});
  rider->Move({0, 0, 8});
  s.Step();
  EXPECT_EQ(lineLog->entered.size(), 1u);
  EXPECT_EQ(riderLog->entered.size(), 1u);
}

// A trigger riding on a moving object (a car's hook point) is met where it is at the step, not
// where its shape was last computed: nothing but the step looks at it, and it moves by more
// than its size each frame, toward the rider, past it and away.
TEST_F(Triggers, ATriggerOnAMovingObjectIsMetWhereItIsNow) {
  for (float speed : {30.f, 60.f, 120.f}) {  // up to 2 units a frame: some step overlaps
    SCOPED_TRACE(speed);
    riderLog->entered.clear();
    GameObject& car = s.Object("car", {0, 0, 40});
    GameObject& point = s.Object("point", {0, 1, 40}, engine::Identity(), &car.transform());
    auto& box = point.AddComponent<BoxCollider>();
    box.SetTrigger(true);
    box.SetSize({3, 2, 1.5f});
    s.Step();
    for (int i = 0; i * speed * kDt < 80; ++i) {
      car.transform().SetPosition(car.transform().position() - Vec3(0, 0, speed * kDt));
      car.transform().SetRotation(engine::AngleAxis(0.01f * i, {0, 1, 0}));
      rider->Move({0, -0.001f, 0});
      s.Step();
    }
    EXPECT_EQ(riderLog->entered, std::vector<engine::Component*>{&box});
    car.SetActive(false);
  }
}

TEST_F(Triggers, OwnCollidersNeverTriggerTheirObject) {
  auto& own = rider->gameObject().AddComponent<SphereCollider>();
  own.SetTrigger(true);
  own.SetRadius(2);
  GameObject& child = s.Object("hookable", {0, 1, 0}, engine::Identity(), &rider->transform());
  child.AddComponent<BoxCollider>().SetTrigger(true);
  Ride(20, 1);
  EXPECT_TRUE(riderLog->entered.empty());
}

TEST_F(Triggers, HiddenObjectsAndDisabledCollidersReportNothing) {
  Recorder* zoneLog;
  BoxCollider& zone = Volume({0, 1, 0}, {6, 2, 6}, "Death", &zoneLog);
  zone.SetEnabled(false);
  Ride(5, 0);
  EXPECT_TRUE(riderLog->entered.empty());
  zone.SetEnabled(true);  // switched on with the rider inside: that is an entry
  Ride(1, 0);
  EXPECT_EQ(riderLog->entered.size(), 1u);
  rider->gameObject().SetActive(false);
  zone.SetEnabled(false);
  s.Step(3);
  zone.SetEnabled(true);
  s.Step(3);
  EXPECT_EQ(riderLog->entered.size(), 1u);
  EXPECT_EQ(zoneLog->entered.size(), 1u);
  rider->gameObject().SetActive(true);  // shown again inside: entered again
  s.Step();
  EXPECT_EQ(riderLog->entered.size(), 2u);
}

TEST_F(Triggers, EntriesOfOneStepAreReportedInRegistrationOrder) {
  Recorder *aLog, *bLog;
  BoxCollider& a = Volume({0, 1, 2}, {6, 2, 1}, "A", &aLog);
  BoxCollider& b = Volume({0, 1, 3}, {6, 2, 1}, "B", &bLog);
  CharacterController& other = s.Controller({-10, 0, 0}, "bot");
  auto& otherLog = other.gameObject().AddComponent<Recorder>();
  rider->Move(Vec3(0, 0, 3));
  other.transform().SetPosition({0, 0.08f, 2.5f});
  s.Step();
  EXPECT_EQ(riderLog->entered, (std::vector<engine::Component*>{&a, &b}));
  EXPECT_EQ(otherLog.entered, (std::vector<engine::Component*>{&a, &b}));
  EXPECT_EQ(aLog->entered, (std::vector<engine::Component*>{rider, &other}));
  EXPECT_EQ(bLog->entered, (std::vector<engine::Component*>{rider, &other}));
}

// A knock-out on entering a death zone: hide the rider, free its board as a body, switch its
// collider on, spawn a marker with a collider, destroy a sign. Later entries of the same
// step must not reach the hidden rider, and nothing may dangle.
TEST_F(Triggers, CallbacksMayHideEnableSpawnAndDestroy) {
  GameObject& board = s.Object("board", {0, 0.2f, 0}, engine::Identity(), &rider->transform());
  auto& boardBox = board.AddComponent<BoxCollider>();
  boardBox.SetSize({0.6f, 0.2f, 1.6f});
  boardBox.SetEnabled(false);
  Recorder *deathLog, *finishLog;
  Volume({0, 1, 2}, {6, 2, 1}, "Death", &deathLog);
  Volume({0, 1, 3}, {6, 2, 1}, "Finish", &finishLog);
  BoxCollider& sign = s.Box({3, 1, 2}, Vec3(1));
  int spawned = 0;
  riderLog->onEnter = [&](engine::Component& other) {
    auto& trigger = static_cast<Collider&>(other);
    if (trigger.tag() != "Death") return;
    board.transform().SetParent(nullptr, true);
    boardBox.SetEnabled(true);
    auto& body = board.AddComponent<physics::Rigidbody>();
    body.velocity = {0, 5, 10};
    rider->gameObject().SetActive(false);
    GameObject& marker = s.scene().CreateObject("marker");
    marker.transform().SetPosition({0, 1, 2});
    marker.AddComponent<SphereCollider>().SetTrigger(true);
    ++spawned;
    s.scene().Destroy(sign.gameObject());
  };
  rider->Move(Vec3(0, 0, 3));  // into both zones in one move
  s.Step();
  EXPECT_EQ(spawned, 1);
  EXPECT_EQ(riderLog->entered.size(), 1u);  // the death zone; hidden before the finish
  EXPECT_TRUE(deathLog->entered.empty());   // told nothing once the rider was hidden
  EXPECT_TRUE(finishLog->entered.empty());
  s.Step(30);  // the board flies, the sign is gone
  EXPECT_GT(board.transform().position().z, 3.f);
}

TEST_F(Triggers, BodiesEnterTriggersAndStaticCollidersDoNot) {
  Recorder* zoneLog;
  BoxCollider& zone = Volume({20, 2, 0}, {4, 2, 4}, "Zone", &zoneLog);
  BoxCollider& crate = s.Box({20, 10, 0}, {1, 1, 1});
  auto& crateLog = crate.gameObject().AddComponent<Recorder>();
  crate.gameObject().AddComponent<physics::Rigidbody>();
  BoxCollider& wall = s.Box({26, 2, 0}, {1, 1, 1});
  s.Step(120);
  wall.transform().SetPosition({20, 2, 0});  // moved into the zone: no body, no entry
  s.Step(2);
  ASSERT_EQ(crateLog.entered.size(), 1u);
  EXPECT_EQ(crateLog.entered[0], &zone);
  EXPECT_EQ(zoneLog->entered, std::vector<engine::Component*>{&crate});
}

}  // namespace
}  // namespace physics_test
