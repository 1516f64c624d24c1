/*
 * Pins down what ray casts and box overlaps on the physics world return, by comparing them with
 * distances, normals and collider lists worked out by hand. Two tables pair a function that builds
 * one collider with a query and its expected answer, and a parameterised test runs each row in a
 * scene of its own. The remaining tests change a scene first (move, hide, enable, destroy, resize,
 * reparent) and then check that the old place is empty and the new one is found. Whether a step
 * comes between the change and the query is part of what each of them tests, so adding or dropping
 * one changes its meaning.
 */
#include "physics/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "physics_scene.h"

namespace physics_test {
namespace {

using physics::QueryFilter;

// Tolerance for hand-computed distances in world units. Normals and hit points carry more rounding
// and are compared with 1e-3 instead.
constexpr float kEps = 1e-4f;

// ---- Rays against each shape.

struct RayCase {
  std::string name;
  // Builds the target in the scene it is given and returns it, so that the test can compare the
  // collider hit by address.
  std::function<Collider&(PhysicsScene&)> make;
  // The direction need not have unit length; distances are still in world units along it.
  Vec3 origin, dir;
  float maxDistance;
  bool hit;
  // Distance and normal are compared only for rows that expect a hit, so rows for a miss may leave
  // them at their defaults.
  float distance = 0;
  Vec3 normal{0};
  // With true, a ray starting inside a shape hits it at distance 0 with a normal facing back along
  // the ray. With false, the row starting inside the box expects no hit at all.
  bool solid = true;
};

class RayShapes : public ::testing::TestWithParam<RayCase> {};

// Casts one ray at a lone target and checks collider, distance, normal and point in turn.
TEST_P(RayShapes, FirstHitAsComputedByHand) {
  const RayCase& c = GetParam();
  PhysicsScene s;
  Collider& target = c.make(s);
  QueryFilter f;
  f.solidShapes = c.solid;
  auto hit = s.world().Raycast(c.origin, c.dir, c.maxDistance, f);
  // Has to be an ASSERT: when a hit is expected but missing, the test must stop here, before the
  // empty optional is dereferenced below.
  ASSERT_EQ(hit.has_value(), c.hit);
  if (!c.hit) return;
  EXPECT_EQ(hit->collider, &target);
  EXPECT_NEAR(hit->distance, c.distance, kEps);
  // The length of the difference catches a normal of the wrong length as well as one pointing the
  // wrong way.
  EXPECT_NEAR(glm::length(hit->normal - c.normal), 0.f, 1e-3f)
      << hit->normal.x << " " << hit->normal.y << " " << hit->normal.z;
  // The direction is normalised before scaling. For the row with direction (7, 0, 0) from x = -5
  // the point is -5 + 4 = -1, not -5 + 28.
  Vec3 expectPoint = c.origin + glm::normalize(c.dir) * c.distance;
  EXPECT_NEAR(glm::length(hit->point - expectPoint), 0.f, 1e-3f);
}

Collider& UnitBox(PhysicsScene& s) {
  return s.Box(Vec3(0), Vec3(2));
}
// Turned by 45 degrees, the box is a diamond seen from above, with a corner at x = -1.414. A ray
// along x at z = 0.1 meets it at -(1.414 - 0.1) = -1.314, which is 3.686 from x = -5.
Collider& TurnedBox(PhysicsScene& s) {
  return s.Box(Vec3(0), Vec3(2), engine::Euler(0, 45, 0));
}
// A unit sphere at the origin. At x = 0.6 its surface lies at z = -sqrt(1 - 0.36) = -0.8, so a ray
// from z = -5 travels 4.2.
Collider& Ball(PhysicsScene& s) {
  return s.Sphere(Vec3(0), 1.f);
}
// The height of 3 includes both caps: the cap centres sit at y = 1 and -1 and the tips at 1.5 and
// -1.5. A ray at y = 1.2 passes 0.2 above the upper centre and meets the cap at x = -sqrt(0.25 -
// 0.04) = -0.458.
Collider& Upright(PhysicsScene& s) {
  return s.Capsule(Vec3(0), 0.5f, 3.f);
}
// A quarter turn about z lays the axis along x, with the tips at x = 1.5 and -1.5. A ray from x =
// -9 along the axis therefore travels 7.5.
Collider& Lying(PhysicsScene& s) {
  return s.Capsule(Vec3(0), 0.5f, 3.f, engine::Euler(0, 0, 90));
}
Collider& Floor(PhysicsScene& s) {
  return s.Mesh(Grid(4, 1.f));
}
// Scaling x and z alike stretches the sheet within its own plane, so the normal comes from the 30
// degree tilt alone: (-sin 30, cos 30, 0) = (-0.5, 0.866, 0). The centre stays at y = 2, 8 below a
// ray from y = 10.
Collider& TiltedFloor(PhysicsScene& s) {
  MeshCollider& m = s.Mesh(Grid(4, 1.f), Vec3(0, 2, 0), engine::Euler(0, 0, 30));
  m.transform().SetLocalScale(Vec3(2, 1, 2));
  return m;
}
// The object's scale doubles the width: half of 1 * 2 is 1, so the face is at x = -1, 4 from the
// ray's start.
Collider& WideBox(PhysicsScene& s) {
  BoxCollider& b = s.Box(Vec3(0), Vec3(1));
  b.transform().SetLocalScale(Vec3(2, 1, 1));
  return b;
}
// A sphere stays round under uneven scale and takes the largest factor: 0.5 * 3 = 1.5 in every
// direction. The ray along x, an axis that is not scaled, shows this by hitting at 5 - 1.5 = 3.5.
Collider& TallBall(PhysicsScene& s) {
  SphereCollider& b = s.Sphere(Vec3(0), 0.5f);
  b.transform().SetLocalScale(Vec3(1, 3, 1));
  return b;
}
Collider& ChildBox(PhysicsScene& s) {
  GameObject& parent = s.Object("car", Vec3(10, 0, 0), engine::Euler(0, 90, 0));
  GameObject& body = s.Object("body", Vec3(0), engine::Identity(), &parent.transform());
  // With the parent at x = 10, two units along its forward puts the box at (12, 0, 0). Its top is
  // at y = 1, which a ray from y = 5 reaches after 4.
  body.transform().SetLocalPosition(Vec3(0, 0, 2));  // parent's forward is +x
  auto& b = body.AddComponent<BoxCollider>();
  b.SetSize(Vec3(2));
  return b;
}

const Vec3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// Rows often come in pairs on either side of a limit, such as a reach of 3.99 and 4 for a face 4
// away, or a ray at y = 1 and 1.001 over a top at 1. Grazing and exactly reaching count as hits.
// The lambda turns the row's name into the test's name, so names must be unique and hold only
// characters that googletest accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, RayShapes,
    ::testing::Values(
        RayCase{"BoxFace", UnitBox, {-5, 0.3f, 0.2f}, kX, 100, true, 4, -kX},
        RayCase{"BoxUnnormalisedDirection", UnitBox, {-5, 0, 0}, kX * 7.f, 100, true, 4, -kX},
        RayCase{"BoxNearTheEdgeOfATurnedBox",
                TurnedBox,
                {-5, 0, 0.1f},
                kX,
                100,
                true,
                5 - (std::sqrt(2.f) - 0.1f),
                glm::normalize(Vec3(-1, 0, 1))},
        RayCase{"BoxGrazingTopFace", UnitBox, {-5, 1, 0}, kX, 100, true, 4, -kX},
        RayCase{"BoxJustAbove", UnitBox, {-5, 1.001f, 0}, kX, 100, false},
        RayCase{"BoxShortOfIt", UnitBox, {-5, 0, 0}, kX, 3.99f, false},
        RayCase{"BoxExactlyInReach", UnitBox, {-5, 0, 0}, kX, 4.f, true, 4, -kX},
        RayCase{"BoxPointingAway", UnitBox, {-5, 0, 0}, -kX, 100, false},
        RayCase{"BoxFromInside", UnitBox, {0.2f, 0, 0}, kX, 100, true, 0, -kX},
        RayCase{"BoxFromInsideNotSolid", UnitBox, {0.2f, 0, 0}, kX, 100, false, 0, {}, false},
        RayCase{"BoxScaledByObject", WideBox, {-5, 0, 0}, kX, 100, true, 4, -kX},
        RayCase{"BoxOnTurnedParent", ChildBox, {12, 5, 0}, -kY, 100, true, 4, kY},
        RayCase{"SphereCentre", Ball, {0, 0, -5}, kZ, 100, true, 4, -kZ},
        RayCase{"SphereOffCentre", Ball, {0.6f, 0, -5}, kZ, 100, true, 4.2f, {0.6f, 0, -0.8f}},
        RayCase{"SphereGrazing", Ball, {1, 0, -5}, kZ, 100, true, 5, kX},
        RayCase{"SphereJustMissed", Ball, {1.001f, 0, -5}, kZ, 100, false},
        RayCase{"SphereFromInside", Ball, {0, 0.5f, 0}, kZ, 100, true, 0, -kZ},
        RayCase{"SphereScaledByLargestAxis", TallBall, {-5, 0, 0}, kX, 100, true, 3.5f, -kX},
        RayCase{"CapsuleSide", Upright, {-5, 0.4f, 0}, kX, 100, true, 4.5f, -kX},
        RayCase{"CapsuleTopCap", Upright, {0, 5, 0}, -kY, 100, true, 3.5f, kY},
        RayCase{"CapsuleCapFromTheSide",
                Upright,
                {-5, 1.2f, 0},
                kX,
                100,
                true,
                5 - std::sqrt(0.25f - 0.04f),
                glm::normalize(Vec3(-std::sqrt(0.21f), 0.2f, 0))},
        RayCase{"CapsuleLyingDown", Lying, {0.8f, 5, 0}, -kY, 100, true, 4.5f, kY},
        RayCase{"CapsuleAlongItsAxis", Lying, {-9, 0, 0}, kX, 100, true, 7.5f, -kX},
        RayCase{"CapsuleMissed", Upright, {-5, 0, 0.51f}, kX, 100, false},
        RayCase{"MeshFromAbove", Floor, {0.3f, 5, 0.7f}, -kY, 100, true, 5, kY},
        RayCase{"MeshFromBelow", Floor, {0.3f, -5, 0.7f}, kY, 100, true, 5, -kY},
        RayCase{"MeshThroughAVertex", Floor, {1, 5, 1}, -kY, 100, true, 5, kY},
        RayCase{"MeshAlongAnEdge", Floor, {0.5f, 5, 1}, -kY, 100, true, 5, kY},
        RayCase{"MeshParallel", Floor, {-5, 0.01f, 0.3f}, kX, 100, false},
        RayCase{"MeshOutsideIt", Floor, {2.1f, 5, 0}, -kY, 100, false},
        RayCase{"MeshOnTurnedScaledObject",
                TiltedFloor,
                {0, 10, 0},
                -kY,
                100,
                true,
                8,
                {-0.5f, std::sqrt(0.75f), 0}}),
    [](const auto& info) { return info.param.name; });

// ---- Box overlaps against each shape.

struct OverlapCase {
  std::string name;
  std::function<Collider&(PhysicsScene&)> make;
  // The second vector holds half extents, as the query takes them, whereas the colliders are built
  // with full sizes.
  Vec3 center, half;
  // Turns the query box, not the target; angles are in degrees.
  Vec3 euler;
  bool found;
};

class OverlapShapes : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(OverlapShapes, FindsExactlyWhatTheBoxMeets) {
  const OverlapCase& c = GetParam();
  PhysicsScene s;
  Collider& target = c.make(s);
  auto found = s.world().OverlapBox(c.center, c.half, engine::Euler(c.euler));
  if (c.found) {
    // ASSERT, because the next line indexes the first element and an empty result must stop the
    // test before that.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], &target);
  } else {
    EXPECT_TRUE(found.empty());
  }
}

// The nearest point of a query box with half extents 1 is its edge at (1, 1), 0.3 * sqrt(2) =
// 0.424 from the centre. A radius of 0.45 reaches it.
Collider& SmallBall(PhysicsScene& s) {
  return s.Sphere(Vec3(1.3f, 1.3f, 0), 0.45f);
}
// A radius of 0.4 falls short of the edge 0.424 away, although the bounds of ball and box do
// overlap (1.3 - 0.4 = 0.9, less than 1). A test of bounds alone would report it wrongly.
Collider& SmallerBall(PhysicsScene& s) {
  return s.Sphere(Vec3(1.3f, 1.3f, 0), 0.4f);
}
// The side of the capsule is at x = 1.4 - 0.5 = 0.9, inside the query's face at 1.
Collider& Pole(PhysicsScene& s) {
  return s.Capsule(Vec3(1.4f, 0, 0), 0.5f, 4.f);
}
// The side is at x = 1.6 - 0.5 = 1.1, just clear of the query's face at 1.
Collider& FarPole(PhysicsScene& s) {
  return s.Capsule(Vec3(1.6f, 0, 0), 0.5f, 4.f);
}
// A capsule lying along the box's top edge: its segment passes 0.42 from the edge.
Collider& Bar(PhysicsScene& s) {
  // The query moved by -0.1 on both axes leaves a gap of 0.4 * sqrt(2) = 0.566, more than the
  // radius of 0.5, and must miss.
  return s.Capsule(Vec3(1.3f, 1.3f, 0), 0.5f, 8.f, engine::Euler(90, 0, 0));
}

// Touching counts as overlapping: boxes of half extent 1 meet at a distance of 2 and not at 2.01.
// A box turned by 45 degrees reaches 1.414 instead of 1, so the turned target is met up to 1 +
// 1.414 = 2.414, between the rows at 2.4 and 2.42. The same reach downward puts the mesh limit
// between heights 1.4 and 1.42.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverlapShapes,
    ::testing::Values(
        OverlapCase{"BoxApart", UnitBox, {2.01f, 0, 0}, Vec3(1), {}, false},
        OverlapCase{"BoxTouching", UnitBox, {2, 0, 0}, Vec3(1), {}, true},
        OverlapCase{"BoxInside", UnitBox, {0.1f, 0, 0}, Vec3(0.1f), {}, true},
        OverlapCase{"BoxContainsIt", UnitBox, {0, 0, 0}, Vec3(10), {}, true},
        OverlapCase{"TurnedQueryCornerIn", UnitBox, {2.3f, 0, 0}, Vec3(1), {0, 45, 0}, true},
        OverlapCase{"TurnedQueryCornerOut", UnitBox, {2.5f, 0, 0}, Vec3(1), {0, 45, 0}, false},
        OverlapCase{"TurnedTargetEdgeIn", TurnedBox, {2.4f, 0, 0}, Vec3(1), {}, true},
        OverlapCase{"TurnedTargetEdgeOut", TurnedBox, {2.42f, 0, 0}, Vec3(1), {}, false},
        OverlapCase{"SphereOverEdge", SmallBall, {0, 0, 0}, Vec3(1), {}, true},
        OverlapCase{"SphereClearOfEdge", SmallerBall, {0, 0, 0}, Vec3(1), {}, false},
        OverlapCase{"SphereTouchingFace", Ball, {2, 0, 0}, Vec3(1), {}, true},
        OverlapCase{"CapsuleSideIn", Pole, {0, 0, 0}, Vec3(1), {}, true},
        OverlapCase{"CapsuleSideOut", FarPole, {0, 0, 0}, Vec3(1), {}, false},
        OverlapCase{"CapsuleOverEdge", Bar, {0, 0, 0}, Vec3(1), {}, true},
        OverlapCase{"CapsuleClearOfEdge", Bar, {-0.1f, -0.1f, 0}, Vec3(1), {}, false},
        OverlapCase{"MeshBelow", Floor, {0, 0.99f, 0}, Vec3(1), {}, true},
        OverlapCase{"MeshAbove", Floor, {0, 1.01f, 0}, Vec3(1), {}, false},
        OverlapCase{"MeshCornerDown", Floor, {0, 1.4f, 0}, Vec3(1), {45, 0, 0}, true},
        OverlapCase{"MeshCornerClear", Floor, {0, 1.42f, 0}, Vec3(1), {45, 0, 0}, false},
        OverlapCase{"MeshBeyondItsEdge", Floor, {3.01f, 0, 0}, Vec3(1), {}, false},
        OverlapCase{"MeshOnTurnedObject", TiltedFloor, {0, 2, 0}, Vec3(0.1f), {}, true}),
    [](const auto& info) { return info.param.name; });

