#pragma once
// Deterministic white noise in [-1, 1] (xorshift): the effects and the music draw their noisy
// layers from it, so the same seed gives the same bytes everywhere.
#include <cstdint>

namespace audio {

class Noise {
 public:
  explicit Noise(std::uint32_t seed) : s_(seed) {}
  float operator()() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return static_cast<float>(s_) / 2147483648.f - 1.f;
  }

 private:
  std::uint32_t s_;
};

}  // namespace audio
