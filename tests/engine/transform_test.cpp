#include "engine/transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "support/test_runtime.h"

using engine::Euler;
using engine::Vec3;

namespace {

void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(EulerTest, YawNinetyFacesPlusX) {
  ExpectNear(Euler(0, 90, 0) * engine::kForward, Vec3(1, 0, 0));
  float y = 30;
  ExpectNear(Euler(0, y, 0) * engine::kForward,
             Vec3(std::sin(glm::radians(y)), 0, std::cos(glm::radians(y))));
}

TEST(EulerTest, ComposesZThenXThenY) {
  engine::Quat expected = engine::AngleAxis(40, {0, 1, 0}) * engine::AngleAxis(20, {1, 0, 0}) *
                          engine::AngleAxis(10, {0, 0, 1});
  Vec3 p(0.3f, -0.7f, 1.1f);
  ExpectNear(Euler(20, 40, 10) * p, expected * p);
}

TEST(EulerTest, RoundTripsIntoZeroTo360) {
  struct Case {
    Vec3 in, out;
  } cases[] = {{{0, 0, 0}, {0, 0, 0}},
               {{10, 20, 30}, {10, 20, 30}},
               {{0, -90, 0}, {0, 270, 0}},
               {{-30, 200, 5}, {330, 200, 5}},
               {{0, 450, 0}, {0, 90, 0}}};
  for (const Case& c : cases) {
    Vec3 e = engine::EulerAngles(Euler(c.in));
    ExpectNear(e, c.out, 1e-2f);
    EXPECT_GE(e.y, 0);
    EXPECT_LT(e.y, 360);
  }
}

TEST(LookRotationTest, ForwardAndUpAndZero) {
  engine::Quat q = engine::LookRotation({1, 0, 0});
  ExpectNear(q * engine::kForward, {1, 0, 0});
  ExpectNear(q * engine::kUp, {0, 1, 0});
  engine::Quat id = engine::LookRotation({0, 0, 0});
  ExpectNear(id * engine::kForward, {0, 0, 1});
  // Straight up still points the forward up.
  ExpectNear(engine::LookRotation({0, 5, 0}) * engine::kForward, {0, 1, 0});
}

TEST(TransformTest, ParentingKeepsWorldPoseAndMapsPoints) {
  testing_support::TestRuntime rt;
  auto& parent = rt.scene().CreateObject("parent");
  auto& child = rt.scene().CreateObject("child");
  parent.transform().SetPosition({10, 0, 0});
  parent.transform().SetRotation(Euler(0, 90, 0));
  parent.transform().SetLocalScale({2, 2, 2});
  child.transform().SetPosition({10, 0, 5});
  child.transform().SetRotation(Euler(0, 45, 0));
  child.transform().SetParent(&parent.transform());

  ExpectNear(child.transform().position(), {10, 0, 5});
  ExpectNear(child.transform().eulerAngles(), {0, 45, 0}, 1e-2f);
  // Local +z of the parent is world +x; scale 2 doubles the step.
  ExpectNear(parent.transform().TransformPoint({0, 0, 1}), {12, 0, 0});
  ExpectNear(parent.transform().InverseTransformPoint({12, 0, 0}), {0, 0, 1});
  ExpectNear(parent.transform().TransformDirection({0, 0, 1}), {1, 0, 0});
  ExpectNear(parent.transform().right(), {0, 0, -1});

  // Moving the parent carries the child along.
  parent.transform().SetPosition({0, 0, 0});
  ExpectNear(child.transform().position(), {0, 0, 5});
  child.transform().SetParent(nullptr);
  ExpectNear(child.transform().position(), {0, 0, 5});
  EXPECT_TRUE(parent.transform().children().empty());
}

TEST(TransformTest, RefusesACycle) {
  testing_support::TestRuntime rt;
  auto& a = rt.scene().CreateObject("a");
  auto& b = rt.scene().CreateObject("b", &a.transform());
  a.transform().SetParent(&b.transform());
  EXPECT_EQ(a.transform().parent(), nullptr);
  EXPECT_EQ(b.transform().parent(), &a.transform());
}

// The cached world pose of a grandchild, read after every kind of change above it, is exactly
// what walking the chain gives, and its world version moves on.
TEST(TransformTest, CachedWorldPoseFollowsEveryChangeAboveIt) {
  testing_support::TestRuntime rt;
  auto& top = rt.scene().CreateObject("top");
  auto& mid = rt.scene().CreateObject("mid", &top.transform());
  auto& leaf = rt.scene().CreateObject("leaf", &mid.transform());
  auto& other = rt.scene().CreateObject("other");
  other.transform().SetPosition({-3, 1, 2});
  mid.transform().SetLocalPosition({1, 2, 3});
  leaf.transform().SetLocalPosition({0.5f, 0, -1});
  leaf.transform().SetLocalRotation(Euler(10, 20, 30));
  engine::Transform& t = leaf.transform();
  auto walked = [&] {  // composed from the top down
    std::vector<const engine::Transform*> chain;
    for (const engine::Transform* p = &t; p; p = p->parent()) chain.insert(chain.begin(), p);
    engine::Quat r = chain[0]->localRotation();
    Vec3 s = chain[0]->localScale();
    for (std::size_t i = 1; i < chain.size(); ++i) {
      r = glm::normalize(r * chain[i]->localRotation());
      s = s * chain[i]->localScale();
    }
    return std::make_pair(r, s);
  };
  struct Change {
    const char* what;
    std::function<void()> apply;
  } changes[] = {
      {"top moves",
       [&] {
         top.transform().SetLocalPosition({5, 0, 0});
       }},
      {"top turns", [&] { top.transform().SetLocalRotation(Euler(0, 90, 0)); }},
      {"top grows",
       [&] {
         top.transform().SetLocalScale({2, 3, 4});
       }},
      {"mid placed in world",
       [&] {
         mid.transform().SetPosition({7, 7, 7});
       }},
      {"mid turned in world", [&] { mid.transform().SetRotation(Euler(0, 0, 45)); }},
      {"mid re-parented", [&] { mid.transform().SetParent(&other.transform(), false); }},
      {"other moves",
       [&] {
         other.transform().SetLocalPosition({0, -9, 0});
       }},
      {"mid unparented", [&] { mid.transform().SetParent(nullptr, true); }},
  };
  for (const Change& c : changes) {
    std::uint32_t before = t.worldVersion();
    Vec3 positionBefore = t.position();
    c.apply();
    EXPECT_GT(t.worldVersion(), before) << c.what;
    EXPECT_EQ(t.position(), t.parent()->TransformPoint(t.localPosition())) << c.what;
    auto [r, s] = walked();
    EXPECT_EQ(t.rotation(), r) << c.what;
    EXPECT_EQ(t.lossyScale(), s) << c.what;
    if (std::string(c.what) != "mid unparented") {
      EXPECT_NE(t.position(), positionBefore) << c.what;
    }
  }
  // Reading does not move the version; a change elsewhere does not either.
  std::uint32_t v = t.worldVersion();
  t.position();
  rt.scene().CreateObject("unrelated").transform().SetPosition({1, 1, 1});
  EXPECT_EQ(t.worldVersion(), v);
}

// Children are kept in the order they were added, in the transform while they are few and on
// the heap beyond: re-parenting, removing one from the middle and destroying the parent work
// the same on either side of that line.
// The odometer of a transform without a parent bounds its net motion between two readings from
// below by nothing and from above by what it sums, whatever path it took; a change it does not
// sum (scale, parent) makes the readings incomparable.
TEST(TransformTest, OdometerNeverFallsShortOfTheNetMotion) {
  testing_support::TestRuntime rt;
  engine::Transform& t = rt.scene().CreateObject("car").transform();
  t.TrackMotion();
  const auto start = t.odometer();
  const Vec3 p0 = t.position();
  const engine::Quat q0 = t.rotation();
  for (int i = 1; i <= 200; ++i) {  // back and forth, turning both ways
    const float s = std::sin(i * 0.1f);
    t.SetPositionAndRotation(p0 + Vec3(3 * s, 0.1f * i, -2 * s), Euler(0, 40 * s, 5 * s));
    const auto now = t.odometer();
    const Vec3 net = t.position() - p0;
    for (int a = 0; a < 3; ++a) {
      EXPECT_GE(now.ahead[a] - start.ahead[a], std::max(0.f, net[a]) - 1e-4f) << i;
      EXPECT_GE(now.behind[a] - start.behind[a], std::max(0.f, -net[a]) - 1e-4f) << i;
    }
    const engine::Quat q = t.rotation();
    const float d =
        std::min(glm::length(glm::vec4(q.x - q0.x, q.y - q0.y, q.z - q0.z, q.w - q0.w)),
                 glm::length(glm::vec4(q.x + q0.x, q.y + q0.y, q.z + q0.z, q.w + q0.w)));
    EXPECT_GE(now.turn - start.turn, d - 1e-5f) << i;
    EXPECT_EQ(now.jumps, start.jumps);
  }
  auto jumps = t.odometer().jumps;
  t.SetLocalScale(Vec3(2));
  EXPECT_GT(t.odometer().jumps, jumps);
  jumps = t.odometer().jumps;
  engine::Transform& other = rt.scene().CreateObject("trailer").transform();
  t.SetParent(&other);
  EXPECT_GT(t.odometer().jumps, jumps);
}

TEST(TransformTest, ReachFromTopHoldsTheWorldPosition) {
  // Chains turned, scaled (mirrored too) and far from the origin: the world position always lies
  // within the reach of the top's, and a chain of one is its own top.
  struct Level {
    Vec3 position, euler, scale;
  };
  const std::vector<std::vector<Level>> chains = {
      {{{20000, 5, -15000}, {0, 37, 0}, {1, 1, 1}}},
      {{{20000, 5, -15000}, {0, 37, 0}, {1, 1, 1}}, {{0, 2.7f, 0}, {0, 0, 0}, {1, 1, 1}}},
      {{{-300, 2, 800}, {10, 200, 5}, {2, 2, 2}},
       {{0.3f, 1.3f, 0.2f}, {0, -80, 0}, {1, -1.5f, 0.5f}},
       {{1, 0, -4}, {45, 0, 30}, {3, 3, 3}}},
      {{{19000, 0, 19000}, {0, 91, 0}, {1, 1, 1}},
       {{0, 0.5f, 0}, {0, 0, 0}, {0.9f, 0.9f, 0.9f}},
       {{1.5f, 1.6f, -3.4f}, {0, 180, 0}, {1, 1, 1}},
       {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
       {{-0.2f, 0.1f, 0.4f}, {30, 60, 90}, {1, 1, 1}}},
  };
  for (std::size_t c = 0; c < chains.size(); ++c) {
    testing_support::TestRuntime rt;
    engine::Transform* t = nullptr;
    for (const Level& l : chains[c]) {
      engine::Transform& next = rt.scene().CreateObject("part", t).transform();
      next.SetLocalPosition(l.position);
      next.SetLocalRotation(Euler(l.euler));
      next.SetLocalScale(l.scale);
      t = &next;
    }
    const engine::Transform::Reach r = t->ReachFromTop();
    EXPECT_EQ(r.top, chains[c][0].position) << c;
    EXPECT_LE(glm::distance(t->position(), r.top), r.distance) << c;
    if (chains[c].size() == 1) {
      EXPECT_LT(r.distance, 1.f) << c;
    }
  }
}

TEST(TransformTest, ChildrenKeepTheirOrderPastTheInlineOnes) {
  testing_support::TestRuntime rt;
  auto& parent = rt.scene().CreateObject("parent");
  auto& other = rt.scene().CreateObject("other");
  std::vector<engine::GameObject*> kids;
  for (int i = 0; i < 7; ++i) kids.push_back(&rt.scene().CreateObject("kid", &parent.transform()));
  auto list = [](const engine::Transform& t) {
    std::vector<engine::Transform*> out(t.children().begin(), t.children().end());
    return out;
  };
  std::vector<engine::Transform*> expected;
  for (auto* k : kids) expected.push_back(&k->transform());
  EXPECT_EQ(list(parent.transform()), expected);

  kids[2]->transform().SetParent(&other.transform());
  kids[5]->transform().SetParent(&other.transform());
  expected.erase(expected.begin() + 5);
  expected.erase(expected.begin() + 2);
  EXPECT_EQ(list(parent.transform()), expected);
  EXPECT_EQ(list(other.transform()),
            (std::vector<engine::Transform*>{&kids[2]->transform(), &kids[5]->transform()}));

  kids[2]->transform().SetParent(&parent.transform());
  expected.push_back(&kids[2]->transform());
  EXPECT_EQ(list(parent.transform()), expected);
  ASSERT_EQ(parent.transform().children().size(), 6u);
  EXPECT_EQ(parent.transform().children()[5], &kids[2]->transform());

  rt.scene().Destroy(parent);
  rt.Step();
  EXPECT_EQ(rt.scene().objectCount(), 2u);  // `other` and the kid it still holds
  EXPECT_EQ(list(other.transform()), std::vector<engine::Transform*>{&kids[5]->transform()});
}

}  // namespace