// ---- What queries see and skip.

TEST(Queries, LayerMaskChoosesWhatIsHit) {
  PhysicsScene s;
  auto& near = s.Box({0, 0, 5}, Vec3(1), engine::Identity(), 3);
  auto& far = s.Box({0, 0, 10}, Vec3(1), engine::Identity(), 5);
  EXPECT_EQ(s.world().Raycast(Vec3(0), kZ, 100)->collider, &near);
  // The mask has one bit per layer. Bit 5 alone makes the ray pass through the nearer box on layer
  // 3.
  EXPECT_EQ(physics::Raycast(s.scene(), Vec3(0), kZ, 100, 1u << 5)->collider, &far);
  EXPECT_FALSE(physics::Raycast(s.scene(), Vec3(0), kZ, 100, 0).has_value());
  // The query spans z from 4.5 to 10.5 and so reaches both boxes; it is the mask that leaves the
  // far one out.
  EXPECT_EQ(
      physics::OverlapBox(s.scene(), {0, 0, 7.5f}, Vec3(1, 1, 3), engine::Identity(), 1u << 3),
      std::vector<Collider*>{&near});
}

TEST(Queries, OverlapIntoABufferReplacesItsContents) {
  PhysicsScene s;
  auto& a = s.Box({0, 0, 5}, Vec3(1), engine::Identity(), 3);
  auto& b = s.Box({0, 0, 10}, Vec3(1), engine::Identity(), 5);
  std::vector<Collider*> out{&b, &b, &b};  // stale contents from an earlier query
  physics::OverlapBox(s.scene(), {0, 0, 7.5f}, Vec3(1, 1, 3), engine::Identity(), ~0u, out);
  EXPECT_EQ(out, (std::vector<Collider*>{&a, &b}));
  physics::OverlapBox(s.scene(), {0, 0, 7.5f}, Vec3(1, 1, 3), engine::Identity(), 1u << 5, out);
  EXPECT_EQ(out, std::vector<Collider*>{&b});
  // A query that meets nothing must still empty the buffer, or the caller would read the previous
  // answer as this one.
  physics::OverlapBox(s.scene(), {0, 0, 50}, Vec3(1), engine::Identity(), ~0u, out);
  EXPECT_TRUE(out.empty());
}

