// 16.16 vector helpers of the car simulation: products shifted before they are summed,
// sums wrapping in 32 bits, lengths through the square-root table. Internal to src/car.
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
inline FxVector Plus(const FxVector& a, const FxVector& b) {
  return FxVector{Add(a.x, b.x), Add(a.y, b.y), Add(a.z, b.z)};
}
inline FxVector Minus(const FxVector& a, const FxVector& b) {
  return FxVector{Sub(a.x, b.x), Sub(a.y, b.y), Sub(a.z, b.z)};
}
inline FxVector Scaled(const FxVector& v, int32_t k) { return FxVector{Mul(v.x, k), Mul(v.y, k), Mul(v.z, k)}; }
inline FxVector Negated(const FxVector& v) { return FxVector{Neg(v.x), Neg(v.y), Neg(v.z)}; }
inline int32_t Dot(const FxVector& a, const FxVector& b) {
  return Add(Add(Mul(a.x, b.x), Mul(a.y, b.y)), Mul(a.z, b.z));
}
inline FxVector Cross(const FxVector& a, const FxVector& b) {
  return FxVector{Sub(Mul(a.y, b.z), Mul(a.z, b.y)), Sub(Mul(a.z, b.x), Mul(a.x, b.z)),
                  Sub(Mul(a.x, b.y), Mul(a.y, b.x))};
}
inline bool IsZero(const FxVector& v) { return v.x == 0 && v.y == 0 && v.z == 0; }
// v minus its part along the unit n: v projected into the plane of n.
inline FxVector InPlane(const FxVector& v, const FxVector& n) { return Minus(v, Scaled(n, Dot(v, n))); }

inline uint32_t SquareSum(const FxVector& v) {
  return static_cast<uint32_t>(Mul(v.x, v.x)) + static_cast<uint32_t>(Mul(v.y, v.y)) +
         static_cast<uint32_t>(Mul(v.z, v.z));
}
inline int32_t Length(const FxVector& v) { return static_cast<int32_t>(Math_TableSqrt(SquareSum(v))); }
inline int32_t Length2(int32_t x, int32_t y) {
  return static_cast<int32_t>(Math_TableSqrt(static_cast<uint32_t>(Mul(x, x)) + static_cast<uint32_t>(Mul(y, y))));
}
// Sum of squares, table root, 2^32 / root; the zero vector when either is zero.
inline FxVector Unit(const FxVector& v) {
  const uint32_t s = SquareSum(v);
  if (s == 0) return FxVector{0, 0, 0};
  const uint32_t l = Math_TableSqrt(s);
  if (l == 0) return FxVector{0, 0, 0};
  return Scaled(v, static_cast<int32_t>(static_cast<uint32_t>((uint64_t{1} << 32) / l)));
}

// Row r of a 4x4 16.16 matrix.
inline FxVector Row(const int32_t* m, int r) { return FxVector{m[4 * r], m[4 * r + 1], m[4 * r + 2]}; }

}  // namespace carvec
