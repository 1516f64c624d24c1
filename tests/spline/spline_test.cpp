#include "spline/spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using engine::Vec3;
using spline::Sample;
using spline::Spline;

constexpr double kPi = 3.14159265358979323846;

double Distance(glm::dvec3 a, glm::dvec3 b) {
  return glm::length(a - b);
}
double Distance(Vec3 a, Vec3 b) {
  return glm::length(glm::dvec3(a) - glm::dvec3(b));
}

// The length of the curve between two percents measured from its geometry alone, in `steps`
// steps of two half chords and the whole chord, Richardson-combined (fourth order in the step).
double MeasuredLength(const Spline& s, double from, double to, int steps = 1) {
  double sum = 0;
  for (int i = 0; i < steps; ++i) {
    double p0 = from + (to - from) * i / steps, p1 = from + (to - from) * (i + 1) / steps;
    glm::dvec3 a = s.PositionAt(p0), m = s.PositionAt(0.5 * (p0 + p1)), b = s.PositionAt(p1);
    sum += (4 * (Distance(a, m) + Distance(m, b)) - Distance(a, b)) / 3;
  }
  return sum;
}

// An arc of `degrees` on a horizontal circle of radius R around the origin, from +x towards +z.
struct Arc {
  static constexpr double R = 50;
  static constexpr double total = 300 * kPi / 180;
  Spline spline{Points()};
  static std::vector<Vec3> Points() {
    std::vector<Vec3> pts;
    for (int i = 0; i <= 60; ++i) {
      double a = total * i / 60;
      pts.emplace_back(R * std::cos(a), 0, R * std::sin(a));
    }
    return pts;
  }
  static double AngleOf(glm::dvec3 p) {
    double a = std::atan2(p.z, p.x);
    return a < -0.5 ? a + 2 * kPi : a;
  }
};

TEST(SplineStraight, TwoPointsGiveALineWithClampedEnds) {
  const Vec3 a(1, 2, 3), b(41, 2, -27);  // 50 units apart
  Spline s({a, b});
  EXPECT_NEAR(s.length(), 50.0, 1e-9);
  for (double p : {0.0, 0.1, 0.5, 0.73, 1.0}) {
    Sample x = s.Evaluate(p);
    EXPECT_LT(Distance(x.position, a + (b - a) * static_cast<float>(p)), 1e-4) << p;
    EXPECT_LT(glm::length(x.forward() - glm::normalize(b - a)), 1e-5) << p;
    EXPECT_DOUBLE_EQ(x.percent, p);
  }
  // Outside [0, 1] everything clamps to the ends.
  EXPECT_EQ(s.Evaluate(-0.5).percent, 0.0);
  EXPECT_LT(Distance(s.Evaluate(-0.5).position, a), 1e-5);
  EXPECT_EQ(s.Evaluate(1.5).percent, 1.0);
  EXPECT_LT(Distance(s.Evaluate(1.5).position, b), 1e-5);
  EXPECT_EQ(s.Evaluate(std::nan("")).percent, 0.0);
  EXPECT_NEAR(s.Length(0.75, 0.25), -25.0, 1e-9);
  EXPECT_NEAR(s.Length(-1.0, 2.0), 50.0, 1e-9);
  EXPECT_NEAR(s.Travel(0.5, 10.0), 0.7, 1e-12);
  EXPECT_NEAR(s.Travel(0.5, -10.0), 0.3, 1e-12);
  EXPECT_EQ(s.Travel(0.9, 100.0), 1.0);
  EXPECT_EQ(s.Travel(0.1, -100.0), 0.0);

  // The foot of the perpendicular, in double precision; past the ends, the end.
  Vec3 side = glm::normalize(glm::cross(b - a, Vec3(0, 1, 0)));
  Sample foot = s.Project(a + (b - a) * 0.3f + side * 4.f + Vec3(0, 2, 0));
  EXPECT_NEAR(foot.percent, 0.3, 1e-7);
  EXPECT_LT(Distance(foot.position, a + (b - a) * 0.3f), 1e-4);
  EXPECT_EQ(s.Project(a - (b - a)).percent, 0.0);
  EXPECT_EQ(s.Project(b + (b - a)).percent, 1.0);
  // A range narrower than where the foot lies gives the range's nearer end.
  EXPECT_NEAR(s.Project(a + (b - a) * 0.3f, 0.5, 0.8).percent, 0.5, 1e-12);
  EXPECT_NEAR(s.Project(a + (b - a) * 0.3f, 0.8, 0.5).percent, 0.5, 1e-12);
  EXPECT_NEAR(s.Project(a + (b - a) * 0.3f, 0.0, 0.2).percent, 0.2, 1e-12);
}