TEST(Queries, TriggersAreSeenUnlessFilteredOut) {
  PhysicsScene s;
  auto& trigger = s.Box({0, 0, 5}, Vec3(1));
  trigger.SetTrigger(true);
  auto& wall = s.Box({0, 0, 10}, Vec3(1));
  EXPECT_EQ(s.world().Raycast(Vec3(0), kZ, 100)->collider, &trigger);
  QueryFilter solidOnly;
  // Set on a filter of its own, since the default one reports triggers along with solid colliders.
  solidOnly.includeTriggers = false;
  EXPECT_EQ(s.world().Raycast(Vec3(0), kZ, 100, solidOnly)->collider, &wall);
  EXPECT_EQ(s.world().OverlapBox({0, 0, 7.5f}, Vec3(1, 1, 3), engine::Identity()).size(), 2u);
  EXPECT_EQ(s.world().OverlapBox({0, 0, 7.5f}, Vec3(1, 1, 3), engine::Identity(), solidOnly),
            std::vector<Collider*>{&wall});
}

TEST(Queries, DisabledHiddenAndDestroyedCollidersAreNeverFound) {
  PhysicsScene s;
  GameObject& car = s.Object("car", {0, 0, 5});
  GameObject& part = s.Object("part", {0, 0, 5}, engine::Identity(), &car.transform());
  auto& box = part.AddComponent<BoxCollider>();
  auto& board = s.Box({0, 0, 10}, Vec3(1));
  board.SetEnabled(false);
  s.Step();
  // Each call asks the world afresh, so the lines below see every change as soon as it is made,
  // without a step. Null stands for no hit.
  auto hitOf = [&] {
    auto h = s.world().Raycast(Vec3(0), kZ, 100);
    return h ? h->collider : nullptr;
  };
  // Spans z from 3.5 to 11.5, enough for both the part at 5 and the board at 10.
  auto overlap = [&] {
    return s.world().OverlapBox({0, 0, 7.5f}, Vec3(1, 1, 4), engine::Identity());
  };
  EXPECT_EQ(hitOf(), &box);

  car.SetActive(false);  // hides the part below it
  EXPECT_EQ(hitOf(), nullptr);
  EXPECT_TRUE(overlap().empty());

  board.SetEnabled(true);  // switched on at run time, found at once
  EXPECT_EQ(hitOf(), &board);
  EXPECT_EQ(overlap(), std::vector<Collider*>{&board});

  car.SetActive(true);
  EXPECT_EQ(hitOf(), &box);
  s.scene().Destroy(car);  // found no more from the moment it is asked for
  EXPECT_EQ(hitOf(), &board);
  // Asked again after a step, to show that the destroyed part does not come back once the step has
  // run.
  s.Step();
  EXPECT_EQ(hitOf(), &board);
}

