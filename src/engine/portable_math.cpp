#include "engine/portable_math.h"

#include <cmath>  // sqrt only: IEEE rounds it exactly
#include <cstdint>
#include <cstring>

// Everything here must stay exactly rounded IEEE arithmetic: the build turns off contraction
// into fused multiply-adds, and nothing may call the C library's maths.
namespace engine::pmath {

namespace {

constexpr double kPiD = 0x1.921fb54442d18p+1;
constexpr double kPiLo = 0x1.1a62633145c07p-53;
constexpr double kPio2 = 0x1.921fb54442d18p+0;
constexpr double kPio2Lo = 0x1.1a62633145c07p-54;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 in three parts; the first two have few enough bits that n * part is exact for n < 2^25.
constexpr double kPio2A = 0x1.921fb54000000p+0;
constexpr double kPio2B = 0x1.10b4610000000p-30;
constexpr double kPio2C = 0x1.a62633145c06ep-58;

// The first 256 bits of the binary fraction 2/pi, for reducing huge arguments.
constexpr std::uint32_t kTwoOverPiBits[8] = {0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0,
                                             0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561};

// Emscripten's libc++ has no std::bit_cast yet.
template <typename To, typename From>
To BitCast(From v) {
  static_assert(sizeof(To) == sizeof(From));
  To out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

bool IsNan(double v) {
  return v != v;
}
double Abs(double v) {
  return v < 0 ? -v : (v == 0 ? 0.0 : v);
}
bool SignBit(double v) {
  return (BitCast<std::uint64_t>(v) >> 63) != 0;
}
double WithSignOf(double magnitude, double sign) {
  return SignBit(sign) ? -magnitude : magnitude;
}

// Round to the nearest integer (ties to even) for |v| < 2^51, by the add-and-subtract trick.
double RoundNearest(double v) {
  constexpr double kShift = 0x1.8p52;
  return (v + kShift) - kShift;  // IEEE arithmetic: no compiler may fold the pair away
}

struct Reduced {
  double r;      // x - n * pi/2, in [-pi/4, pi/4] (a hair beyond at most)
  int quadrant;  // n mod 4
};

// 32 bits of kTwoOverPiBits starting at bit `pos` (0 = the most significant).
std::uint32_t BitsAt(int pos) {
  int word = pos >> 5, shift = pos & 31;
  std::uint32_t hi = kTwoOverPiBits[word];
  if (shift == 0) return hi;
  return (hi << shift) | (kTwoOverPiBits[word + 1] >> (32 - shift));
}

// Finite float argument.
Reduced Reduce(float xf) {
  double x = xf;
  double ax = Abs(x);
  if (ax <= 0x1.921fb6p-1) return {x, 0};
  if (ax < 0x1p25) {
    double n = RoundNearest(x * kTwoOverPi);
    double r = ((x - n * kPio2A) - n * kPio2B) - n * kPio2C;
    return {r, static_cast<int>(static_cast<std::int64_t>(n) & 3)};
  }
  // |x| = m * 2^k with a 24-bit m and k >= 2. Of x * 2/pi only the part mod 4 matters; bits of
  // 2/pi that far above the point contribute multiples of 4, so a 96-bit window starting at
  // bit k - 2 of 2/pi is all it takes: (m * window) / 2^94 mod 4.
  std::uint32_t bits = BitCast<std::uint32_t>(xf);
  int k = static_cast<int>((bits >> 23) & 0xff) - 127 - 23;
  std::uint64_t m = (bits & 0x7fffff) | 0x800000;
  int pos = k - 2;
  std::uint64_t w0 = BitsAt(pos), w1 = BitsAt(pos + 32), w2 = BitsAt(pos + 64);
  std::uint64_t t = m * w2;
  std::uint32_t r2 = static_cast<std::uint32_t>(t);
  t = m * w1 + (t >> 32);
  std::uint32_t r1 = static_cast<std::uint32_t>(t);
  t = m * w0 + (t >> 32);
  std::uint32_t r0 = static_cast<std::uint32_t>(t);
  int quadrant = static_cast<int>(r0 >> 30);
  std::uint64_t fracHi = (static_cast<std::uint64_t>(r0 & 0x3fffffff) << 32) | r1;
  double f = static_cast<double>(fracHi) * 0x1p-62 + static_cast<double>(r2) * 0x1p-94;
  if (f >= 0.5) {
    f -= 1.0;
    quadrant += 1;
  }
  double r = f * kPio2;
  if (xf < 0) {
    r = -r;
    quadrant = -quadrant;
  }
  return {r, quadrant & 3};
}

// Taylor series on |r| <= pi/4: the terms left off are below 2^-45 of the result.
double SinKernel(double r) {
  double z = r * r;
  double p = -0x1.5555555555555p-3 +
             z * (0x1.1111111111111p-7 +
                  z * (-0x1.a01a01a01a01ap-13 +
                       z * (0x1.71de3a556c734p-19 +
                            z * (-0x1.ae64567f544e4p-26 + z * 0x1.6124613a86d09p-33))));
  return r + r * z * p;
}

double CosKernel(double r) {
  double z = r * r;
  double p = 0x1.5555555555555p-5 +
             z * (-0x1.6c16c16c16c17p-10 +
                  z * (0x1.a01a01a01a01ap-16 +
                       z * (-0x1.27e4fb7789f5cp-22 +
                            z * (0x1.1eed8eff8d898p-29 + z * -0x1.93974a8c07c9dp-37))));
  return 1.0 - 0.5 * z + z * z * p;
}

void SinCosD(float x, double& s, double& c) {
  Reduced red = Reduce(x);
  double ks = SinKernel(red.r), kc = CosKernel(red.r);
  switch (red.quadrant) {
    case 0:
      s = ks, c = kc;
      break;
    case 1:
      s = kc, c = -ks;
      break;
    case 2:
      s = -ks, c = -kc;
      break;
    default:
      s = -kc, c = ks;
      break;
  }
}

bool Finite(float x) {
  return x - x == 0.f;
}

// atan(k/16), k = 0..16.
constexpr double kAtanTable[17] = {
    0x0.0p+0,
    0x1.ff55bb72cfdeap-5,
    0x1.fd5ba9aac2f6ep-4,
    0x1.7b97b4bce5b02p-3,
    0x1.f5b75f92c80ddp-3,
    0x1.362773707ebccp-2,
    0x1.6f61941e4def1p-2,
    0x1.a64eec3cc23fdp-2,
    0x1.dac670561bb4fp-2,
    0x1.0657e94db30d0p-1,
    0x1.1e00babdefeb4p-1,
    0x1.345f01cce37bbp-1,
    0x1.4978fa3269ee1p-1,
    0x1.5d58987169b18p-1,
    0x1.700a7c5784634p-1,
    0x1.819d0b7158a4dp-1,
    0x1.921fb54442d18p-1,
};

// atan of t in [0, 1]: atan(t) = atan(c) + atan((t - c) / (1 + t c)) with c the nearest k/16,
// which leaves a series argument below 1/32.
double AtanUnit(double t) {
  int k = static_cast<int>(t * 16.0 + 0.5);
  double c = k * 0.0625;
  double u = (t - c) / (1.0 + t * c);
  double z = u * u;
  double p =
      -0x1.5555555555555p-2 +
      z * (0x1.999999999999ap-3 +
           z * (-0x1.2492492492492p-3 + z * (0x1.c71c71c71c71cp-4 + z * -0x1.745d1745d1746p-4)));
  return kAtanTable[k] + (u + u * z * p);
}

}  // namespace

void SinCos(float x, float& sine, float& cosine) {
  if (!Finite(x)) {
    sine = cosine = x - x;  // NaN
    return;
  }
  if (x == 0.f) {
    sine = x;  // keeps the sign of zero
    cosine = 1.f;
    return;
  }
  double s, c;
  SinCosD(x, s, c);
  sine = static_cast<float>(s);
  cosine = static_cast<float>(c);
}

float Sin(float x) {
  float s, c;
  SinCos(x, s, c);
  return s;
}

float Cos(float x) {
  float s, c;
  SinCos(x, s, c);
  return c;
}

float Tan(float x) {
  if (!Finite(x)) return x - x;
  if (x == 0.f) return x;
  Reduced red = Reduce(x);
  double s = SinKernel(red.r), c = CosKernel(red.r);
  return static_cast<float>((red.quadrant & 1) ? -c / s : s / c);
}

double Atan(double x) {
  if (IsNan(x)) return x + x;
  double ax = Abs(x);
  double a;
  if (ax <= 1.0) {
    if (ax < 0x1p-28) return x;  // also keeps the sign of zero
    a = AtanUnit(ax);
  } else {
    a = kPio2 - (AtanUnit(1.0 / ax) - kPio2Lo);  // 1/inf = 0 gives pi/2
  }
  return WithSignOf(a, x);
}

double Atan2(double y, double x) {
  if (IsNan(x) || IsNan(y)) return x + y;
  double ax = Abs(x), ay = Abs(y);
  constexpr double kInf = __builtin_inf();
  double a;
  if (ay == 0.0) {
    a = SignBit(x) ? kPiD : 0.0;
  } else if (ax == kInf && ay == kInf) {
    a = SignBit(x) ? 3.0 * (kPio2 * 0.5) : kPio2 * 0.5;
  } else if (ax == 0.0 || ay == kInf) {
    a = kPio2;
  } else if (ax == kInf) {
    a = SignBit(x) ? kPiD : 0.0;
  } else {
    a = ay <= ax ? AtanUnit(ay / ax) : kPio2 - (AtanUnit(ax / ay) - kPio2Lo);
    if (SignBit(x)) a = kPiD - (a - kPiLo);
  }
  return WithSignOf(a, y);
}

double Asin(double x) {
  if (IsNan(x)) return x + x;
  if (!(Abs(x) <= 1.0)) return (x - x) / (x - x);  // NaN
  if (x == 0.0) return x;
  return Atan2(x, std::sqrt((1.0 - x) * (1.0 + x)));
}

double Acos(double x) {
  if (IsNan(x)) return x + x;
  if (!(Abs(x) <= 1.0)) return (x - x) / (x - x);
  return Atan2(std::sqrt((1.0 - x) * (1.0 + x)), x);
}

float Atan(float x) {
  return static_cast<float>(Atan(static_cast<double>(x)));
}
float Atan2(float y, float x) {
  return static_cast<float>(Atan2(static_cast<double>(y), static_cast<double>(x)));
}
float Asin(float x) {
  return static_cast<float>(Asin(static_cast<double>(x)));
}
float Acos(float x) {
  return static_cast<float>(Acos(static_cast<double>(x)));
}

}  // namespace engine::pmath
