#pragma once
// The seeded generator of the game. Its own maps from bits to ranges, so a seed gives the same
// numbers with every compiler and standard library (desktop and WebAssembly alike).
#include <cstdint>

namespace engine {

class Random {
 public:
  explicit Random(std::uint64_t seed = 1) { Seed(seed); }
  void Seed(std::uint64_t seed);

  // A real in [a, b]; both ends can come up.
  float Range(float a, float b);
  // An integer in [a, b); b never comes up; a when b <= a.
  int Range(int a, int b);
  // A real in [0, 1].
  float Value() { return Range(0.f, 1.f); }

  std::uint32_t NextU32();

 private:
  std::uint64_t state_ = 0;
  std::uint64_t inc_ = 0;
};

}  // namespace engine
