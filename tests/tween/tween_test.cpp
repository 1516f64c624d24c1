/*
 * Checks curve evaluation, timed tweens and a move-only callable holder. Tweens are added to a
 * runner, and nothing moves until Advance passes it a time step; it then hands each interpolated
 * value to the tween's setter. The setters capture test locals by reference, so the assertions
 * read progress straight from those variables.
 */
#include "tween/tween.h"

#include <gtest/gtest.h>

namespace {

TEST(CurveTest, HermiteBetweenKeysClampedOutside) {
  tween::Curve lin = tween::Curve::Linear(0, 0, 1, 2);
  EXPECT_FLOAT_EQ(lin.Evaluate(0.25f), 0.5f);
  EXPECT_FLOAT_EQ(lin.Evaluate(-1), 0);
  // Past the last key the end value holds; extending the line would give 2.1.
  EXPECT_FLOAT_EQ(lin.Evaluate(1.05f), 2);

  tween::Curve ease = tween::Curve::EaseInOut(0, 0, 1, 1);
  EXPECT_FLOAT_EQ(ease.Evaluate(0.5f), 0.5f);
  // With flat tangents the cubic is 3t² - 2t³, so t = 0.1 gives 0.028.
  EXPECT_LT(ease.Evaluate(0.1f), 0.1f);  // flat start
  EXPECT_GT(ease.Evaluate(0.9f), 0.9f);  // flat end

  // A bump: 0 at the ends, 1 in the middle, flat at the top.
  tween::Curve bump({{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}});
  EXPECT_FLOAT_EQ(bump.Evaluate(0.5f), 1);
  EXPECT_FLOAT_EQ(bump.Evaluate(0.25f), 0.5f);
  EXPECT_FLOAT_EQ(bump.Evaluate(1.05f), 0);

  EXPECT_EQ(tween::Curve().Evaluate(0.3f), 0);
  EXPECT_EQ(tween::Curve({{0.2f, 7, 0, 0}}).Evaluate(5), 7);
}

TEST(TweenTest, OverlappingTweensEachRunToTheirEnd) {
  tween::Runner runner;
  float a = 0, b = 0;
  runner.Add(tween::FloatTween(0, 10, 0.5f, nullptr, [&](float v) { a = v; }));
  runner.Add(tween::FloatTween(0, 1, 1.0f, nullptr, [&](float v) { b = v; }));
  // Adding v * 0 leaves b unchanged, so this tween only adds to the active count.
  runner.Add(tween::FloatTween(100, 0, 1.0f, nullptr, [&](float v) { b += v * 0; }));
  runner.Advance(0.25f);
  EXPECT_FLOAT_EQ(a, 5);
  EXPECT_FLOAT_EQ(b, 0.25f);
  runner.Advance(0.25f);
  EXPECT_FLOAT_EQ(a, 10);
  EXPECT_EQ(runner.active(), 2u);
  // Overshoots to 1.5 s in total, yet b must land exactly on its end value.
  runner.Advance(1);
  EXPECT_FLOAT_EQ(b, 1);
  EXPECT_EQ(runner.active(), 0u);
}

TEST(TweenTest, EasedByACurveAndEndedWithItsTarget) {
  tween::Runner runner;
  auto curve = std::make_shared<tween::Curve>(tween::Curve::EaseInOut(0, 0, 1, 1));
  float v = 60;
  bool alive = true;
  runner.Add(tween::FloatTween(
      60, 100, 0.2f, curve, [&](float x) { v = x; }, [&] { return alive; }));
  runner.Advance(0.1f);
  EXPECT_NEAR(v, 80, 1e-3);
  alive = false;
  // Still running, the tween would reach about 93.75 here; the false predicate must drop it before
  // its setter is called.
  runner.Advance(0.05f);
  EXPECT_NEAR(v, 80, 1e-3);
  EXPECT_EQ(runner.active(), 0u);
}

TEST(TweenTest, TweensAddedWhileAdvancingStartNextTime) {
  tween::Runner runner;
  float inner = -1;
  runner.Add(tween::FloatTween(0, 1, 0, nullptr, [&](float) {
    runner.Add(tween::FloatTween(0, 1, 1, nullptr, [&](float x) { inner = x; }));
  }));
  runner.Advance(0.5f);
  EXPECT_EQ(inner, -1);
  // Half of the inner tween's one second: had the first Advance counted for it, this would give 1.
  runner.Advance(0.5f);
  EXPECT_FLOAT_EQ(inner, 0.5f);
}

// Callables small enough to sit inside and too big for it behave alike: called, moved (the
// source is left empty), and destroyed exactly once.
TEST(CallbackTest, SmallAndLargeCallablesAreCalledMovedAndDestroyedOnce) {
  struct Counted {
    int* destroyed;
    int* alive;
    Counted(int* d, int* a) : destroyed(d), alive(a) { ++*alive; }
    // A moved-from object is still destroyed, so moving must count up too or the tally would go
    // negative.
    Counted(Counted&& o) noexcept : destroyed(o.destroyed), alive(o.alive) { ++*alive; }
    ~Counted() { --*alive; }
  };
  int alive = 0, destroyed = 0;
  {
    // Capturing these 200 bytes makes the second lambda the large case.
    char big[200] = {1};
    Counted c1(&destroyed, &alive), c2(&destroyed, &alive);
    tween::Callback<int(int)> small = [c = std::move(c1)](int x) { return x + 1; };
    tween::Callback<int(int)> large = [c = std::move(c2), big](int x) { return x + big[0]; };
    EXPECT_EQ(small(1), 2);
    EXPECT_EQ(large(1), 2);
    tween::Callback<int(int)> moved = std::move(small);
    EXPECT_FALSE(small);
    EXPECT_EQ(moved(5), 6);
    // Assigning over a full callback must destroy the small callable it held, or alive would be 4
    // below.
    moved = std::move(large);
    EXPECT_FALSE(large);
    EXPECT_EQ(moved(5), 6);
    EXPECT_EQ(alive, 3);  // c1 and c2 moved from, plus the large one's copy held by `moved`
  }
  EXPECT_EQ(alive, 0);
  tween::Callback<void()> empty = nullptr;
  EXPECT_FALSE(empty);
}

}  // namespace