// Collinear points stay on their line however unevenly they are spaced, so on a line the
// position at percent p must be exactly p of the way; any error in the arc-length table or its
// inversion shows up directly.
TEST(SplineStraight, UnevenSpacingKeepsPercentProportionalToLength) {
  const glm::dvec3 dir(3, 1, 2);  // integer multiples of it are exact in float
  const double unit = glm::length(dir);
  std::vector<double> at = {0, 1, 11, 13, 43, 44, 90};
  std::vector<Vec3> pts;
  for (double k : at) pts.emplace_back(dir * k);
  Spline s(pts);
  EXPECT_NEAR(s.length(), 90 * unit, 1e-9);
  for (int k = 0; k <= 200; ++k) {
    double p = k / 200.0;
    EXPECT_LT(Distance(s.PositionAt(p), dir * (90.0 * p)), 1e-8) << p;
  }
  for (double k : at) EXPECT_NEAR(s.Project(Vec3(dir * k)).percent, k / 90.0, 1e-9) << k;
}

// On a curve the same shows as evenly spaced samples: a step of h percent-units of length is a
// chord of (almost exactly) h world units wherever it is taken, with control points bunched
// and spread.
TEST(SplineCurve, UnevenSpacingKeepsSamplesEvenlySpread) {
  std::vector<Vec3> pts = {{0, 0, 0},   {1, 0, 1},   {2, 0.5f, 1.5f}, {30, 2, 10},
                           {31, 2, 12}, {20, 4, 60}, {-40, 0, 70},    {-41, 0, 71}};
  Spline s(pts);
  for (const Vec3& p : pts) EXPECT_LT(Distance(s.Project(p).position, p), 1e-4);
  const double h = 0.25;
  for (int k = 0; k < 400; ++k) {
    double p = k / 400.0 * (1 - h / s.length());
    EXPECT_NEAR(MeasuredLength(s, p, p + h / s.length(), 8), h, 1e-7) << p;
  }
}

TEST(SplineCurve, CircularArcHasItsLengthAngleAndRadialProjections) {
  Arc arc;
  const Spline& s = arc.spline;
  EXPECT_NEAR(s.length() / (Arc::R * Arc::total), 1.0, 1e-3);
  for (int k = 0; k <= 100; ++k) {
    double p = k / 100.0;
    glm::dvec3 q = s.PositionAt(p);
    EXPECT_NEAR(Arc::AngleOf(q), p * Arc::total, 1e-4) << p;
    // Flat circle: forward is the tangent, up is world up. The reflected end tangents follow
    // the end chords, half a point spacing (2.5 degrees) off the circle's.
    Sample x = s.Evaluate(p);
    glm::dvec3 tangent(-std::sin(p * Arc::total), 0, std::cos(p * Arc::total));
    double off = (p < 0.05 || p > 0.95) ? 0.05 : 1e-3;
    EXPECT_LT(Distance(glm::dvec3(x.forward()), tangent), off) << p;
    EXPECT_NEAR(x.up().y, 1.0, 1e-6) << p;
  }
  const std::vector<Vec3> pts = Arc::Points();
  EXPECT_LT(glm::length(s.Evaluate(0).forward() - glm::normalize(pts[1] - pts[0])), 1e-5);
  EXPECT_LT(glm::length(s.Evaluate(1).forward() - glm::normalize(pts[60] - pts[59])), 1e-5);
  // Points inside and outside the circle project to the radial foot. The curve only follows the
  // circle to ~1e-4 between control points, and that wobble moves the foot more the farther the
  // point is from the curve.
  for (double angle : {0.3, 1.0, 2.5, 4.0, 4.9}) {
    for (double r : {30.0, 45.0, 49.0, 51.0, 60.0, 80.0}) {
      glm::dvec3 dir(std::cos(angle), 0, std::sin(angle));
      Sample x = s.Project(Vec3(dir * r + glm::dvec3(0, 3, 0)));
      EXPECT_NEAR(x.percent, angle / Arc::total, 2e-5) << angle << " " << r;
      EXPECT_LT(Distance(x.position, Vec3(dir * Arc::R)), 1e-4 + 2e-4 * std::fabs(r - Arc::R))
          << angle << " " << r;
    }
  }
}

