// 16.16 scalar helpers of the car simulation and its int32_t[3] records: products
// shifted before they are summed, sums wrapping in 32 bits. Vector arithmetic is
// core/fxmath.h's. Internal to src/car.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "core/fxmath.h"

namespace carvec {

inline int32_t Mul(int32_t a, int32_t b) { return Math_FxMul(a, b); }
inline int32_t Add(int32_t a, int32_t b) { return Math_FxAdd(a, b); }
inline int32_t Sub(int32_t a, int32_t b) { return Math_FxSub(a, b); }
inline int32_t Neg(int32_t a) { return Math_FxSub(0, a); }
inline int64_t Abs64(int32_t a) { return std::llabs(static_cast<int64_t>(a)); }
// |a| wrapped to 32 bits, as the stored values are.
inline int32_t Abs(int32_t a) { return a < 0 ? Neg(a) : a; }
inline int32_t Clamp(int64_t v, int64_t lo, int64_t hi) {
  return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v));
}
// Signed division toward zero that never traps: by 0 gives 0, INT32_MIN / -1 wraps.
inline int32_t Div(int32_t a, int32_t b) {
  if (b == 0) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(a) / b)));
}
// 2^32 / l for a positive l, capped to stay a 32-bit factor.
inline int32_t Reciprocal(int64_t l) {
  if (l <= 0) return 0;
  const int64_t r = (int64_t{1} << 32) / l;
  return r > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r);
}

inline FxVector Vec(const int32_t v[3]) { return FxVector{v[0], v[1], v[2]}; }
inline void Put(int32_t out[3], const FxVector& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
inline bool IsZero(const FxVector& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

inline int32_t Length2(int32_t x, int32_t y) {
  return static_cast<int32_t>(Math_TableSqrt(static_cast<uint32_t>(Mul(x, x)) + static_cast<uint32_t>(Mul(y, y))));
}

// Row r of a 4x4 16.16 matrix.
inline FxVector Row(const int32_t* m, int r) { return FxVector{m[4 * r], m[4 * r + 1], m[4 * r + 2]}; }

}  // namespace carvec
