/*
 * Exercises the character controller by moving it through small scenes built in code and checking
 * where it ends up, which contact flags Move returns and which hits it reports. A test places
 * ground and obstacles with PhysicsScene, creates a controller by its feet position, calls Move
 * with a displacement for one frame and compares the result with positions worked out from the
 * shapes. Where hits matter, a Recorder on the controller's own object collects them across moves
 * and is never cleared, so tests search or filter its list. Parameterized suites run one body over
 * several grounds, ground changes or slope angles.
 */
#include "physics/character_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "physics_scene.h"

namespace physics_test {
namespace {

using physics::kAbove;
using physics::kBelow;
using physics::kSides;
using testing_support::kDt;

// Expected positions below include this gap: feet rest at 0.08 above level ground, and the
// controller's axis stops 0.5 + 0.08 = 0.58 from a wall. A different default would shift all of
// those numbers.
constexpr float kSkin = 0.08f;  // the controller's default skin width

// ---- The rider pushed 0.1 x dt into level ground every frame stays at one height.

struct GroundCase {
  std::string name;
  // Builds the ground with its surface at y = 0 under the rider's whole path, since the test
  // expects the feet at the skin width and ground contact on every frame.
  std::function<void(PhysicsScene&)> make;
  float speed;  // forward, units per second
};

class LevelGround : public ::testing::TestWithParam<GroundCase> {};

// The height after the first move becomes the reference for the other 599, so slow creep fails the
// test as surely as a jump does.
TEST_P(LevelGround, PushIntoItKeepsTheHeight) {
  const GroundCase& c = GetParam();
  PhysicsScene s;
  c.make(s);
  CharacterController& rider = s.Controller({0, 0, 2});
  auto& rec = rider.gameObject().AddComponent<Recorder>();
  float height = 0;
  for (int frame = 0; frame < 600; ++frame) {
    std::uint8_t flags = rider.Move(Vec3(0, -0.1f * kDt, c.speed * kDt));
    ASSERT_TRUE(flags & kBelow) << "frame " << frame;
    ASSERT_TRUE(rider.isGrounded());
    float y = rider.transform().position().y;
    if (frame == 0) {
      height = y;
      EXPECT_NEAR(y, kSkin, 1e-3f);  // placed on the ground, lifted to the skin width
    } else {
      // Exact float equality on purpose: a tolerance would let an error of one bit per frame pass
      // unnoticed.
      ASSERT_EQ(y, height) << "frame " << frame;
    }
    s.Step();
  }
  // The tolerance grows with speed because rounding adds up over the distance: at 75 units per
  // second the rider covers 750 units and may be off by 0.76, while a standing one gets 0.01.
  EXPECT_NEAR(rider.transform().position().z, 2 + c.speed * kDt * 600, 1e-2f * (1 + c.speed));
  ASSERT_FALSE(rec.hits.empty());
  EXPECT_GT(rec.hits.back().normal.y, 0.999f);
}

INSTANTIATE_TEST_SUITE_P(
    Grounds, LevelGround,
    ::testing::Values(
        GroundCase{"GridStanding", [](PhysicsScene& s) { s.Mesh(Grid(40, 1.f)); }, 0},
        GroundCase{"GridRiding", [](PhysicsScene& s) { s.Mesh(Grid(40, 1.f)); }, 1.5f},
        GroundCase{"RoadStanding", [](PhysicsScene& s) { s.Mesh(Strip(500, 2.f, 20.f)); }, 0},
        GroundCase{"RoadAtFullSpeed", [](PhysicsScene& s) { s.Mesh(Strip(500, 2.f, 20.f)); }, 75},
        GroundCase{"BoxFloor",
                   [](PhysicsScene& s) {
                     // The top lies at -1 + 1 = 0 and the box spans z from -100 to 900, so the
                     // rider's end at about z = 752 is still on it.
                     s.Box({0, -1, 400}, {40, 2, 1000});
                   },
                   75}),
    [](const auto& info) { return info.param.name; });

// Near z = 14000 neighbouring floats are about 0.001 apart, far coarser than at the origin, so
// rounding in z would show up here if it leaked into the height.
TEST(CharacterController, FarAlongTheRoadStaysLevelToo) {
  PhysicsScene s;
  s.Mesh(Strip(500, 2.f, 20.f), {300, 0, 14000});
  CharacterController& rider = s.Controller({300, 0, 14002});
  rider.Move(Vec3(0, -0.1f * kDt, 0));
  float height = rider.transform().position().y;
  for (int frame = 0; frame < 600; ++frame) {
    ASSERT_TRUE(rider.Move(Vec3(0, -0.1f * kDt, 75 * kDt)) & kBelow);
    ASSERT_EQ(rider.transform().position().y, height) << "frame " << frame;
  }
}

// ---- A rider keeps the road's triangles near it from move to move (reaching ahead of it); each
// move still meets exactly what a controller new to the spot meets, bit for bit, however the
// rider rides: on at full speed over bumps and bends, turned right round, jumped far ahead,
// standing.

TEST(CharacterController, KeptRoadTrianglesMoveExactlyAsAFreshController) {
  // Both scenes get a mesh built from the same functions, so any difference between the two
  // controllers comes from what the rider carries over, not from the ground.
  auto road = [] {
    return Strip(
        400, 2.f, 16.f, [](float z) { return 0.6f * std::sin(z * 0.13f); },
        [](float z) { return 6.f * std::sin(z * 0.021f); });
  };
  // Two separate scenes keep the controllers from bumping into each other, as they stand on the
  // same spot in each frame.
  PhysicsScene kept, fresh;
  kept.Mesh(road());
  fresh.Mesh(road());
  CharacterController& rider = kept.Controller({0, 1, 4});
  // Depends on the frame number alone, so the two calls in one frame give both controllers the
  // same displacement.
  auto displacement = [](int frame) {
    if (frame < 150) return Vec3(0.3f * std::sin(frame * 0.05f), -0.05f, 1.2f);  // on, weaving
    if (frame < 200) return Vec3(0.1f, -0.05f, -0.9f);                           // turned round
    if (frame < 260) return Vec3(0, -0.05f, 0);                                  // standing
    return Vec3(-0.2f, -0.08f, 0.7f);
  };
  for (int frame = 0; frame < 320; ++frame) {
    // The jump falls in the standing stretch, frames 200 to 259, so the next moves are tiny ones
    // at a place 90 units from where the rider last looked for triangles.
    if (frame == 230) rider.transform().SetPosition(rider.transform().position() + Vec3(0, 0, 90));
    // Read after the jump, so the fresh controller starts at exactly the rider's place.
    const Vec3 from = rider.transform().position();
    // A new controller each frame has no earlier moves to draw on, which makes it the reference
    // for the kept one.
    CharacterController& other = fresh.Controller(from);
    const std::uint8_t keptFlags = rider.Move(displacement(frame));
    const std::uint8_t freshFlags = other.Move(displacement(frame));
    ASSERT_EQ(keptFlags, freshFlags) << "frame " << frame;
    const Vec3 a = rider.transform().position(), b = other.transform().position();
    ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z)
        << "frame " << frame << ": " << a.x << " " << a.y << " " << a.z << " against " << b.x << " "
        << b.y << " " << b.z;
    other.gameObject().SetActive(false);  // out of the way of the next one
  }
  // Guards against both controllers agreeing only because they are stuck. Unhindered, z comes to 4
  // + 180 - 45 + 90 + 42 = 271, so 250 leaves some room for losses on the bumps.
  EXPECT_GT(rider.transform().position().z, 250.f);
}

// ---- Ground that changes under a rider between two moves is met where it is now, however the
// rider's last moves met the old one.

struct ChangedGround {
  std::string name;
  std::function<void(PhysicsScene&, MeshCollider&)> change;  // lifts the ground to y = 0.3
};

class GroundChanged : public ::testing::TestWithParam<ChangedGround> {};

// After the change the rider's feet are at 0.08, below the new surface at 0.3, so the single move
// that follows has to lift it to 0.38 although it is pushed down.
TEST_P(GroundChanged, TheNextMoveStandsOnTheNewGround) {
  PhysicsScene s;
  MeshCollider& ground = s.Mesh(Grid(40, 1.f));
  CharacterController& rider = s.Controller({0, 0, 2});
  // Several moves over the old ground come first, so that anything the controller keeps between
  // moves is in place before the ground changes.
  for (int frame = 0; frame < 10; ++frame) {
    rider.Move(Vec3(0, -0.1f * kDt, 0.5f * kDt));
    s.Step();
  }
  ASSERT_NEAR(rider.transform().position().y, kSkin, 1e-3f);
  // The next move follows at once, with no step in between unless the change runs one itself.
  GetParam().change(s, ground);
  EXPECT_TRUE(rider.Move(Vec3(0, -0.1f * kDt, 0.5f * kDt)) & kBelow);
  EXPECT_NEAR(rider.transform().position().y, 0.3f + kSkin, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Changes, GroundChanged,
                         ::testing::Values(ChangedGround{"MeshSwapped",
                                                         [](PhysicsScene&, MeshCollider& g) {
                                                           g.SetMesh(Grid(40, 1.f, 0.3f));
                                                         }},
                                           ChangedGround{"ObjectRaised",
                                                         [](PhysicsScene&, MeshCollider& g) {
                                                           // The mesh stays the same and only the transform
                                                           // changes, so noticing a new mesh alone would not be
                                                           // enough to pass.
                                                           g.transform().SetPosition({0, 0.3f, 0});
                                                         }},
                                           ChangedGround{"ObjectReplaced",
                                                         [](PhysicsScene& s, MeshCollider& g) {
                                                           // The collider itself goes away here, so nothing
                                                           // remembered about it may be used by the next move.
                                                           // The step runs before that move, unlike in the
                                                           // other two cases.
                                                           s.scene().Destroy(g.gameObject());
                                                           s.Mesh(Grid(40, 1.f, 0.3f));
                                                           s.Step();
                                                         }}),
                         [](const auto& info) { return info.param.name; });

// ---- Slopes: walkable ones hold the rider without sliding; steeper ones are walls.

class Slopes : public ::testing::TestWithParam<float> {};

// One body serves both outcomes: the controller's own slopeLimit decides which branch an angle
// takes, so the expectations follow the limit if its default changes.
TEST_P(Slopes, WalkableSlopesHoldAndSteepOnesDoNotCarry) {
  float angle = GetParam();
  PhysicsScene s;
  // A long plane through the origin rising toward +z.
  s.Mesh(Strip(100, 2.f, 20.f), Vec3(0), engine::Euler(-angle, 0, 0));
  float rise = std::tan(Deg(angle));
  // Starts one unit above the surface, at 30 degrees about 3 * 0.577 + 1 = 2.73, so the drop of 3
  // below is sure to reach it.
  Vec3 feet(0, 3 * rise + 1.0f, 3);  // above the slope
  CharacterController& rider = s.Controller(feet);
  rider.Move(Vec3(0, -3, 0));  // drop onto it
  Vec3 rest = rider.transform().position();
  bool walkable = angle <= rider.slopeLimit;
  if (walkable) {
    // Standing still, pushed into the slope: no sliding, always grounded.
    for (int frame = 0; frame < 120; ++frame) {
      ASSERT_TRUE(rider.Move(Vec3(0, -0.1f * kDt, 0)) & kBelow) << frame;
    }
    EXPECT_LT(glm::length(rider.transform().position() - rest), 1e-4f);
    // Walking uphill follows the slope.
    for (int frame = 0; frame < 60; ++frame) rider.Move(Vec3(0, -0.1f * kDt, 5 * kDt));
    Vec3 p = rider.transform().position();
    // The forward distance is kept in full, 60 moves of 5/60 = 5 units, and the climb comes on
    // top: at 30 degrees about 2.89 units up.
    EXPECT_NEAR(p.z - rest.z, 5.f, 1e-2f);
    EXPECT_NEAR(p.y - rest.y, 5.f * rise, 2e-2f);
    EXPECT_TRUE(rider.isGrounded());
  } else {
    // Walking uphill is stopped; pushing down slides down.
    std::uint8_t flags = 0;
    // Flags are gathered over all moves, since the side contact need not show in each one.
    for (int frame = 0; frame < 60; ++frame) flags |= rider.Move(Vec3(0, -0.1f * kDt, 5 * kDt));
    Vec3 p = rider.transform().position();
    EXPECT_LE(p.y, rest.y + 1e-3f);
    EXPECT_TRUE(flags & kSides);
    EXPECT_FALSE(rider.isGrounded());
    // Straight down, with no sideways part, so the backward motion checked next can only come from
    // sliding along the slope.
    rider.Move(Vec3(0, -1, 0));
    EXPECT_LT(rider.transform().position().z, p.z - 0.1f);
  }
}

// Angles close together around the middle, 44 and 50, test the switch from walkable to steep, and
// 0 checks that flat ground passes as a slope too.
INSTANTIATE_TEST_SUITE_P(Angles, Slopes, ::testing::Values(0.f, 15.f, 30.f, 44.f, 50.f, 70.f));

// ---- Walls, boxes and touches.

TEST(CharacterController, SlidesAlongAWall) {
  PhysicsScene s;
  s.Mesh(Grid(40, 1.f));
  BoxCollider& wall = s.Box({3, 1, 0}, {2, 2, 40});  // face at x = 2
  CharacterController& rider = s.Controller({0, 0, 0});
  auto& rec = rider.gameObject().AddComponent<Recorder>();
  std::uint8_t flags = 0;
  // Asks for 6 units in both x and z. The wall allows only 1.42 in x, while z must still get its
  // full 6.
  for (int frame = 0; frame < 60; ++frame) flags |= rider.Move(Vec3(0.1f, -0.1f * kDt, 0.1f));
  Vec3 p = rider.transform().position();
  EXPECT_NEAR(p.x, 2 - 0.5f - kSkin, 1e-3f);
  EXPECT_NEAR(p.z, 6.f, 1e-3f);  // the motion along the wall is kept
  EXPECT_TRUE(flags & kSides);
  bool sawWall = false;
  // The list also holds touches of the ground, so only the wall's hits are checked.
  for (auto& h : rec.hits)
    if (h.collider == &wall) {
      sawWall = true;
      EXPECT_NEAR(h.normal.x, -1.f, 1e-4f);
      EXPECT_NEAR(h.point.x, 2.f, 1e-3f);
    }
  EXPECT_TRUE(sawWall);
}

TEST(CharacterController, ClimbsARampFromLevelGround) {
  PhysicsScene s;
  s.Mesh(Grid(40, 1.f));
  // A 20 degree ramp starting at z = 4.
  float rise = std::tan(Deg(20));
  // The length is divided by the cosine so that the ramp covers 20 units of z, from 4 to 24. Its
  // centre is then raised to half the climb, 10 * 0.364 = 3.64, which puts the lower end at ground
  // level.
  s.Box({0, 0, 4 + 10}, {10, 0.01f, 20.f / std::cos(Deg(20))}, engine::Euler(-20, 0, 0))
      .transform()
      .SetPosition({0, 10 * rise, 4 + 10});
  CharacterController& rider = s.Controller({0, 0, 0});
  for (int frame = 0; frame < 120; ++frame) rider.Move(Vec3(0, -0.1f * kDt, 10 * kDt));
  Vec3 p = rider.transform().position();
  EXPECT_GT(p.z, 15.f);
  // On the ramp, resting skin width above its surface along its normal.
  float surface = (p.z - 4) * rise + 0.005f / std::cos(Deg(20));
  // The round bottom touches the slope off its lowest point. Its centre is 0.58 from the surface
  // along the normal, or 0.58 / cos(20) = 0.617 straight up, so the feet are 0.117 above the ramp
  // instead of 0.08.
  EXPECT_NEAR(p.y, surface + (0.5f + kSkin) / std::cos(Deg(20)) - 0.5f, 0.01f);
  EXPECT_TRUE(rider.isGrounded());
}

TEST(CharacterController, StopsAtACarAtFullSpeedAndReportsIt) {
  PhysicsScene s;
  s.Mesh(Strip(100, 2.f, 20.f));
  BoxCollider& car = s.Box({0, 1.5f, 40}, {2, 3, 6});  // back face at z = 37
  car.gameObject().tag = "Car";
  CharacterController& rider = s.Controller({0.5f, 0, 2});
  auto& rec = rider.gameObject().AddComponent<Recorder>();
  std::uint8_t flags = 0;
  int frame = 0;
  // At 1.25 units per move the car is reached on about the 28th, so 60 moves are ample. Leaving at
  // the first car hit keeps in flags the result of the very move that struck it.
  for (; frame < 60 && rec.hits.size() < 200; ++frame) {
    flags = rider.Move(Vec3(0, -0.1f * kDt, 75 * kDt));
    bool hitCar = false;
    for (auto& h : rec.hits) hitCar |= h.collider == &car;
    if (hitCar) break;
  }
  ASSERT_LT(frame, 60);
  EXPECT_TRUE(flags & kSides);
  EXPECT_TRUE(flags & kBelow);
  EXPECT_NEAR(rider.transform().position().z, 37 - 0.5f - kSkin, 1e-3f);
  const engine::ControllerHit* carHit = nullptr;
  for (auto& h : rec.hits)
    if (h.collider == &car) carHit = &h;
  ASSERT_NE(carHit, nullptr);
  EXPECT_EQ(static_cast<Collider*>(carHit->collider)->tag(), "Car");
  EXPECT_NEAR(carHit->normal.z, -1.f, 1e-4f);
  EXPECT_NEAR(carHit->point.z, 37.f, 1e-3f);
  EXPECT_GT(carHit->moveDirection.z, 0.99f);
}

TEST(CharacterController, DoesNotTunnelThroughThinThingsAtSpeed) {
  PhysicsScene s;
  s.Mesh(Strip(100, 2.f, 20.f));
  // The board is 0.05 thick and a move covers 1.25, so checking only the end position of each move
  // would step right over it.
  s.Box({0, 1.5f, 20.3f}, {20, 3, 0.05f});  // a thin board across the road
  CharacterController& rider = s.Controller({0, 0, 2});
  for (int frame = 0; frame < 60; ++frame) rider.Move(Vec3(0, -0.1f * kDt, 75 * kDt));
  EXPECT_LT(rider.transform().position().z, 20.3f);
  // Dropped from high above at a fall speed of 60 units per frame, it lands on the road.
  CharacterController& faller = s.Controller({5, 100, 50}, "faller");
  // Unstopped, the second move would end at y = -20, well under the road. The drift in z totals
  // 6.25, so the faller stays over the strip.
  for (int frame = 0; frame < 5; ++frame) faller.Move(Vec3(0, -60, 1.25f));
  EXPECT_NEAR(faller.transform().position().y, kSkin, 1e-3f);
  EXPECT_TRUE(faller.isGrounded());
}

TEST(CharacterController, ReportsEachTouchOfOneMoveInOrder) {
  PhysicsScene s;
  s.Mesh(Grid(40, 1.f));
  BoxCollider& side = s.Box({2, 1, 0}, {2, 2, 20});   // face at x = 1
  BoxCollider& front = s.Box({0, 1, 6}, {20, 2, 2});  // face at z = 5
  CharacterController& rider = s.Controller({0, 0, 0});
  // Settles the rider on the ground before the Recorder is added, so the list holds the hits of
  // the long move alone.
  rider.Move(Vec3(0, -0.01f, 0));
  auto& rec = rider.gameObject().AddComponent<Recorder>();
  // The side wall comes first: x may go 0.42 of its 1 unit, and by then z has gone 3.36 of the
  // 4.42 it has before the front wall. Sliding on along the side wall then leads to the second.
  std::uint8_t flags = rider.Move(Vec3(1, -0.01f, 8));
  // The ground first (the push down), then the side wall, then the front wall.
  ASSERT_GE(rec.hits.size(), 3u);
  std::vector<Collider*> walls;
  for (auto& h : rec.hits)
    if (h.collider == &side || h.collider == &front)
      walls.push_back(static_cast<Collider*>(h.collider));
  // Exactly two, so a wall reported twice within the move fails as well.
  ASSERT_EQ(walls.size(), 2u);
  EXPECT_EQ(walls[0], &side);
  EXPECT_EQ(walls[1], &front);
  EXPECT_LE(rec.hits[0].moveLength, rec.hits[1].moveLength);
  Vec3 p = rider.transform().position();
  EXPECT_NEAR(p.x, 1 - 0.5f - kSkin, 1e-3f);
  EXPECT_NEAR(p.z, 5 - 0.5f - kSkin, 1e-3f);
  EXPECT_TRUE(flags & kSides);
}

TEST(CharacterController, IgnoresItsOwnHierarchyAndTriggers) {
  PhysicsScene s;
  s.Mesh(Grid(40, 1.f));
  CharacterController& rider = s.Controller({0, 0, 0});
  GameObject& board = s.Object("board", {0, 0.1f, 0}, engine::Identity(), &rider.transform());
  board.AddComponent<BoxCollider>().SetSize({0.6f, 0.2f, 1.6f});  // inside the capsule
  // A child of the board, so it is two levels below the rider, and it sticks out ahead in the
  // direction of travel. Skipping only direct children would not be enough.
  GameObject& hook = s.Object("hook", {0, 1, 1}, engine::Identity(), &board.transform());
  hook.AddComponent<SphereCollider>().SetRadius(0.3f);
  BoxCollider& gate = s.Box({0, 1, 5}, {10, 2, 1});
  gate.SetTrigger(true);
  auto& rec = rider.gameObject().AddComponent<Recorder>();
  for (int frame = 0; frame < 30; ++frame) rider.Move(Vec3(0, -0.1f * kDt, 0.5f));
  // The full 30 * 0.5 units, so neither the rider's own parts nor the gate across z = 4.5 to 5.5
  // held it back.
  EXPECT_NEAR(rider.transform().position().z, 15.f, 1e-3f);
  for (auto& h : rec.hits)
    EXPECT_EQ(static_cast<Collider*>(h.collider)->shape(), physics::ShapeType::Mesh);
}

TEST(CharacterController, MaskLeavesLayersOut) {
  PhysicsScene s;
  s.Mesh(Grid(40, 1.f));
  s.Box({0, 1, 5}, {10, 2, 1}, engine::Identity(), 7);
  CharacterController& rider = s.Controller({0, 0, 0});
  // Clears bit 7, the layer of the box, and leaves the other bits set so the ground on layer 0
  // still counts.
  rider.collisionMask = ~(1u << 7);
  for (int frame = 0; frame < 20; ++frame) rider.Move(Vec3(0, -0.1f * kDt, 0.5f));
  EXPECT_NEAR(rider.transform().position().z, 10.f, 1e-3f);
}

TEST(CharacterController, BumpsIntoOtherControllers) {
  PhysicsScene s;
  s.Mesh(Grid(40, 1.f));
  CharacterController& bot = s.Controller({0, 0, 5}, "bot");
  CharacterController& rider = s.Controller({0, 0, 0});
  auto& rec = rider.gameObject().AddComponent<Recorder>();
  for (int frame = 0; frame < 20; ++frame) rider.Move(Vec3(0, -0.1f * kDt, 0.5f));
  // The two radii of 0.5 add up to 1, but the skin counts once: the rider stops at 3.92 although
  // its moves ask for 10.
  EXPECT_NEAR(rider.transform().position().z, 5 - 1 - kSkin, 1e-3f);
  bool hitBot = false;
  for (auto& h : rec.hits) hitBot |= h.collider == &bot;
  EXPECT_TRUE(hitBot);
}

TEST(CharacterController, IsPushedOutOfABoxThatMovedIntoIt) {
  PhysicsScene s;
  s.Mesh(Grid(40, 1.f));
  CharacterController& rider = s.Controller({0, 0, 0});
  rider.Move(Vec3(0, -0.01f, 0));
  // Added after the rider has settled. The rider reaches to z = 0.5, so the two overlap by 0.3
  // before the next move.
  BoxCollider& car = s.Box({0, 1.5f, 3.2f}, {2, 3, 6});  // back face at z = 0.2: inside
  auto& rec = rider.gameObject().AddComponent<Recorder>();
  // No horizontal part, so the shift to z = -0.38 comes from the push out of the box alone.
  rider.Move(Vec3(0, -0.1f * kDt, 0));
  EXPECT_NEAR(rider.transform().position().z, 0.2f - 0.5f - kSkin, 1e-3f);
  ASSERT_FALSE(rec.hits.empty());
  // The overlap is reported ahead of any touch of the ground.
  EXPECT_EQ(rec.hits.front().collider, &car);
  EXPECT_NEAR(rec.hits.front().normal.z, -1.f, 1e-4f);
}

TEST(CharacterController, HitsCeilingsAbove) {
  PhysicsScene s;
  s.Mesh(Grid(40, 1.f));
  s.Box({0, 3.5f, 0}, {10, 1, 10});  // underside at y = 3
  CharacterController& rider = s.Controller({0, 0, 0});
  std::uint8_t flags = rider.Move(Vec3(0, 2, 0));
  EXPECT_TRUE(flags & kAbove);
  // With a height of 2 there is room for only 0.92 of the 2 units asked for.
  EXPECT_NEAR(rider.transform().position().y, 3 - 2 - kSkin, 1e-3f);
}

TEST(CharacterController, VelocityIsTheLastMoveOverTheFrameTime) {
  PhysicsScene s;
  s.Mesh(Grid(40, 1.f));
  // Starts one unit up, clear of the ground, so the sideways move is not altered by contact and
  // gives 0.5 * 60 = 30 units per second.
  CharacterController& rider = s.Controller({0, 1, 0});
  s.Step();
  rider.Move(Vec3(0.5f, 0, 0));
  EXPECT_NEAR(rider.velocity().x, 0.5f / kDt, 1e-2f);
  rider.gameObject().SetActive(false);
  EXPECT_EQ(rider.Move(Vec3(1, 0, 0)), physics::kNone);  // hidden controllers stay put
  EXPECT_NEAR(rider.transform().position().x, 0.5f, 1e-5f);
}

}  // namespace
}  // namespace physics_test