// The sideways axis stays horizontal on climbs and descents (a banked frame would tip cars off
// their lanes), and forward follows the tangent up the hill.
TEST(SplineCurve, SidewaysAxisIsHorizontalOnAHill) {
  std::vector<Vec3> pts;
  for (int i = 0; i <= 40; ++i) {
    double a = i * 0.25;
    pts.emplace_back(60 * std::cos(a), 25 * std::sin(a * 0.7) + i * 2.0, 60 * std::sin(a));
  }
  Spline s(pts);
  double steepest = 0;
  for (int k = 1; k < 500; ++k) {
    double p = k / 500.0, h = 1e-3 / s.length();
    Sample x = s.Evaluate(p);
    glm::dvec3 tangent = glm::normalize(s.PositionAt(p + h) - s.PositionAt(p - h));
    EXPECT_NEAR(x.right().y, 0.0, 1e-5) << p;
    EXPECT_GT(x.up().y, 0.0) << p;
    EXPECT_LT(Distance(glm::dvec3(x.forward()), tangent), 1e-4) << p;
    steepest = std::max(steepest, std::fabs(tangent.y));
  }
  EXPECT_GT(steepest, 0.2);  // the road really climbs
}

// A hairpin: out along +z, a tight turn, back 6 units to the side. Points between the legs have
// a near candidate on each; only the globally nearest (within the range) is right. The oracle is
// a dense scan of the curve.
TEST(SplineProject, FindsTheGloballyNearestPointInAnyRange) {
  Spline s({{0, 0, 0}, {0, 0, 40}, {0, 0, 80}, {3, 0, 86}, {6, 0, 80}, {6, 0, 40}, {6, 0, 0}});
  const int n = 100000;
  std::vector<glm::dvec3> dense(n + 1);
  for (int i = 0; i <= n; ++i) dense[i] = s.PositionAt(static_cast<double>(i) / n);
  auto oracle = [&](glm::dvec3 q, double from, double to) {
    double best = std::min(Distance(s.PositionAt(from), q), Distance(s.PositionAt(to), q));
    for (int i = 0; i <= n; ++i)
      if (i >= from * n && i <= to * n) best = std::min(best, Distance(dense[i], q));
    return best;
  };

  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(-4, 10), y(-2, 3), z(-10, 95);
  const double ranges[][2] = {{0, 1}, {0, 0.45}, {0.55, 1}, {0.3, 0.7}, {0.48, 0.52}, {0.9, 1}};
  for (auto& range : ranges) {
    for (int i = 0; i < 60; ++i) {
      Vec3 q(x(rng), y(rng), z(rng));
      Sample got = s.Project(q, range[0], range[1]);
      ASSERT_GE(got.percent, range[0]);
      ASSERT_LE(got.percent, range[1]);
      // The sample is a point of the curve at its percent, and no point in range is nearer.
      EXPECT_LT(Distance(glm::dvec3(got.position), s.PositionAt(got.percent)), 1e-4);
      EXPECT_NEAR(Distance(s.PositionAt(got.percent), glm::dvec3(q)), oracle(q, range[0], range[1]),
                  1e-6)
          << q.x << " " << q.y << " " << q.z << " in " << range[0] << ".." << range[1];
    }
  }
  // Near the first leg but nearer the second: the second leg wins, unless the range excludes it.
  Vec3 between(3.5f, 0, 40);
  EXPECT_NEAR(s.Project(between).position.x, 6.0, 1e-4);
  EXPECT_GT(s.Project(between).percent, 0.5);
  EXPECT_NEAR(s.Project(between, 0.0, 0.45).position.x, 0.0, 1e-4);
  EXPECT_NEAR(s.Project(between, 0.0, 0.45).position.z, 40.0, 1e-4);
}

