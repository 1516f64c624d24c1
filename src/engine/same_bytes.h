#pragma once
// Whether two blocks of N bytes are the same, bit for bit. Natively std::memcmp of a constant
// size compiles to a few loads; the WebAssembly compiler leaves it a call into the C library's
// byte loop, which the physics' per-collider checks made thousands of times a frame. There it
// compares four bytes at a time instead.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace engine {

template <std::size_t N>
inline bool SameBytes(const void* a, const void* b) {
#if defined(__wasm__)
  static_assert(N % 4 == 0, "compared a word at a time");
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  std::uint32_t diff = 0;
  for (std::size_t i = 0; i < N; i += 4) {
    std::uint32_t x, y;
    std::memcpy(&x, p + i, 4);
    std::memcpy(&y, q + i, 4);
    diff |= x ^ y;
  }
  return diff == 0;
#else
  return std::memcmp(a, b, N) == 0;
#endif
}

template <class T>
inline bool SameBytes(const T& a, const T& b) {
  return SameBytes<sizeof(T)>(&a, &b);
}

}  // namespace engine
