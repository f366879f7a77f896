// The game's single-precision rule: a product or sum is rounded once, from its exact
// value, to the nearest single (ties to even); conversions to integers round to nearest.
// Every module rounds through these helpers so the results are the same bits everywhere.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

// Results depend on each operation being rounded to its own type, never wider.
static_assert(FLT_EVAL_METHOD == 0, "float and double operations must be evaluated in their own precision");
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);
#if defined(__FAST_MATH__)
#error "the exact error terms below need strict IEEE arithmetic (no -ffast-math)"
#endif

namespace fxround_detail {

// Dekker's split: hi keeps the upper 26 bits of a, lo the rest, both exact.
inline void Split(double a, double* hi, double* lo) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  *hi = c - (c - a);
  *lo = a - *hi;
}

}  // namespace fxround_detail

// a * b as p + e exactly (p the double product, e its error); no fused multiply-add.
inline void Fx_TwoProduct(double a, double b, double* p, double* e) {
  double ah, al, bh, bl;
  fxround_detail::Split(a, &ah, &al);
  fxround_detail::Split(b, &bh, &bl);
  *p = a * b;
  *e = ((ah * bh - *p) + ah * bl + al * bh) + al * bl;
}

// a + b as s + e exactly.
inline void Fx_TwoSum(double a, double b, double* s, double* e) {
  *s = a + b;
  const double bb = *s - a;
  *e = (a - (*s - bb)) + (b - bb);
}

// The exact value hi + lo (|lo| at most half an ulp of hi) rounded once to single.
// Converting hi alone rounds twice when hi sits exactly between two singles and lo
// says on which side the exact value lies.
inline float Fx_SingleFromPair(double hi, double lo) {
  const float f = static_cast<float>(hi);
  if (lo == 0.0 || std::isnan(hi)) return f;
  const double back = f;
  if (back == hi) return f;
  if (std::isinf(f)) {
    // Overflow threshold: halfway between FLT_MAX and 2^128, which rounds up to infinity.
    const double threshold = 0x1.ffffffp127;
    if (std::fabs(hi) == threshold && (lo < 0.0) == (hi > 0.0)) return std::copysign(FLT_MAX, static_cast<float>(hi));
    return f;
  }
  const float other = std::nextafter(f, hi > back ? std::numeric_limits<float>::infinity()
                                                  : -std::numeric_limits<float>::infinity());
  // Two neighbouring singles: their sum has at most 25 significant bits, so the midpoint is exact.
  const double mid = (back + static_cast<double>(other)) * 0.5;
  if (hi != mid) return f;
  const float low = f < other ? f : other;
  const float high = f < other ? other : f;
  return lo > 0.0 ? high : low;
}

// single(x) of a double that holds the exact value.
inline float Fx_Single(double x) { return static_cast<float>(x); }

// single(a * b) from the exact product.
inline float Fx_SingleMul(double a, double b) {
  double p, e;
  Fx_TwoProduct(a, b, &p, &e);
  return Fx_SingleFromPair(p, std::isfinite(e) ? e : 0.0);  // the split overflows only for huge operands
}

// single(a + b) from the exact sum.
inline float Fx_SingleAdd(double a, double b) {
  double s, e;
  Fx_TwoSum(a, b, &s, &e);
  return Fx_SingleFromPair(s, std::isfinite(e) ? e : 0.0);
}

// Single operands: IEEE arithmetic already rounds the exact result once.
inline float Fx_MulF(float a, float b) { return a * b; }
inline float Fx_AddF(float a, float b) { return a + b; }
inline float Fx_SubF(float a, float b) { return a - b; }
inline float Fx_DivF(float a, float b) { return a / b; }

// rnd(x): nearest integer, ties to even, whatever the FPU rounding mode; a value
// outside the 64-bit range (or NaN) gives 0.
inline int64_t Fx_RoundToInt(double x) {
  if (!(x >= -0x1p63 && x < 0x1p63)) return 0;
  const double f = std::floor(x);
  const double frac = x - f;  // exact: f and x share their upper bits
  double r = f;
  if (frac > 0.5) {
    r = f + 1.0;
  } else if (frac == 0.5) {
    r = std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
  }
  if (!(r < 0x1p63)) return 0;
  return static_cast<int64_t>(r);
}

// A 16.16 value as a float: value / 65536 with one rounding.
inline float Fx_FixedToFloat(int32_t v) { return static_cast<float>(static_cast<double>(v) * (1.0 / 65536.0)); }

// A float as 16.16: rnd(single(f * 65536)), low 32 bits kept.
inline int32_t Fx_FloatToFixed(float f) {
  const float scaled = Fx_MulF(f, 65536.0f);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Fx_RoundToInt(scaled))));
}
