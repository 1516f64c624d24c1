#include "engine/random.h"

namespace engine {

// PCG32 (XSH RR).
void Random::Seed(std::uint64_t seed) {
  state_ = 0;
  inc_ = (seed << 1u) | 1u;
  NextU32();
  state_ += seed ^ 0x853c49e6748fea9bULL;
  NextU32();
}

std::uint32_t Random::NextU32() {
  std::uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + inc_;
  std::uint32_t xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  std::uint32_t rot = static_cast<std::uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
}

float Random::Range(float a, float b) {
  // 24 bits over 2^24 - 1 steps: 0 and 1 are both reachable.
  float u = static_cast<float>(NextU32() >> 8) / 16777215.f;
  float r = a + (b - a) * u;
  // Rounding must not step outside the closed range.
  float lo = a < b ? a : b, hi = a < b ? b : a;
  return r < lo ? lo : (r > hi ? hi : r);
}

int Random::Range(int a, int b) {
  if (b <= a) return a;
  std::uint32_t span = static_cast<std::uint32_t>(static_cast<std::int64_t>(b) - a);
  // Rejection keeps every value equally likely.
  std::uint32_t limit = UINT32_MAX - UINT32_MAX % span;
  std::uint32_t x;
  do x = NextU32();
  while (x >= limit);
  return static_cast<int>(static_cast<std::int64_t>(a) + x % span);
}

}  // namespace engine