TEST(Queries, OverlapsComeInRegistrationOrderAndTiesGoToTheFirst) {
  PhysicsScene s;
  std::vector<Collider*> made;
  // Placed from x = 7.5 down to 0, so registration order is the reverse of order along x. A result
  // sorted by position would fail.
  for (int i = 0; i < 6; ++i) made.push_back(&s.Box({(5 - i) * 1.5f, 0, 0}, Vec3(1)));
  auto& twin = s.Box({0, 0, 0}, Vec3(1));  // same place as made[5]
  s.Step();
  auto found = s.world().OverlapBox(Vec3(3.75f, 0, 0), Vec3(10, 1, 1), engine::Identity());
  std::vector<Collider*> expect = made;
  expect.push_back(&twin);
  EXPECT_EQ(found, expect);
  // The ray meets made[5] and its twin at the same distance, 4.5; the one registered first wins.
  EXPECT_EQ(s.world().Raycast({-5, 0, 0}, kX, 100)->collider, made[5]);
}

// A car that drives on in its Update and a rider that aims at it in its Update: the rider sees
// where the car is now, whatever their order in the frame.
struct Driver : engine::Component {
  float speed = 30;
  void Update() override {
    transform().SetPosition(transform().position() + Vec3(0, 0, speed * time().deltaTime));
  }
};
struct Aimer : engine::Component {
  Collider* target = nullptr;
  // Compared at the end: each update must have produced a hit, so a single stale frame fails the
  // test.
  int hits = 0, frames = 0;
  void Update() override {
    ++frames;
    Vec3 at = target->transform().position();
    // Starts 10 to the left of the car's current position. The car is 2 wide, so its side is 9
    // away; a shape left at an earlier position along z would show up as a miss once the car has
    // outrun its length.
    auto h = physics::World::Of(scene()).Raycast(at + Vec3(-10, 0, 0), kX, 20);
    if (h && h->collider == target && std::fabs(h->distance - 9) < 1e-3f) ++hits;
  }
};

