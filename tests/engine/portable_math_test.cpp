// The engine's own trigonometry: within one unit in the last place of the C library's double
// results, C's answers for zeros, infinities and NaN, and the same bits in every build (the
// checksum below is asserted natively and under node alike).
#include "engine/portable_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/math.h"

namespace {

namespace pm = engine::pmath;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

std::uint32_t Bits(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Distance in representable floats (both finite).
std::int64_t UlpDistance(float a, float b) {
  auto key = [](float v) {
    std::int64_t i = static_cast<std::int32_t>(Bits(v));
    return i < 0 ? std::int64_t{INT32_MIN} - i : i;
  };
  std::int64_t d = key(a) - key(b);
  return d < 0 ? -d : d;
}

// Arguments: the edges (integers from the continued fraction of pi/2 land within 4e-8 of a
// multiple of it, the hardest reductions), then a sweep over every magnitude a float angle
// can have.
std::vector<float> Angles() {
  std::vector<float> v = {0.f,        1e-30f,
                          1e-8f,      0.1f,
                          0.5f,       0.7853981f,
                          0.7853982f, 1.f,
                          1.5707963f, 1.5707964f,
                          3.1415925f, 3.1415927f,
                          4.712389f,  6.2831855f,
                          100.f,      1e4f,
                          12345.678f, 1e5f,
                          33554432.f, 33554436.f,
                          1e8f,       1e10f,
                          1e20f,      1e30f,
                          3.4e38f,    std::numeric_limits<float>::max(),
                          355.f,      52174.f,
                          260515.f,   573204.f,
                          4846147.f,  5419351.f};
  std::uint32_t s = 12345;
  for (int i = 0; i < 20000; ++i) {
    s = s * 1664525u + 1013904223u;
    // Exponents from 2^-20 to 2^60, any mantissa.
    float m = 1.f + static_cast<float>(s >> 9) / 8388608.f;
    v.push_back(std::ldexp(m, static_cast<int>(s % 81) - 20));
  }
  std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  return v;
}

std::vector<float> Unit() {
  std::vector<float> v = {0.f, 1e-30f, 1e-8f, 0.5f, 0.70710677f, 0.99999994f, 1.f};
  for (int i = 1; i < 20000; ++i) v.push_back(static_cast<float>(i) / 20000.f);
  std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  return v;
}

TEST(PortableMath, WithinOneUlpOfTheDoublePrecisionLibrary) {
  struct Case {
    const char* name;
    float (*ours)(float);
    double (*ref)(double);
    std::vector<float> args;
  };
  std::vector<Case> cases = {
      {"sin", pm::Sin, [](double x) { return std::sin(x); }, Angles()},
      {"cos", pm::Cos, [](double x) { return std::cos(x); }, Angles()},
      {"tan", pm::Tan, [](double x) { return std::tan(x); }, Angles()},
      {"atan", pm::Atan, [](double x) { return std::atan(x); }, Angles()},
      {"asin", pm::Asin, [](double x) { return std::asin(x); }, Unit()},
      {"acos", pm::Acos, [](double x) { return std::acos(x); }, Unit()},
  };
  for (const Case& c : cases) {
    for (float x : c.args) {
      float got = c.ours(x);
      float want = static_cast<float>(c.ref(x));
      ASSERT_LE(UlpDistance(got, want), 1)
          << c.name << "(" << x << ") = " << got << ", expected " << want;
    }
  }
  std::vector<float> angles = Angles();
  for (std::size_t i = 0; i + 1 < angles.size(); i += 7) {
    // Every quadrant: the stride flips the sign of x against y's as it goes.
    float y = angles[i], x = angles[i + 1] * ((i / 7) % 2 ? -1e-3f : 1e-3f);
    float got = pm::Atan2(y, x), want = static_cast<float>(std::atan2(double(y), double(x)));
    ASSERT_LE(UlpDistance(got, want), 1) << "atan2(" << y << ", " << x << ")";
  }
}

TEST(PortableMath, ZerosInfinitiesAndNanFollowC) {
  // Signed zeros keep their sign; poles and out-of-range arguments give NaN.
  EXPECT_EQ(Bits(pm::Sin(-0.f)), Bits(-0.f));
  EXPECT_EQ(Bits(pm::Tan(-0.f)), Bits(-0.f));
  EXPECT_EQ(Bits(pm::Atan(-0.f)), Bits(-0.f));
  EXPECT_EQ(Bits(pm::Asin(-0.f)), Bits(-0.f));
  EXPECT_EQ(pm::Cos(-0.f), 1.f);
  EXPECT_EQ(Bits(pm::Acos(1.f)), Bits(0.f));
  EXPECT_EQ(pm::Acos(-1.f), 3.14159274f);
  EXPECT_EQ(pm::Asin(1.f), 1.57079637f);
  EXPECT_EQ(pm::Atan(kInf), 1.57079637f);
  EXPECT_EQ(pm::Atan(-kInf), -1.57079637f);
  for (float bad : {kNan, kInf, -kInf}) {
    EXPECT_TRUE(std::isnan(pm::Sin(bad))) << bad;
    EXPECT_TRUE(std::isnan(pm::Cos(bad))) << bad;
    EXPECT_TRUE(std::isnan(pm::Tan(bad))) << bad;
  }
  for (float bad : {kNan, 1.0000001f, -1.0000001f, kInf}) {
    EXPECT_TRUE(std::isnan(pm::Asin(bad))) << bad;
    EXPECT_TRUE(std::isnan(pm::Acos(bad))) << bad;
  }
  EXPECT_TRUE(std::isnan(pm::Atan(kNan)));
  EXPECT_TRUE(std::isnan(pm::Acos(double(kNan))));

  // atan2 on every pairing of signed zeros, infinities, finite values and NaN, bit for bit.
  const float specials[] = {0.f, -0.f, 1.f, -1.f, 2.5f, -1e-40f, kInf, -kInf, kNan};
  for (float y : specials) {
    for (float x : specials) {
      float got = pm::Atan2(y, x), want = std::atan2(y, x);
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << "atan2(" << y << ", " << x << ")";
      } else {
        EXPECT_LE(UlpDistance(got, want), 1) << "atan2(" << y << ", " << x << ")";
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << "atan2(" << y << ", " << x << ")";
      }
    }
  }
}

TEST(PortableMath, TheSameBitsInEveryBuild) {
  // FNV-1a over the bits of many evaluations. The constant is what every build must print:
  // a change here means races would part between the desktop and the browser.
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](float v) {
    h ^= Bits(v);
    h *= 1099511628211ull;
  };
  for (float x : Angles()) {
    float s, c;
    pm::SinCos(x, s, c);
    mix(s);
    mix(c);
    mix(pm::Tan(x));
    mix(pm::Atan(x));
  }
  for (float x : Unit()) {
    mix(pm::Asin(x));
    mix(pm::Acos(x));
    mix(pm::Atan2(x, 1.f - x));
    mix(static_cast<float>(pm::Acos(static_cast<double>(x) * 0.999)));
  }
  EXPECT_EQ(h, 6933163003778064524ull) << "checksum " << h;
}

TEST(Rotations, SlerpTakesTheShortWayAtAnEvenPace) {
  using engine::AngleAxis;
  engine::Quat a = AngleAxis(10, {0, 1, 0}), b = AngleAxis(110, {0, 1, 0});
  struct Case {
    engine::Quat to;
    float t, expectedDegrees;
  };
  // -b is the same rotation as b; a nearly equal pair falls back to a normalised lerp.
  for (const Case& c : {Case{b, 0.f, 10.f}, Case{b, 1.f, 110.f}, Case{b, 0.25f, 35.f},
                        Case{-b, 0.5f, 60.f}, Case{AngleAxis(10.0001f, {0, 1, 0}), 0.5f, 10.f}}) {
    engine::Quat q = engine::SlerpRotation(a, c.to, c.t);
    EXPECT_NEAR(glm::length(q), 1.f, 1e-6f);
    EXPECT_NEAR(engine::EulerAngles(q).y, c.expectedDegrees, 1e-3f) << "t " << c.t;
  }
}

}  // namespace
