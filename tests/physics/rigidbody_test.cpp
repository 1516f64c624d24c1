#include "physics/rigidbody.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "physics_scene.h"

namespace physics_test {
namespace {

using physics::ForceMode;
using physics::Rigidbody;

// The lowest point of a body's box in world space.
float LowestCorner(const BoxCollider& box) {
  const engine::Transform& t = box.transform();
  float low = 1e9f;
  for (int i = 0; i < 8; ++i) {
    Vec3 c((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    low = std::min(low, t.TransformPoint(box.center() + c * box.size()).y);
  }
  return low;
}

TEST(Rigidbody, FallsWithGravityInFixedSteps) {
  PhysicsScene s;
  BoxCollider& box = s.Box({0, 100, 0}, Vec3(1));
  Rigidbody& body = box.gameObject().AddComponent<Rigidbody>();
  s.Step(60);  // one second: 120 steps of 1/120 s
  float h = s.world().fixedStep;
  int n = 120;
  EXPECT_NEAR(body.velocity.y, -9.81f, 1e-3f);
  // Semi-implicit Euler: each step adds g h to the velocity, then moves by it.
  EXPECT_NEAR(box.transform().position().y, 100 - 9.81f * h * h * n * (n + 1) / 2, 2e-3f);
  EXPECT_NEAR(glm::length(box.transform().position() - Vec3(0, box.transform().position().y, 0)),
              0.f, 1e-6f);
}

struct ForceCase {
  ForceMode mode;
  float expected;  // velocity x after one frame, for 10 units along x on a body of mass 2
};

class ForceModes : public ::testing::TestWithParam<ForceCase> {};

TEST_P(ForceModes, ChangeVelocityAsDocumented) {
  PhysicsScene s;
  SphereCollider& ball = s.Sphere({0, 50, 0}, 0.5f);
  Rigidbody& body = ball.gameObject().AddComponent<Rigidbody>();
  body.mass = 2;
  body.useGravity = false;
  body.AddForce({10, 0, 0}, GetParam().mode);
  s.Step();  // two fixed steps; a force added once acts for forceTime, in the first one
  EXPECT_NEAR(body.velocity.x, GetParam().expected, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Modes, ForceModes,
                         ::testing::Values(ForceCase{ForceMode::Force, 10.f / 2 * 0.02f},
                                           ForceCase{ForceMode::Acceleration, 10.f * 0.02f},
                                           ForceCase{ForceMode::Impulse, 10.f / 2},
                                           ForceCase{ForceMode::VelocityChange, 10.f}));

TEST(Rigidbody, TorqueUsesTheInertiaOfTheShape) {
  PhysicsScene s;
  SphereCollider& ball = s.Sphere({0, 50, 0}, 0.5f);
  Rigidbody& body = ball.gameObject().AddComponent<Rigidbody>();
  body.useGravity = false;
  body.angularDrag = 0;
  body.mass = 4;
  float inertia = 0.4f * 4 * 0.25f;  // solid ball
  body.AddTorque({0, 3, 0});
  s.Step();
  EXPECT_NEAR(body.angularVelocity.y, 3 / inertia * 0.02f, 1e-5f);
  body.AddTorque({0, 0, 2}, ForceMode::Impulse);
  EXPECT_NEAR(body.angularVelocity.z, 2 / inertia, 1e-5f);
  body.AddTorque({1, 0, 0}, ForceMode::VelocityChange);
  EXPECT_NEAR(body.angularVelocity.x, 1, 1e-5f);
  // It turns: after a second about y at the rate it has, its forward has swung round.
  Vec3 before = ball.transform().forward();
  s.Step();
  EXPECT_GT(glm::length(ball.transform().forward() - before), 1e-3f);
}

TEST(Rigidbody, DroppedBoxBouncesThenRestsFlat) {
  PhysicsScene s;
  s.Mesh(Grid(20, 2.f));
  BoxCollider& box = s.Box({0, 3, 0}, {1, 0.5f, 1});
  Rigidbody& body = box.gameObject().AddComponent<Rigidbody>();
  body.restitution = 0.5f;
  bool falling = false, bounced = false;
  for (int frame = 0; frame < 600 && !body.isSleeping(); ++frame) {
    s.Step();
    if (body.velocity.y < -5.f) falling = true;
    if (falling && body.velocity.y > 1.f) bounced = true;
    ASSERT_GT(LowestCorner(box), -0.01f) << frame;
  }
  EXPECT_TRUE(bounced);
  EXPECT_TRUE(body.isSleeping());
  EXPECT_NEAR(box.transform().position().y, 0.25f, 0.02f);
  EXPECT_GT(box.transform().up().y, 0.999f);
  // Asleep, it stays put.
  Vec3 p = box.transform().position();
  s.Step(60);
  EXPECT_EQ(box.transform().position(), p);
}

struct ThrowCase {
  std::string name;
  bool capsule;
  Vec3 velocity;
  Vec3 spin;
};

class ThrownAtTheRoad : public ::testing::TestWithParam<ThrowCase> {};

// A board or a body thrown at 70 units per second at a road of long triangles: it tumbles,
// bounces, stays above the road the whole time and comes to rest on it.
TEST_P(ThrownAtTheRoad, NeverPassesThroughItAndComesToRest) {
  const ThrowCase& c = GetParam();
  PhysicsScene s;
  // Wide enough that a tumbling body that wanders sideways is still over it when it rests.
  s.Mesh(Strip(800, 2.f, 200.f, [](float z) { return 0.02f * z + std::sin(z * 0.05f); }));
  auto roadY = [](float z) { return 0.02f * z + std::sin(z * 0.05f); };
  GameObject& g = s.Object("thrown", {0, roadY(20) + 2, 20}, engine::Euler(10, 20, 30));
  if (c.capsule) {
    auto& cap = g.AddComponent<CapsuleCollider>();
    cap.SetRadius(0.3f);
    cap.SetHeight(1.8f);
  } else {
    g.AddComponent<BoxCollider>().SetSize({0.6f, 0.2f, 1.6f});
  }
  Rigidbody& body = g.AddComponent<Rigidbody>();
  body.velocity = c.velocity;
  body.angularVelocity = c.spin;
  float lowest = 1e9f;
  int frame = 0;
  for (; frame < 60 * 40 && !body.isSleeping(); ++frame) {
    s.Step();
    Vec3 p = g.transform().position();
    ASSERT_LT(std::fabs(p.x), 100.f) << frame;  // still over the road
    lowest = std::min(lowest, p.y - roadY(p.z));
    ASSERT_GT(p.y - roadY(p.z), 0.05f) << "frame " << frame << " z " << p.z;
  }
  EXPECT_TRUE(body.isSleeping()) << "after " << frame << " frames";
  Vec3 p = g.transform().position();
  EXPECT_LT(p.y - roadY(p.z), 0.45f);
  EXPECT_GT(p.z, 40.f);
}

INSTANTIATE_TEST_SUITE_P(
    Throws, ThrownAtTheRoad,
    ::testing::Values(ThrowCase{"BoardSteep", false, {0, -35, 60.6f}, {3, 1, 0}},
                      ThrowCase{"BoardFlat", false, {0, -5, 69.8f}, {0, 0, 8}},
                      ThrowCase{"BodySteep", true, {0, -35, 60.6f}, {2, 0, 5}},
                      ThrowCase{"BodyFlat", true, {0, -5, 69.8f}, {0, 0, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(Rigidbody, RestsOnStaticBoxesButNotOnBodiesOrControllers) {
  PhysicsScene s;
  s.Mesh(Grid(20, 2.f));
  s.Box({0, 1.5f, 0}, {2, 3, 6});  // a car
  BoxCollider& board = s.Box({0, 5, 0}, {0.6f, 0.2f, 1.6f});
  board.gameObject().AddComponent<Rigidbody>();
  BoxCollider& other = s.Box({5, 3, 0}, Vec3(1));
  other.gameObject().AddComponent<Rigidbody>().useGravity = false;
  BoxCollider& dropped = s.Box({5, 6, 0}, Vec3(0.5f));
  dropped.gameObject().AddComponent<Rigidbody>();
  s.Controller({-5, 0, 0});
  BoxCollider& onRider = s.Box({-5, 4, 0}, Vec3(0.5f));
  onRider.gameObject().AddComponent<Rigidbody>();
  s.Step(240);
  EXPECT_NEAR(board.transform().position().y, 3.1f, 0.02f);     // on the roof
  EXPECT_NEAR(dropped.transform().position().y, 0.25f, 0.02f);  // through the other body
  EXPECT_NEAR(onRider.transform().position().y, 0.25f, 0.02f);  // through the rider
}

TEST(Rigidbody, AddedAtRunTimeToAnUnparentedPart) {
  PhysicsScene s;
  s.Mesh(Strip(200, 2.f, 20.f));
  GameObject& rider = s.Object("rider", {0, 0.1f, 5});
  GameObject& board = s.Object("board", {0, 0.2f, 5}, engine::Identity(), &rider.transform());
  auto& box = board.AddComponent<BoxCollider>();
  box.SetSize({0.6f, 0.2f, 1.6f});
  box.SetEnabled(false);
  s.Step(5);
  board.transform().SetParent(nullptr, true);
  auto& body = board.AddComponent<Rigidbody>();
  box.SetEnabled(true);
  body.AddForce({0, 300, 1200});  // over one step: 2.5 up, 10 forward
  body.AddTorque({1, 1, 1});
  s.Step(600);
  EXPECT_TRUE(body.isSleeping());
  EXPECT_GT(board.transform().position().z, 10.f);
  EXPECT_NEAR(board.transform().position().y, 0.1f, 0.25f);
  EXPECT_EQ(rider.transform().position(), Vec3(0, 0.1f, 5));
}

// A sleeper rests on a shelf until the shelf stops holding it, however that happens (the
// sleeper itself is not touched, so only the shelf's change can wake it).
enum class Away { Disabled, Moved, Trigger, Hidden, Shrunk };
class WakesWhenTheGroundGoesAway : public ::testing::TestWithParam<Away> {};

TEST_P(WakesWhenTheGroundGoesAway, AndFallsToTheFloor) {
  PhysicsScene s;
  s.Mesh(Grid(20, 2.f));
  BoxCollider& shelf = s.Box({0, 2, 0}, {4, 0.2f, 4});
  BoxCollider& crate = s.Box({0, 3, 0}, Vec3(0.5f));
  Rigidbody& body = crate.gameObject().AddComponent<Rigidbody>();
  s.rt.StepUntil([&] { return body.isSleeping(); }, 600);
  ASSERT_TRUE(body.isSleeping());
  EXPECT_NEAR(crate.transform().position().y, 2.35f, 0.02f);
  s.Step(30);  // asleep for a while: the support it remembers is in use
  EXPECT_NEAR(crate.transform().position().y, 2.35f, 0.02f);
  switch (GetParam()) {
    case Away::Disabled:
      shelf.SetEnabled(false);
      break;
    case Away::Moved:
      shelf.transform().SetPosition({9, 2, 0});
      break;
    case Away::Trigger:
      shelf.SetTrigger(true);
      break;
    case Away::Hidden:
      shelf.gameObject().SetActive(false);
      break;
    case Away::Shrunk:
      shelf.SetSize(Vec3(0.2f));
      shelf.SetCenter(Vec3(3, 0, 0));
      break;
  }
  s.Step(120);
  EXPECT_NEAR(crate.transform().position().y, 0.25f, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Ways, WakesWhenTheGroundGoesAway,
                         ::testing::Values(Away::Disabled, Away::Moved, Away::Trigger, Away::Hidden,
                                           Away::Shrunk));

// A body that falls off the road with nothing left below it is given up once it is fallOutDepth
// below everything else; while anything it could land on lies below, it keeps falling.
TEST(Rigidbody, FallsOutOfTheWorldOnlyWithNothingBelow) {
  for (bool floorFarBelow : {false, true}) {
    SCOPED_TRACE(floorFarBelow ? "a floor far below" : "nothing below");
    PhysicsScene s;
    s.world().fallOutDepth = 30.f;
    s.Mesh(Grid(4, 2.f));                                   // the road, at y = 0
    if (floorFarBelow) s.Box({200, -150, 0}, {20, 1, 20});  // off to the side, deep
    BoxCollider& rider = s.Box({200, -2, 0}, Vec3(1));
    Rigidbody& body = rider.gameObject().AddComponent<Rigidbody>();
    body.velocity = {0, -5, 0};
    s.Step(600);
    const float y = rider.transform().position().y;
    if (floorFarBelow) {
      EXPECT_NEAR(LowestCorner(rider), -149.5f, 0.05f);  // landed
    } else {
      EXPECT_LT(y, -30.f);
      EXPECT_GT(y, -45.f);  // stopped soon after passing the depth, still falling
      EXPECT_LT(body.velocity.y, -20.f);
      s.Step(60);
      EXPECT_EQ(rider.transform().position().y, y);
      body.AddForce({0, 3000, 0}, ForceMode::VelocityChange);  // pushed: it moves again
      s.Step(1);
      EXPECT_GT(rider.transform().position().y, y);
    }
  }
}

struct ReshapeCase {
  std::string name;
  bool lowerOn;  // the second box, below the first, is on from the start
  std::function<void(BoxCollider&)> reshape;
  float restY;  // where the object's origin comes to rest on the floor at y = 0
  friend void PrintTo(const ReshapeCase& c, std::ostream* os) { *os << c.name; }
};

class ReshapedInTheAir : public ::testing::TestWithParam<ReshapeCase> {};

BoxCollider& Lower(BoxCollider& box) {
  return *box.gameObject().GetComponents<BoxCollider>()[1];
}

// The solver keeps a body's shape between frames: a change to its colliders or scale made while
// it falls is the shape it lands on.
TEST_P(ReshapedInTheAir, LandsOnItsNewShape) {
  PhysicsScene s;
  s.Mesh(Grid(20, 2.f));
  BoxCollider& box = s.Box({0, 3, 0}, {1, 0.5f, 1});
  auto& lower = box.gameObject().AddComponent<BoxCollider>();
  lower.SetSize({1, 0.5f, 1});
  lower.SetCenter({0, -1, 0});
  lower.SetEnabled(GetParam().lowerOn);
  Rigidbody& body = box.gameObject().AddComponent<Rigidbody>();
  s.Step(10);
  ASSERT_GT(box.transform().position().y, 2.f);
  GetParam().reshape(box);
  for (int frame = 0; frame < 900 && !body.isSleeping(); ++frame) s.Step();
  EXPECT_TRUE(body.isSleeping());
  EXPECT_NEAR(box.transform().position().y, GetParam().restY, 0.02f);
  EXPECT_GT(box.transform().up().y, 0.999f);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ReshapedInTheAir,
    ::testing::Values(ReshapeCase{"unchanged", false, [](BoxCollider&) {}, 0.25f},
                      ReshapeCase{"taller", false,
                                  [](BoxCollider& b) {
                                    b.SetSize({b.size().x, 1.5f, b.size().z});
                                  },
                                  0.75f},
                      ReshapeCase{"centre_raised", false,
                                  [](BoxCollider& b) {
                                    b.SetCenter({b.center().x, 0.5f, b.center().z});
                                  },
                                  -0.25f},
                      ReshapeCase{"scaled", false,
                                  [](BoxCollider& b) {
                                    b.transform().SetLocalScale({1, 3, 1});
                                  },
                                  0.75f},
                      ReshapeCase{"second_box_enabled", false,
                                  [](BoxCollider& b) { Lower(b).SetEnabled(true); }, 1.25f},
                      ReshapeCase{"second_box_disabled", true,
                                  [](BoxCollider& b) { Lower(b).SetEnabled(false); }, 0.25f},
                      ReshapeCase{"second_box_made_trigger", true,
                                  [](BoxCollider& b) { Lower(b).SetTrigger(true); }, 0.25f}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace physics_test