TEST(Queries, FollowCollidersThatMovedSinceTheLastStep) {
  for (bool aimerFirst : {true, false}) {
    PhysicsScene s;
    Aimer* aimer = nullptr;
    if (aimerFirst) aimer = &s.Object("rider").AddComponent<Aimer>();
    BoxCollider& car = s.Box(Vec3(0), Vec3(2, 3, 6));
    car.gameObject().AddComponent<Driver>();
    if (!aimerFirst) aimer = &s.Object("rider").AddComponent<Aimer>();
    // Must be set before the first step, because the aimer's update dereferences it.
    aimer->target = &car;
    s.Step(300);  // 150 units, far beyond any fat box
    EXPECT_EQ(aimer->hits, aimer->frames) << "aimer first: " << aimerFirst;
  }
}

// A long box turning about its object's origin a little every frame (so that its shape is often
// left stale between steps) is found at its tip after each step, and its tip is where it is.
TEST(Queries, FindTurningCollidersAtTheirTips) {
  PhysicsScene s;
  BoxCollider& arm = s.Box(Vec3(0), Vec3(1, 1, 20));
  // Shifts the box so that it runs from the object's origin to 20 units ahead. Turning the object
  // then sweeps the tip while the near end stays put.
  arm.SetCenter(Vec3(0, 0, 10));
  for (int frame = 0; frame < 240; ++frame) {
    // At half a degree a frame the tip moves about 0.17 units; at 4 degrees it moves about 1.4,
    // more than the arm's thickness.
    const float yaw = frame * (frame < 120 ? 0.5f : 4.f);  // slow, then fast
    const Vec3 at(frame * 0.05f, 0, 0);
    arm.transform().SetPositionAndRotation(at, engine::Euler(0, yaw, 0));
    s.Step();
    const Vec3 f = arm.transform().forward();
    // Starts 25 out and looks back along the arm, so the end face at 20 is 5 away if the shape has
    // today's angle.
    auto h = s.world().Raycast(at + f * 25.f, -f, 10);
    ASSERT_TRUE(h.has_value()) << frame;
    EXPECT_EQ(h->collider, &arm);
    EXPECT_NEAR(h->distance, 5, 1e-3f) << frame;
    // Centred 0.3 short of the tip, where a box left at a clearly different angle would no longer
    // be.
    auto found = s.world().OverlapBox(at + f * 19.7f, Vec3(0.2f), engine::Identity());
    EXPECT_EQ(found, std::vector<Collider*>{&arm}) << frame;
  }
}

