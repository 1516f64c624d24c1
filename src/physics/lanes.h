#pragma once
// The physics' one SIMD lane type: a vector's x, y, z in the low three lanes of an SSE register
// (the fourth is 0 or a spare, and no result reads it). The body solver and the broad phase both
// work in it. Each helper makes, lane by lane, the float operations the scalar form makes for
// the same expression in the same order, so either form gives the same bits. The web build
// compiles with -msimd128 -msse2: Emscripten's SSE headers turn each intrinsic here into a
// WebAssembly SIMD instruction or a short sequence with SSE's exact results (min and max keep
// SSE's operand rule), so it takes these lanes too. Targets without SSE2 use the scalar forms.
#if defined(__SSE2__)
#include <emmintrin.h>

#include "engine/math.h"

namespace physics::lanes {

using F4 = __m128;

inline F4 Load(const float* aligned16) {
  return _mm_load_ps(aligned16);
}
inline void Store(float* aligned16, F4 a) {
  _mm_store_ps(aligned16, a);
}
inline F4 FromVec3(engine::Vec3 a) {
  return _mm_set_ps(0.f, a.z, a.y, a.x);
}
inline engine::Vec3 ToVec3(F4 a) {
  alignas(16) float f[4];
  _mm_store_ps(f, a);
  return {f[0], f[1], f[2]};
}
// (x + y) + z, as glm's dot adds its products.
inline float SumXyz(F4 p) {
  const F4 y = _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1));
  return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(p, y), _mm_movehl_ps(p, p)));
}
// glm::dot: (a.x b.x + a.y b.y) + a.z b.z.
inline float Dot(F4 a, F4 b) {
  return SumXyz(_mm_mul_ps(a, b));
}
// glm::cross: (a.y b.z - b.y a.z, a.z b.x - b.z a.x, a.x b.y - b.x a.y).
inline F4 Cross(F4 a, F4 b) {
  const F4 aYzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
  const F4 aZxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
  const F4 bYzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
  const F4 bZxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
  return _mm_sub_ps(_mm_mul_ps(aYzx, bZxy), _mm_mul_ps(bYzx, aZxy));
}
// A 3x3 matrix (columns) times a vector: (c0 v.x + c1 v.y) + c2 v.z.
inline F4 MulMat3(const F4 (&c)[3], F4 v) {
  const F4 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
  const F4 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
  const F4 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c[0], x), _mm_mul_ps(c[1], y)), _mm_mul_ps(c[2], z));
}
// All four lanes the same bits.
inline bool SameBits(F4 a, F4 b) {
  const __m128i eq = _mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b));
  return _mm_movemask_epi8(eq) == 0xffff;
}
// Whether a comparison's mask holds in x, y and z.
inline bool AllXyz(F4 mask) {
  return (_mm_movemask_ps(mask) & 7) == 7;
}

}  // namespace physics::lanes
#endif