// A road wound into a 20 km ribbon with hills: the arc length measured along the geometry up to
// each metre must match the percent, with no drift over the whole road.
TEST(SplineLongRoad, PositionAtPercentIsAtThatArcLength) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> turn(-0.25, 0.25);
  std::vector<Vec3> pts;
  glm::dvec3 p(0);
  double heading = 0;
  for (int i = 0; i < 400; ++i) {
    pts.emplace_back(p);
    heading += turn(rng);
    p += glm::dvec3(std::sin(heading) * 50, 0, std::cos(heading) * 50);
    p.y = 30 * std::sin(i * 0.05);
  }
  Spline s(pts);
  ASSERT_GT(s.length(), 19000);
  const double step = 1.0;
  const int steps = static_cast<int>(s.length() / step);
  double measured = 0, worst = 0;
  for (int i = 1; i <= steps; ++i) {
    measured += MeasuredLength(s, (i - 1) * step / s.length(), i * step / s.length());
    worst = std::max(worst, std::fabs(measured - i * step));
  }
  EXPECT_LT(worst, 1e-4);
  // And a projection from just off the road lands on that arc length.
  for (double at : {0.1234567, 0.5, 0.987654321}) {
    Sample x = s.Evaluate(at);
    Sample back = s.Project(x.position + x.right() * 3.f + x.up() * 1.f);
    EXPECT_NEAR(back.percent * s.length(), at * s.length(), 5e-3) << at;
  }
}

TEST(SplineDegenerate, RepeatedAndMissingPoints) {
  // A repeated control point would give a zero tangent; it is one point.
  Spline repeated({{0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {0, 0, 10}, {0, 0, 20}});
  EXPECT_NEAR(repeated.length(), 20.0, 1e-9);
  EXPECT_LT(Distance(repeated.PositionAt(0.25), glm::dvec3(0, 0, 5)), 1e-6);
  EXPECT_NEAR(repeated.Project({1, 0, 15}).percent, 0.75, 1e-9);

  for (const std::vector<Vec3>& pts : {std::vector<Vec3>{}, std::vector<Vec3>{{2, 3, 4}},
                                       std::vector<Vec3>{{2, 3, 4}, {2, 3, 4}}}) {
    Spline s(pts);
    Vec3 at = pts.empty() ? Vec3(0) : pts[0];
    EXPECT_EQ(s.length(), 0.0);
    EXPECT_EQ(s.Evaluate(0.5).position, at);
    EXPECT_EQ(s.Project({9, 9, 9}).position, at);
    EXPECT_EQ(s.Travel(0.5, 10.0), 0.5);
    EXPECT_EQ(s.Length(0.0, 1.0), 0.0);
  }
}

}  // namespace

namespace {

bool SameBits(const Sample& a, const Sample& b) {
  return std::memcmp(&a.position, &b.position, sizeof a.position) == 0 &&
         std::memcmp(&a.rotation, &b.rotation, sizeof a.rotation) == 0 && a.percent == b.percent;
}

// A follower's hint is only a guess: wherever it points (the last piece, its neighbour, a stale
// or an impossible one), the sample is the one the search finds.
TEST(SplineEvaluateHint, GivesTheSameSampleWhateverItHolds) {
  Arc arc;
  const Spline& s = arc.spline;
  std::size_t hint = 0;
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> any(-0.1, 1.1);
  std::vector<double> percents;
  for (int i = 0; i <= 2000; ++i) percents.push_back(i / 2000.0);     // forward, step by step
  for (int i = 2000; i >= 0; i -= 7) percents.push_back(i / 2000.0);  // backward
  for (int i = 0; i < 500; ++i) percents.push_back(any(gen));         // jumps, and past the ends
  percents.push_back(std::nan(""));
  for (double p : percents) {
    ASSERT_TRUE(SameBits(s.Evaluate(p, hint), s.Evaluate(p))) << p;
  }
  for (std::size_t stale :
       {std::size_t{0}, std::size_t{5}, std::numeric_limits<std::size_t>::max()}) {
    hint = stale;
    EXPECT_TRUE(SameBits(s.Evaluate(0.61, hint), s.Evaluate(0.61)));
  }
  Spline point({Vec3(1, 2, 3)});
  hint = 3;
  EXPECT_TRUE(SameBits(point.Evaluate(0.5, hint), point.Evaluate(0.5)));
}

}  // namespace