// A collider that is not live is passed over by the step while it moves (a rider's body and
// board ride along switched off); whichever way it comes alive, the very next query finds it
// where it is and not where it was.
TEST(Queries, FindCollidersThatMovedWhileNotLiveOnceTheyAreLive) {
  enum class Revive { Enabled, ParentShown, Unparented };
  for (Revive how : {Revive::Enabled, Revive::ParentShown, Revive::Unparented}) {
    SCOPED_TRACE(static_cast<int>(how));
    PhysicsScene s;
    GameObject& rider = s.Object("rider");
    GameObject& part = s.Object("body", Vec3(0), engine::Identity(), &rider.transform());
    auto& box = part.AddComponent<BoxCollider>();
    s.Step();
    if (how == Revive::Enabled)
      box.SetEnabled(false);
    else
      rider.SetActive(false);
    for (int frame = 1; frame <= 60; ++frame) {  // 120 units on, far past its leaf
      rider.transform().SetPosition({0, 0, 2.f * frame});
      s.Step();
    }
    EXPECT_FALSE(s.world().Raycast({-5, 0, 120}, kX, 10).has_value());
    switch (how) {
      case Revive::Enabled:
        box.SetEnabled(true);
        break;
      case Revive::ParentShown:
        rider.SetActive(true);
        break;
      case Revive::Unparented:
        // Leaving the hidden parent makes the part visible again. Passing true keeps its world
        // position, so it is expected at z = 120 like in the other two cases.
        part.transform().SetParent(nullptr, true);
        break;
    }
    // No step runs between the revival and this query; the query itself has to find the new place.
    auto h = s.world().Raycast({-5, 0, 120}, kX, 10);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->collider, &box);
    // The place where the box was last live must be empty as well, or it would be found twice.
    EXPECT_TRUE(s.world().OverlapBox(Vec3(0), Vec3(1), engine::Identity()).empty());
  }
}

// The parts of cars (colliders on transforms below the one that moves) are found where they
// are after each step: one car drives on faster per frame than its part is wide, then is hung
// under another object; the other swings from side to side, each frame undoing the last, while
// its part is moved on its own.
TEST(Queries, FindThePartsOfMovingObjectsWhereTheyAre) {
  PhysicsScene s;
  auto carWithPart = [&](const char* name, Vec3 at) -> Collider& {
    GameObject& car = s.Object(name, at);
    GameObject& body = s.Object("body", at + Vec3(0, 0, 2), engine::Identity(), &car.transform());
    GameObject& hook = s.Object("hook", at + Vec3(0, 0, 20), engine::Identity(), &body.transform());
    return hook.AddComponent<BoxCollider>();
  };
  Collider& driven = carWithPart("driven", Vec3(0));
  Collider& swung = carWithPart("swung", {0, 0, -100});
  // The collider sits on the hook, its parent is the body, and the body's parent is the car. Only
  // the car is moved here, two levels above the shape.
  engine::Transform& driver = *driven.transform().parent()->parent();
  engine::Transform& swinger = *swung.transform().parent()->parent();
  GameObject& trailer = s.Object("trailer", {0, 0, -50});
  for (int frame = 0; frame < 200; ++frame) {
    driver.SetPositionAndRotation({frame * 2.f, 0, 0}, engine::Euler(0, frame * 0.1f, 0));
    // Reparented after this frame's move and before the step, so both changes have to reach the
    // hook together.
    if (frame == 150) driver.SetParent(&trailer.transform(), true);
    // At 20 units ahead, 1.7 degrees swings the hook about 0.6 to either side, so it shifts by
    // roughly 1.2 each frame, more than its own width.
    swinger.SetRotation(engine::Euler(0, frame % 2 ? 1.7f : -1.7f, 0));
    if (frame == 120) swung.transform().SetLocalPosition({0, 0, 22});
    s.Step();
    for (Collider* part : {&driven, &swung}) {
      // Read after the step, so the expected place comes from the transforms and not from the
      // physics world.
      const Vec3 p = part->transform().position();
      auto h = s.world().Raycast(p + Vec3(0, 10, 0), Vec3(0, -1, 0), 20);
      ASSERT_TRUE(h.has_value()) << frame;
      EXPECT_EQ(h->collider, part);
      EXPECT_NEAR(h->distance, 9.5f, 1e-3f) << frame;
    }
  }
}

