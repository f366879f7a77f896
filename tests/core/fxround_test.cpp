// The single-precision rule checked against exact integer arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "core/fxround.h"
#include "exact_single.h"

namespace {

using i128 = __int128;

// The reference value already has at most 24 significant bits, so in the normal range this cast is
// exact.
float ExactSingle(i128 m, int e) { return static_cast<float>(RoundToSingleExactly(m, e)); }

// Splits a finite d into m * 2^e without loss: a double has at most 53 significant bits, so the
// frexp fraction times 2^53 is an integer. 1.0 is 0.5 * 2^1, which gives m = 2^52 and e = -52.
void Decompose(double d, int64_t* m, int* e) {
  int exp = 0;
  const double frac = std::frexp(d, &exp);
  *m = static_cast<int64_t>(std::ldexp(frac, 53));
  *e = exp - 53;
}

float ExactProduct(double a, double b) {
  int64_t ma, mb;
  int ea, eb;
  Decompose(a, &ma, &ea);
  Decompose(b, &mb, &eb);
  // Both mantissas are below 2^53 in magnitude, so the product stays below 2^106 and fits in i128.
  return ExactSingle(static_cast<i128>(ma) * mb, ea + eb);
}

float ExactSum(double a, double b) {
  int64_t ma, mb;
  int ea, eb;
  Decompose(a, &ma, &ea);
  Decompose(b, &mb, &eb);
  // Zero decomposes to exponent -53 whatever the other operand is, and aligning to that could
  // shift the other mantissa out of i128.
  if (ma == 0) return ExactSingle(mb, eb);
  if (mb == 0) return ExactSingle(ma, ea);
  // Aligning to the smaller exponent makes both shifts go left, so no bits are lost. The exponents
  // may differ by at most 74 before a 53-bit mantissa outgrows i128; the ranges drawn in the
  // random test keep them within 71.
  const int e = ea < eb ? ea : eb;
  return ExactSingle((static_cast<i128>(ma) << (ea - e)) + (static_cast<i128>(mb) << (eb - e)), e);
}

double RandomDouble(std::mt19937_64& rng, int minExp, int maxExp) {
  // Setting bit 52 fills the 53-bit mantissa, so the result is never zero and its magnitude lies
  // in [2^e, 2^(e+1)).
  const uint64_t mant = (rng() >> 11) | (uint64_t{1} << 52);
  const int e = minExp + static_cast<int>(rng() % static_cast<uint64_t>(maxExp - minExp + 1));
  const double v = std::ldexp(static_cast<double>(mant), e - 52);
  return (rng() & 1) ? -v : v;
}

// A value sitting exactly between two singles, nudged by a few double ulps.
double NearMidpoint(std::mt19937_64& rng, int exponent) {
  // An odd 25-bit integer lies halfway between two singles, which hold 24 bits: 2^24 + 1 sits
  // between 2^24 and 2^24 + 2.
  const uint64_t mid25 = (rng() & ((uint64_t{1} << 24) - 1)) << 1 | 1 | (uint64_t{1} << 24);
  double v = std::ldexp(static_cast<double>(mid25), exponent - 24);
  // Ranges from -4 to 4, so at most one of the loops runs; 0 keeps the exact tie.
  const int nudge = static_cast<int>(rng() % 9) - 4;
  for (int i = 0; i < nudge; ++i) v = std::nextafter(v, 1e300);
  for (int i = 0; i > nudge; --i) v = std::nextafter(v, -1e300);
  return (rng() & 1) ? -v : v;
}

TEST(FxRound, CraftedDoubleRoundingTraps) {
  const double p24 = std::ldexp(1.0, -24), p52 = std::ldexp(1.0, -52);
  const float up = 1.0f + std::ldexp(1.0f, -23);
  struct Case {
    const char* what;
    float got;
    float want;
  };
  // 1 + 3 * 2^-24 is midway between 1 + 2^-23 and 1 + 2^-22. Subtracting 2^-80 is lost in double,
  // and the tie would then go up to the even 1 + 2^-22, while the exact sum rounds down to up.
  // Likewise 0x1.ffffffp127 is the midpoint between the largest single and 2^128.
  const Case cases[] = {
      // (1 + 2^-24 - 2^-52)(1 + 2^-52) rounds to the midpoint 1 + 2^-24 in double, but lies above it.
      {"product above a midpoint", Fx_SingleMul(1.0 + p24 - p52, 1.0 + p52), up},
      {"negated product", Fx_SingleMul(-(1.0 + p24 - p52), 1.0 + p52), -up},
      {"product below a midpoint", Fx_SingleMul(1.0 + p24 + p52, 1.0 - p52), 1.0f},
      {"sum above a midpoint", Fx_SingleAdd(1.0 + p24, std::ldexp(1.0, -80)), up},
      {"sum below an odd midpoint", Fx_SingleAdd(1.0 + 3 * p24, -std::ldexp(1.0, -80)), up},
      {"exact midpoint stays even", Fx_SingleAdd(1.0, p24), 1.0f},
      {"just under overflow", Fx_SingleAdd(0x1.ffffffp127, -1.0), std::numeric_limits<float>::max()},
      {"overflow", Fx_SingleAdd(0x1.ffffffp127, 1.0), std::numeric_limits<float>::infinity()},
      {"subnormal midpoint", Fx_SingleAdd(std::ldexp(3.0, -150), std::ldexp(1.0, -200)), std::ldexp(1.0f, -148)},
      {"exact product", Fx_SingleMul(3.0, 0.5), 1.5f},
      {"float operands", Fx_SingleMul(0.1f, 0.3f), 0.1f * 0.3f},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // The naive conversion gets the first one wrong: the trap is real.
  EXPECT_NE(static_cast<float>((1.0 + p24 - p52) * (1.0 + p52)), up);
}

TEST(FxRound, MillionProductsAndSumsMatchExactArithmetic) {
  std::mt19937_64 rng(0x5eed);
  int productMismatches = 0, sumMismatches = 0, naiveWrong = 0;
  for (int i = 0; i < 1000000; ++i) {
    double a, b;
    if (i % 4 == 0) {
      // Near a midpoint times almost one: the double product often lands on the midpoint.
      a = NearMidpoint(rng, static_cast<int>(rng() % 40) - 20);
      b = 1.0 + std::ldexp(static_cast<double>(static_cast<int>(rng() % 9) - 4), -52);
    } else {
      // These exponents keep the product between 2^-120 and 2^122, inside the normal range that
      // the reference requires.
      a = RandomDouble(rng, -60, 60);
      b = RandomDouble(rng, -60, 60);
    }
    const float want = ExactProduct(a, b);
    if (Fx_SingleMul(a, b) != want) ++productMismatches;
    if (static_cast<float>(a * b) != want) ++naiveWrong;

    double c = RandomDouble(rng, -40, 40), d;
    if (i % 4 == 0) {
      // Below half a double ulp of the midpoint: only the exact sum knows the side.
      const int ec = static_cast<int>(rng() % 40) - 20;
      c = NearMidpoint(rng, ec);
      d = RandomDouble(rng, ec - 70, ec - 54);
    } else {
      int ec = 0;
      std::frexp(c, &ec);
      d = RandomDouble(rng, ec - 70, ec + 70 > 100 ? 100 : ec + 70);
    }
    if (Fx_SingleAdd(c, d) != ExactSum(c, d)) ++sumMismatches;
    if (static_cast<float>(c + d) != ExactSum(c, d)) ++naiveWrong;
  }
  EXPECT_EQ(productMismatches, 0);
  EXPECT_EQ(sumMismatches, 0);
  EXPECT_GT(naiveWrong, 1000) << "the samples must reach the cases a plain conversion gets wrong";
}

TEST(FxRound, RoundToIntIsNearestEvenWithinRange) {
  // 0.49999999999999994 + 0.5 rounds to 1.0 in double, so adding a half and truncating would fail
  // here. The valid range is [-2^63, 2^63); anything outside it, and NaN, gives 0.
  const struct {
    double x;
    int64_t want;
  } cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {0.49999999999999994, 0},
      {-0.49999999999999994, 0},
      {0.5000000000000001, 1},
      {-0.7, -1},
      {4503599627370497.0, 4503599627370497},
      {-4503599627370496.5 + 0.5, -4503599627370496},
      {0x1p62, int64_t{1} << 62},
      {-0x1p63, std::numeric_limits<int64_t>::min()},
      {0x1p63, 0},
      {-0x1p64, 0},
      {std::numeric_limits<double>::infinity(), 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Fx_RoundToInt(c.x), c.want) << c.x;
}

TEST(FxRound, FixedFloatConversions) {
  // Near 2^31 singles are 128 raw units apart. 0x7FFFFF40 is midway between 0x7FFFFF00 and
  // 0x7FFFFF80 and goes to the even 0x7FFFFF00, which is 32768 - 2^-8.
  const struct {
    int32_t fixed;
    float want;
  } toFloat[] = {
      {0x10000, 1.0f},
      {1, std::ldexp(1.0f, -16)},
      {-0x18000, -1.5f},
      {std::numeric_limits<int32_t>::min(), -32768.0f},
      {0x7FFFFFFF, 32768.0f},  // 2^15 - 2^-16 needs 31 bits: one rounding up
      {0x7FFFFFC0, 32768.0f},  // exactly between two singles: ties to even
      {0x7FFFFF40, 32768.0f - std::ldexp(1.0f, -8)},
  };
  for (const auto& c : toFloat) EXPECT_EQ(Fx_FixedToFloat(c.fixed), c.want) << c.fixed;

  // 40000 * 65536 = 2621440000 exceeds int32_t but fits in 64 bits, so it wraps to -1673527296;
  // 1e30 * 65536 does not fit and gives 0.
  const struct {
    float f;
    int32_t want;
  } toFixed[] = {
      {1.0f, 0x10000},
      {-1.5f, -0x18000},
      {std::ldexp(1.0f, -17), 0},       // half a unit: ties to even
      {std::ldexp(3.0f, -17), 2},       // one and a half units
      {40000.0f, static_cast<int32_t>(2621440000u)},  // low 32 bits kept
      {1e30f, 0},                       // outside the 64-bit range
      {std::numeric_limits<float>::infinity(), 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : toFixed) EXPECT_EQ(Fx_FloatToFixed(c.f), c.want) << c.f;
}

}  // namespace