// The step hears of moves from the transforms it watches; a part whose pose nobody reads stays
// dirty, and a move of its car above would then not reach it. Cars that creep (inside their
// leaves), stand for a step or many and jump aside (out of them), their poses never read by the
// test, are found where they are and not where they were, whenever they are asked for.
TEST(Queries, FindPartsOfCarsThatCreepStandAndJumpUnlookedAt) {
  struct Script {
    const char* name;
    std::string moves;  // a frame each: c creeps 0.1 on, j jumps 30 aside, . stands
  };
  const std::vector<Script> scripts = {
      {"creep then jump", "cccj.cj..ccj"},
      {"stand a frame before each jump", "cc.jc.jc.j"},
      {"stand long", "cc.........................j...c.......j"},
      {"stand from the start", "..........j..j"},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    PhysicsScene s;
    GameObject& car = s.Object("car", Vec3(0));
    GameObject& body = s.Object("body", Vec3(0, 0, 1), engine::Identity(), &car.transform());
    GameObject& hook = s.Object("hook", Vec3(0, 0, 4), engine::Identity(), &body.transform());
    hook.AddComponent<BoxCollider>().SetSize(Vec3(1));
    s.Step();
    Vec3 at(0), was(0);
    for (std::size_t frame = 0; frame < script.moves.size(); ++frame) {
      const char m = script.moves[frame];
      if (m != '.') {
        // Keeps the place before the latest move, which must be found empty after a jump.
        was = at;
        at += m == 'c' ? Vec3(0.1f, 0, 0) : Vec3(0, 0, 30);
        car.transform().SetLocalPosition(at);
      }
      s.Step();
      // Queries run right after a jump, when the old and new places are 30 apart and cannot be
      // confused. After a creep of 0.1 the box would still cover its old place.
      if (m != 'j' && frame + 1 != script.moves.size()) continue;
      // The hook hangs 4 ahead of the car, and the car never turns. Adding the offset by hand
      // avoids reading the hook's transform, which would spoil the case under test.
      const Vec3 tip = at + Vec3(0, 0, 4);
      EXPECT_EQ(s.world().OverlapBox(tip, Vec3(0.2f), engine::Identity()).size(), 1u) << frame;
      EXPECT_TRUE(s.world().OverlapBox(was + Vec3(0, 0, 4), Vec3(0.2f), engine::Identity()).empty())
          << frame;
    }
  }
}

TEST(Queries, SeeCollidersAddedThisFrameWhereverTheyArePlaced) {
  PhysicsScene s;
  s.Step();
  GameObject& g = s.scene().CreateObject("late");
  auto& box = g.AddComponent<BoxCollider>();  // registered at the origin...
  g.transform().SetPosition({50, 0, 0});      // ...then placed
  auto h = s.world().Raycast({40, 0, 0}, kX, 20);
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->collider, &box);
  EXPECT_NEAR(h->distance, 9.5f, kEps);
  EXPECT_TRUE(s.world().OverlapBox(Vec3(0), Vec3(1), engine::Identity()).empty());
}

TEST(Queries, ManyCollidersAlongARoad) {
  PhysicsScene s;
  std::vector<BoxCollider*> cars;
  // Three lanes at x = 0, 4 and 8, with 7 units along z from one car to the next, so cars in the
  // same lane are 21 apart.
  for (int i = 0; i < 3000; ++i) cars.push_back(&s.Box({(i % 3) * 4.f, 1.5f, i * 7.f}, {2, 3, 6}));
  s.Mesh(Strip(2000, 10.f, 20.f));
  s.Step();
  for (int i : {0, 1234, 2999}) {
    // Starts 10 behind the car's centre. Half of its length of 6 is 3, which leaves 7 to its rear
    // face.
    Vec3 behind{(i % 3) * 4.f, 1.5f, i * 7.f - 10};
    auto h = s.world().Raycast(behind, kZ, 50, {1u, false});
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->collider, cars[i]);
    EXPECT_NEAR(h->distance, 7, kEps);
    auto found =
        s.world().OverlapBox({(i % 3) * 4.f, 1.5f, i * 7.f}, Vec3(0.5f), engine::Identity());
    EXPECT_EQ(found, std::vector<Collider*>{cars[i]});
  }
  // x = 2 runs between the lanes, whose cars cover -1 to 1 and 3 to 5, so the ray reaches the road
  // without meeting a car.
  auto ground = s.world().Raycast({2, 10, 12345}, -kY, 20);
  ASSERT_TRUE(ground.has_value());
  EXPECT_EQ(ground->collider->shape(), physics::ShapeType::Mesh);
  EXPECT_NEAR(ground->distance, 10, kEps);
}

// Colliders wider than any car (triggers across the road, the death zone under a level) are
// kept apart from the rest; growing into that size and shrinking back, a box is found alike,
// in registration order among the others, and respects layer masks.
TEST(Queries, FindCollidersOfEverySizeAsTheyGrowAndShrink) {
  PhysicsScene s;
  BoxCollider& before = s.Box({0, 0, -3}, Vec3(1));
  BoxCollider& zone = s.Box({0, -5, 0}, Vec3(2), engine::Identity(), 3);
  BoxCollider& after = s.Box({0, 0, 3}, Vec3(1));
  for (float size : {2.f, 900.f, 60.f, 2.f, 5000.f}) {
    zone.SetSize(Vec3(size, 2, size));
    s.Step();
    // Half a unit inside the corner, where bounds left from a smaller size would miss: 29.5 for a
    // size of 60, 2499.5 for 5000.
    const float edge = size / 2 - 0.5f;
    auto h = s.world().Raycast({edge, 10, edge}, -kY, 40);
    ASSERT_TRUE(h.has_value()) << size;
    EXPECT_EQ(h->collider, &zone) << size;
    // The height stays 2 at every size, so the top is always at y = -5 + 1 = -4, 14 below the
    // ray's start.
    EXPECT_NEAR(h->distance, 14, kEps) << size;
    EXPECT_FALSE(s.world().Raycast({edge, 10, edge}, -kY, 40, {~(1u << 3), true}).has_value());
    // Reaches y from -6 to 0 and z from -4 to 4, which takes in all three boxes. The zone was
    // registered second and must stay in the middle even while it is kept apart from the others.
    auto found = s.world().OverlapBox({0, -3, 0}, Vec3(2, 3, 4), engine::Identity());
    EXPECT_EQ(found, (std::vector<Collider*>{&before, &zone, &after})) << size;
    auto far = s.world().OverlapBox({edge, -5, edge}, Vec3(0.2f), engine::Identity());
    EXPECT_EQ(far, std::vector<Collider*>{&zone}) << size;
  }
}

// Each field a shape depends on is seen from the step after it changed, on an object that
// stands still.
TEST(Queries, SeeEachShapeFieldChangedBeforeTheStep) {
  struct Case {
    const char* name;
    std::function<Collider&(PhysicsScene&)> make;
    std::function<void(Collider&)> edit;
    // A point outside the shape as built and inside it after the edit. A size of 9 along z, for
    // instance, reaches 4.5 and so covers z = 4.
    Vec3 newlyInside;
  };
  auto box = [](PhysicsScene& s) -> Collider& { return s.Box(Vec3(0), Vec3(1)); };
  auto sphere = [](PhysicsScene& s) -> Collider& { return s.Sphere(Vec3(0), 0.5f); };
  auto capsule = [](PhysicsScene& s) -> Collider& { return s.Capsule(Vec3(0), 0.5f, 2); };
  auto rider = [](PhysicsScene& s) -> Collider& { return s.Controller(Vec3(0)); };
  // Wraps an edit of a concrete collider as one taking a Collider. The pointer only supplies the
  // type and is never dereferenced, so the null ones below will do. The cast is unchecked: the
  // row's make function must build that same type.
  auto as = [](auto* kind, auto f) {
    return [f](Collider& c) { f(static_cast<std::remove_pointer_t<decltype(kind)>&>(c)); };
  };
  BoxCollider* b = nullptr;
  SphereCollider* sp = nullptr;
  CapsuleCollider* cp = nullptr;
  CharacterController* cc = nullptr;
  const Case cases[] = {
      {"box center",
       box,
       as(b,
          [](auto& c) {
            c.SetCenter({0, 0, 5});
          }),
       {0, 0, 5}},
      {"box size",
       box,
       as(b,
          [](auto& c) {
            c.SetSize({1, 1, 9});
          }),
       {0, 0, 4}},
      {"sphere center",
       sphere,
       as(sp,
          [](auto& c) {
            c.SetCenter({0, 0, 5});
          }),
       {0, 0, 5}},
      {"sphere radius", sphere, as(sp, [](auto& c) { c.SetRadius(3); }), {0, 0, 2.5f}},
      {"capsule center",
       capsule,
       as(cp,
          [](auto& c) {
            c.SetCenter({0, 0, 5});
          }),
       {0, 0, 5}},
      {"capsule radius", capsule, as(cp, [](auto& c) { c.SetRadius(2); }), {1.8f, 0, 0}},
      {"capsule height", capsule, as(cp, [](auto& c) { c.SetHeight(8); }), {0, 3.5f, 0}},
      {"rider center",
       rider,
       as(cc,
          [](auto& c) {
            // The rider's fields are assigned directly, not through a setter, so nothing announces
            // the change and the step has to pick it up from the values.
            c.center = {0, 6, 0};
          }),
       {0, 6, 0}},
      {"rider radius", rider, as(cc, [](auto& c) { c.radius = 2; }), {1.8f, 1, 0}},
      {"rider height", rider, as(cc, [](auto& c) { c.height = 8; }), {0, 4.5f, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PhysicsScene s;
    Collider& c = k.make(s);
    auto found = [&] {
      return s.world().OverlapBox(k.newlyInside, Vec3(0.05f), engine::Identity());
    };
    s.Step(2);
    // Proves that the point was outside before the edit; without this the check at the end could
    // pass for a shape that never changed.
    ASSERT_TRUE(found().empty());
    k.edit(c);
    s.Step();
    EXPECT_EQ(found(), std::vector<Collider*>{&c});
  }
}

TEST(Queries, ZeroDirectionFindsNothing) {
  PhysicsScene s;
  s.Box(Vec3(0), Vec3(2));
  // A zero vector cannot be normalised, so the query has to answer with no hit rather than a
  // distance that is not a number.
  EXPECT_FALSE(s.world().Raycast({-5, 0, 0}, Vec3(0), 100).has_value());
}

}  // namespace
}  // namespace physics_test
