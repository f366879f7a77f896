// 16.16 maths: the tables against an independent reference, and each operation at its edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/fxmath.h"
#include "gfx/device/device.h"
#include "render/render.h"
#include "exact_single.h"

namespace {

using i128 = __int128;

constexpr int32_t kOne = 0x10000;
constexpr int32_t Fx(double v) { return static_cast<int32_t>(v * 65536.0); }

class FxMath : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Math_BuildTables(); }
};

// ---- independent reference for the tables ----

long double ExactSingle(i128 m, int e) { return RoundToSingleExactly(m, e); }

// single(n * d) for an integer n and a double d, from the exact product.
long double ExactProductSingle(int64_t n, double d) {
  int e = 0;
  const double frac = std::frexp(d, &e);
  const int64_t m = static_cast<int64_t>(std::ldexp(frac, 53));
  return ExactSingle(static_cast<i128>(n) * m, e - 53);
}

// A long double rounded once to single (its 64-bit significand carries the reference).
long double SingleOf(long double x) { return static_cast<long double>(static_cast<float>(x)); }

int64_t Rnd(long double x) { return std::llrint(x); }  // nearest, ties to even

// Entry recipes on a reference value y of the library function: the result, and
// whether moving y by two double ulps either way could change it (then the library's
// last digit decides the entry and the library's own value is what counts).
struct Reference {
  int64_t value;
  bool libraryDecides;
};

template <typename Recipe>
Reference Evaluate(long double y, Recipe recipe) {
  const long double ulp = std::ldexp(1.0L, std::ilogb(static_cast<double>(y == 0 ? 1e-300L : y)) - 52);
  const int64_t mid = recipe(y);
  const bool decides = recipe(y - 2 * ulp) != mid || recipe(y + 2 * ulp) != mid;
  return {mid, decides};
}

const auto kScaled = [](long double y) { return Rnd(SingleOf(65536.0L * y)); };
const auto kAngle = [](long double y) { return Rnd(ExactProductSingle(Rnd(SingleOf(65536.0L * y)), 0.009947183943243459)); };

struct TableCheck {
  std::vector<std::string> decidedByLibrary;
  int mismatches = 0;
};

template <typename Got>
void Check(TableCheck* out, const char* name, int i, const Reference& ref, Got got) {
  if (ref.libraryDecides) {
    out->decidedByLibrary.push_back(std::string(name) + "[" + std::to_string(i) + "]");
    return;
  }
  if (static_cast<int64_t>(got) != ref.value) {
    ++out->mismatches;
    ADD_FAILURE() << name << "[" << i << "] = " << static_cast<int64_t>(got) << ", reference " << ref.value;
  }
}

TEST_F(FxMath, TellingTableEntries) {
  const struct {
    const char* name;
    int64_t got, want;
  } cases[] = {
      {"sin[0]", gaSineTable[0], 0},           {"sin[1]", gaSineTable[1], 101},
      {"sin[512]", gaSineTable[512], 46341},   {"sin[1023]", gaSineTable[1023], 65536},
      {"sin[1024]", gaSineTable[1024], 65536}, {"sin[1025]", gaSineTable[1025], 65536},
      {"sin[2048]", gaSineTable[2048], 0},     {"sin[3072]", gaSineTable[3072], -65536},
      {"sin[4095]", gaSineTable[4095], -101},  {"tan[512]", gaTanTable[512], 65536},
      {"tan[1023]", gaTanTable[1023], 42723892}, {"tan[1025]", gaTanTable[1025], -42721456},
      {"tan[1024]", gaTanTable[1024], 0x7FFFFFFF}, {"tan[3072]", gaTanTable[3072], 0x7FFFFFFF},
      {"sqrt[0]", gaSqrtTable[0], 724},        {"sqrt[1]", gaSqrtTable[1], 1254},
      {"sqrt[4095]", gaSqrtTable[4095], 65532}, {"asin[1]", gaArcSinTable[1], 0},
      {"asin[2048]", gaArcSinTable[2048], 341}, {"asin[4095]", gaArcSinTable[4095], 1024},
      {"atan[1]", gaArcTanTable[1], 1},        {"atan[256]", gaArcTanTable[256], 303},
      {"atan[511]", gaArcTanTable[511], 512},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST_F(FxMath, EveryTableEntryMatchesTheReference) {
  TableCheck check;
  for (int i = 0; i < 4096; ++i) {
    // The angle single(i * K) from the exact product, then the long double functions.
    const long double a = ExactProductSingle(i, 0.0015339807878856412);
    Check(&check, "sin", i, Evaluate(std::sin(a), kScaled), gaSineTable[i]);
    if (i != 1024 && i != 3072) {
      const auto lowBits = [](long double y) {
        return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(kScaled(y))));
      };
      Check(&check, "tan", i, Evaluate(std::tan(a), lowBits), gaTanTable[i]);
    }
    const long double s = SingleOf(std::sqrt(static_cast<long double>(8 + 16 * i) / 65536.0L));
    Check(&check, "sqrt", i, Reference{Rnd(s * 65536.0L), false}, gaSqrtTable[i]);
    Check(&check, "asin", i, Evaluate(std::asin(ExactProductSingle(i, 0.0002442002442002442)), kAngle),
          gaArcSinTable[i]);
  }
  for (int i = 0; i < 512; ++i) {
    Check(&check, "atan", i, Evaluate(std::atan(ExactProductSingle(i, 0.0019569471624266144)), kAngle),
          gaArcTanTable[i]);
  }
  EXPECT_EQ(check.mismatches, 0);
  // Entries so close to a rounding boundary that the C library's last digit decides
  // them; the build takes the library's double result for these as for all others.
  // There are none: the closest (sin[1574]) lies about 2^20 double ulps from one.
  const std::vector<std::string> expectedDecided = {};
  EXPECT_EQ(check.decidedByLibrary, expectedDecided);
}

// ---- products and the table square root ----

TEST_F(FxMath, ProductShiftsTowardsMinusInfinityAndKeepsLow32Bits) {
  const struct {
    int32_t a, b, want;
  } cases[] = {
      {kOne, kOne, kOne},
      {kOne, -7, -7},
      {1, 1, 0},
      {-1, 1, -1},  // -1/65536 floors to -1
      {3, -3, -1},
      {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(), 0},  // 2^46: low bits zero
      {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), static_cast<int32_t>(0xFFFF0000u)},
      {Fx(200.0), Fx(200.0), static_cast<int32_t>(40000u * 65536u)},  // wraps past 32767
      {std::numeric_limits<int32_t>::min(), -kOne, std::numeric_limits<int32_t>::min()},  // 2^31 wraps
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Math_FxMul(c.a, c.b), c.want) << c.a << " * " << c.b;
    const i128 exact = static_cast<i128>(c.a) * c.b;
    const i128 floored = exact >= 0 ? exact / 65536 : -((-exact + 65535) / 65536);
    EXPECT_EQ(Math_FxMul(c.a, c.b), static_cast<int32_t>(static_cast<uint32_t>(floored)));
  }
  EXPECT_EQ(Math_FxAdd(std::numeric_limits<int32_t>::max(), 1), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(Math_FxSub(std::numeric_limits<int32_t>::min(), 1), std::numeric_limits<int32_t>::max());
}

TEST_F(FxMath, TableSqrtEdgesAndPrecision) {
  const struct {
    uint32_t s, want;
  } cases[] = {
      {0, 0},                    // no leading one: defined as 0
      {1, 256},                  // smallest input: index shifted left
      {0x10000, 65552},          // 1.0, mid-bucket precision
      {0x40000, 131104},         // 4.0
      {0xFFFFFFFFu, 65532u << 8},  // top: last entry shifted by 8
      {0x00000FFF, 65532 >> 2},  // no shift of the index: the last entry
  };
  for (const auto& c : cases) EXPECT_EQ(Math_TableSqrt(c.s), c.want) << c.s;
  // Every magnitude stays within the table's resolution of the true root.
  for (int bit = 0; bit < 32; ++bit) {
    for (uint32_t s : {uint32_t{1} << bit, (uint32_t{1} << bit) | ((uint32_t{1} << bit) - 1),
                       (uint32_t{1} << bit) + (uint32_t{1} << bit) / 3}) {
      const double exact = std::sqrt(static_cast<double>(s) * 65536.0);
      EXPECT_NEAR(Math_TableSqrt(s) / exact, 1.0, 1.0 / 700) << s;
    }
  }
}

// ---- vectors ----

TEST_F(FxMath, VectorLengthEdges) {
  const struct {
    FxVector v;
    double want;
    double tolerance;
  } cases[] = {
      {{0, 0, 0}, 0.0, 0.0},
      {{Fx(3.0), Fx(4.0), 0}, 5.0, 0.005},
      {{Fx(100.0), 0, 0}, 100.0, 0.1},           // the inclusive bound keeps full precision
      {{-Fx(100.0), 0, 0}, 100.0, 0.1},
      {{Fx(100.0) + 1, 0, 0}, 100.0, 0.2},       // just outside: divided by 512 first
      {{Fx(200.0), 0, 0}, 200.0, 0.3},           // works on 0.390625 and shifts back
      {{0, 0, -Fx(30000.0)}, 30000.0, 40.0},
      {{1, 0, 0}, 0.0, 0.0},                     // the square underflows to 0
  };
  for (const auto& c : cases) {
    const double got = Math_VectorLength(&c.v) / 65536.0;
    EXPECT_NEAR(got, c.want, c.tolerance) << c.v.x << "," << c.v.y << "," << c.v.z;
  }
  // 200.0 is exactly the length of (0.390625, 0, 0) shifted left by 9.
  const FxVector big{Fx(200.0), 0, 0}, divided{Fx(200.0) / 512, 0, 0};
  EXPECT_EQ(Math_VectorLength(&big), Math_VectorLength(&divided) << 9);
}

TEST_F(FxMath, NormalizeVectorEdges) {
  const struct {
    FxVector v;
    double x, y, z;
  } cases[] = {
      {{0, 0, 0}, 0, 0, 0},
      {{1, 0, 0}, 0, 0, 0},                          // square sums to 0
      {{Fx(3.0), Fx(4.0), 0}, 0.6, 0.8, 0},
      {{0, -Fx(0.5), 0}, 0, -1, 0},
      {{Fx(1000.0), 0, Fx(1000.0)}, 0.7071, 0, 0.7071},  // divided by 512 first
  };
  for (const auto& c : cases) {
    FxVector out{7, 7, 7};
    Math_NormalizeVector(&out, &c.v);
    EXPECT_NEAR(out.x / 65536.0, c.x, 0.003);
    EXPECT_NEAR(out.y / 65536.0, c.y, 0.003);
    EXPECT_NEAR(out.z / 65536.0, c.z, 0.003);
  }
}

// Component-wise products are shifted (towards minus infinity) before they are summed,
// and sums wrap in 32 bits: the values below are worked by hand.
TEST_F(FxMath, VectorArithmeticShiftsEachProductAndWraps) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const struct {
    const char* name;
    FxVector got, want;
  } cases[] = {
      {"add wraps", Math_AddVectors({kMax, 1, -1}, {1, 2, -2}), {kMin, 3, -3}},
      {"sub wraps", Math_SubVectors({kMin, 5, 0}, {1, 7, -kOne}), {kMax, -2, kOne}},
      {"scale floors", Math_ScaleVector({Fx(3.0), -Fx(1.0), 1}, kOne / 2), {Fx(1.5), -Fx(0.5), 0}},
      {"scale of -1 raw floors to -1", Math_ScaleVector({-1, 0, 0}, 1), {-1, 0, 0}},
      {"negate wraps the least value", Math_NegateVector({kMin, 1, 0}), {kMin, -1, 0}},
      {"x cross y", Math_CrossProduct({kOne, 0, 0}, {0, kOne, 0}), {0, 0, kOne}},
      {"y cross x", Math_CrossProduct({0, kOne, 0}, {kOne, 0, 0}), {0, 0, -kOne}},
      {"cross of halves", Math_CrossProduct({Fx(2.0), 0, 0}, {0, 0, Fx(0.5)}), {0, -kOne, 0}},
      {"into the plane", Math_ProjectOntoPlane({Fx(2.0), Fx(3.0), -Fx(1.0)}, {0, kOne, 0}), {Fx(2.0), 0, -Fx(1.0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got.x, c.want.x);
    EXPECT_EQ(c.got.y, c.want.y);
    EXPECT_EQ(c.got.z, c.want.z);
  }
  // Two halves of one raw unit each round down to 0 before the sum; summing first gives 1.
  EXPECT_EQ(Math_DotProduct({kOne / 2, kOne / 2, 0}, {1, 1, 0}), 0);
  EXPECT_EQ(Math_DotProduct({-1, 0, 0}, {1, 0, 0}), -1);
  EXPECT_EQ(Math_DotProduct({Fx(2.0), Fx(3.0), Fx(4.0)}, {Fx(0.5), Fx(-1.0), Fx(0.25)}), Fx(-1.0));
  EXPECT_EQ(Math_DotProduct({kMax, 0, 0}, {kOne, 0, 0}), kMax);
  EXPECT_EQ(Math_DotProduct({kMax, kMax, 0}, {kOne, kOne, 0}), -2);  // the sum wraps
}

// The unscaled length and unit vector work on the sum of squares as it is: alike below
// 100.0, and from a length of 256.0 on the sum has wrapped, where the scaled ones have not.
TEST_F(FxMath, UnscaledLengthAndUnitWrapPastTwoHundredFiftySix) {
  const FxVector small{Fx(3.0), Fx(4.0), 0};
  EXPECT_EQ(Math_VectorLengthUnscaled(small), Math_VectorLength(&small));
  const FxVector unit = Math_UnitVectorUnscaled(small), scaled = Math_UnitVector(small);
  EXPECT_EQ(unit.x, scaled.x);
  EXPECT_EQ(unit.y, scaled.y);
  EXPECT_NEAR(unit.x / 65536.0, 0.6, 0.003);
  EXPECT_NEAR(unit.y / 65536.0, 0.8, 0.003);

  const FxVector zero{0, 0, 0}, tiny{1, 0, 0};
  for (const FxVector& v : {zero, tiny}) {  // the square sums to 0
    const FxVector u = Math_UnitVectorUnscaled(v);
    EXPECT_EQ(u.x, 0);
    EXPECT_EQ(Math_VectorLengthUnscaled(v), 0);
  }

  // 300^2 = 90000 wraps to 90000 - 65536 = 24464, whose root is 156.41.
  const FxVector long300{Fx(300.0), 0, 0};
  EXPECT_NEAR(Math_VectorLengthUnscaled(long300) / 65536.0, 156.41, 0.2);
  EXPECT_NEAR(Math_VectorLength(&long300) / 65536.0, 300.0, 0.5);
  EXPECT_NEAR(Math_UnitVectorUnscaled(long300).x / 65536.0, 300.0 / 156.41, 0.01);  // the root and reciprocal both round
  EXPECT_NEAR(Math_UnitVector(long300).x / 65536.0, 1.0, 0.003);
}

FxMatrix Sample() {
  FxMatrix m;
  Math_RotationZMatrix(&m, 300);
  Math_RotateMatrixX(&m, 700);
  const FxVector t{Fx(12.5), -Fx(3.25), Fx(40.0)};
  Math_SetMatrixTranslation(&t, &m);
  return m;
}

TEST_F(FxMath, RotateAndUnrotateAreInversesForOrthonormalMatrices) {
  const FxMatrix m = Sample();
  const FxVector v{Fx(1.5), -Fx(2.0), Fx(0.75)};
  FxVector r, back;
  EXPECT_EQ(Math_RotateVector(&r, &v, &m), 1);
  EXPECT_EQ(Math_UnrotateVector(&back, &r, &m), 1);
  EXPECT_NEAR(back.x, v.x, 8);
  EXPECT_NEAR(back.y, v.y, 8);
  EXPECT_NEAR(back.z, v.z, 8);
  // In place gives the same as into a separate vector.
  FxVector inPlace = v;
  Math_RotateVector(&inPlace, &inPlace, &m);
  EXPECT_EQ(std::memcmp(&inPlace, &r, sizeof r), 0);
}

TEST_F(FxMath, TransformPointAndPivot) {
  const FxMatrix m = Sample();
  const FxVector p{Fx(1.0), Fx(2.0), Fx(3.0)};
  FxVector rotated, out;
  Math_RotateVector(&rotated, &p, &m);
  EXPECT_EQ(Math_TransformPoint(&out, &p, &m), out.x);
  EXPECT_EQ(out.x, rotated.x + m.m[12]);
  EXPECT_EQ(out.y, rotated.y + m.m[13]);
  EXPECT_EQ(out.z, rotated.z + m.m[14]);

  // About a pivot: the point itself receives the transform of (point - pivot.xy).
  FxVector point{Fx(5.0), Fx(6.0), Fx(7.0)};
  const FxVector pivot{Fx(1.0), Fx(2.0), Fx(99.0)};
  const FxVector d{Fx(4.0), Fx(4.0), Fx(7.0)};
  FxVector expected;
  Math_TransformPoint(&expected, &d, &m);
  Math_TransformPointAboutPivot(&out, &point, &pivot, &m);
  EXPECT_EQ(point.x, expected.x);
  EXPECT_EQ(point.z, expected.z);
  EXPECT_EQ(out.x, expected.x + pivot.x);
  EXPECT_EQ(out.y, expected.y + pivot.y);
  EXPECT_EQ(out.z, expected.z);
}

// ---- matrices ----

TEST_F(FxMath, MulMatrixCoversAllEntriesAliasesAndCounts) {
  FxMatrix a = Sample(), b;
  Math_RotationZMatrix(&b, 1000);
  b.m[3] = Fx(0.5);  // the fourth column takes part
  b.m[12] = Fx(-4.0);
  FxMatrix separate;
  Math_ResetFrameStats();
  Math_MulMatrix(&separate, &a, &b);
  EXPECT_EQ(gnMathMulMatrixCount, 1u);
  EXPECT_EQ(separate.m[3], Math_FxMul(a.m[0], b.m[3]) + Math_FxMul(a.m[3], b.m[15]));
  EXPECT_EQ(separate.m[15], Math_FxAdd(Math_FxMul(a.m[12], b.m[3]), kOne));

  FxMatrix outIsA = a;
  Math_MulMatrix(&outIsA, &outIsA, &b);
  FxMatrix outIsB = b;
  Math_MulMatrix(&outIsB, &a, &outIsB);
  EXPECT_EQ(std::memcmp(&outIsA, &separate, sizeof separate), 0);
  EXPECT_EQ(std::memcmp(&outIsB, &separate, sizeof separate), 0);
  EXPECT_EQ(gnMathMulMatrixCount, 3u);
  Math_ResetFrameStats();
  EXPECT_EQ(gnMathMulMatrixCount, 0u);
}

TEST_F(FxMath, RotationsFromTheSineTable) {
  FxMatrix z;
  Math_RotationZMatrix(&z, 1024 + 4096);  // angles wrap modulo 4096
  const int32_t quarterZ[16] = {0, kOne, 0, 0, -kOne, 0, 0, 0, 0, 0, kOne, 0, 0, 0, 0, kOne};
  EXPECT_EQ(std::memcmp(z.m, quarterZ, sizeof quarterZ), 0);

  FxMatrix x = Sample();
  const FxMatrix before = x;
  Math_RotateMatrixX(&x, 1024);  // R x M with rows (1,0,0), (0,0,1), (0,-1,0)
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(x.m[j], before.m[j]);
    EXPECT_EQ(x.m[4 + j], before.m[8 + j]);
    EXPECT_EQ(x.m[8 + j], -before.m[4 + j]);
    EXPECT_EQ(x.m[12 + j], before.m[12 + j]);  // translation kept aside
  }

  // About the Z axis the axis-angle rotation is the Z rotation.
  for (int angle : {0, 1, 512, 1023, 2048, 3000, -100}) {
    FxMatrix axisAngle, rz;
    const FxVector axis{0, 0, kOne};
    Math_AxisAngleMatrix(&axisAngle, &axis, angle);
    Math_RotationZMatrix(&rz, angle);
    EXPECT_EQ(std::memcmp(&axisAngle, &rz, sizeof rz), 0) << angle;
  }
}

TEST_F(FxMath, InvertMatrix) {
  FxMatrix singular;
  Math_SetIdentity(&singular);
  singular.m[5] = 0;  // row 1 zero: determinant 0
  singular.m[12] = Fx(9.0);
  FxMatrix inv;
  Math_InvertMatrix(&inv, &singular);
  FxMatrix identity;
  Math_SetIdentity(&identity);
  EXPECT_EQ(std::memcmp(&inv, &identity, sizeof inv), 0);

  const FxMatrix m = Sample();
  Math_InvertMatrix(&inv, &m);
  FxMatrix product;
  Math_MulMatrix(&product, &m, &inv);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], identity.m[i], 40) << i;
  FxMatrix inPlace = m;
  Math_InvertMatrix(&inPlace, &inPlace);
  EXPECT_EQ(std::memcmp(&inPlace, &inv, sizeof inv), 0);

  // A tiny determinant: the 2^32 / det reciprocal keeps its low 32 bits, no trap.
  FxMatrix tiny{};
  tiny.m[0] = tiny.m[5] = tiny.m[10] = 1 << 5;
  Math_InvertMatrix(&inv, &tiny);
  EXPECT_EQ(inv.m[15], kOne);
}

TEST_F(FxMath, BlendMatrix) {
  const FxMatrix from = Sample();
  FxMatrix to;
  Math_RotationZMatrix(&to, 900);
  const FxVector t{Fx(-20.0), Fx(8.0), 0};
  Math_SetMatrixTranslation(&t, &to);
  for (int flag : {0, 1}) {
    FxMatrix out;
    Math_BlendMatrix(&out, &from, &to, 0, 0, kOne / 2, flag);
    for (int i = 0; i < 11; ++i) EXPECT_NEAR(out.m[i], from.m[i], 80) << "flag " << flag << " entry " << i;
    EXPECT_EQ(out.m[12], Math_FxAdd(from.m[12], Math_FxMul(t.x - from.m[12], kOne / 2)));
    EXPECT_EQ(out.m[3] | out.m[7] | out.m[11], 0);
    EXPECT_EQ(out.m[15], kOne);
    Math_BlendMatrix(&out, &from, &to, kOne, kOne, kOne, flag);
    for (int i = 0; i < 15; ++i) EXPECT_NEAR(out.m[i], to.m[i], 80) << "flag " << flag << " entry " << i;
  }
  // Degenerate rows normalise to zero instead of dividing by zero.
  FxMatrix zero{}, out;
  Math_BlendMatrix(&out, &zero, &zero, kOne, kOne, kOne, 0);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(out.m[i], 0) << i;
}

TEST_F(FxMath, RotateAboutOwnAxesAndIntegrate) {
  FxMatrix3 o{{kOne, 0, 0, 0, kOne, 0, 0, 0, kOne}};
  const FxMatrix3 identity = o;
  Math_RotateAboutOwnAxes(&o, 0, 0, 0);
  EXPECT_EQ(std::memcmp(&o, &identity, sizeof o), 0);

  // A quarter turn about row 1 (Y) moves X and Z; row 1 stays.
  Math_RotateAboutOwnAxes(&o, 0, 1024, 0);
  EXPECT_EQ(o.m[3], 0);
  EXPECT_EQ(o.m[4], kOne);
  EXPECT_EQ(o.m[5], 0);
  EXPECT_NEAR(std::abs(o.m[2]), kOne, 64);
  EXPECT_NEAR(std::abs(o.m[6]), kOne, 64);
  EXPECT_EQ(o.m[0], 0);
  EXPECT_EQ(o.m[8], 0);

  FxMatrix3 r = identity;
  const FxVector still{0, 0, 0};
  Math_IntegrateRotation(&r, &still);
  EXPECT_EQ(std::memcmp(&r, &identity, sizeof r), 0);
  const FxVector w{0, 0, Fx(0.5)};  // row + w x row, first order
  Math_IntegrateRotation(&r, &w);
  const int32_t want[9] = {kOne, Fx(0.5), 0, -Fx(0.5), kOne, 0, 0, 0, kOne};
  EXPECT_EQ(std::memcmp(r.m, want, sizeof want), 0);
}

// ---- angles and projection ----

TEST_F(FxMath, ArcSinEdges) {
  const struct {
    int32_t v;
    uint16_t want;
  } cases[] = {
      {0, 0},
      {Fx(0.5), 341},
      {kOne, 1024},
      {kOne + 1, 1024},
      {Fx(-1.5), 1024},  // beyond -1.0 the positive limit
      {-kOne, 64512},    // 65536 - 1024
      {Fx(-0.5), static_cast<uint16_t>(65536 - 341)},
      {std::numeric_limits<int32_t>::min(), 1024},
      {-1, 0},  // rounds to entry 0: 65536 - 0 wraps to 0
  };
  for (const auto& c : cases) EXPECT_EQ(Math_ArcSin(c.v), c.want) << c.v;
}

TEST_F(FxMath, Projection) {
  FxMatrix projection{};
  projection.m[0] = projection.m[5] = kOne;
  projection.m[10] = kOne;
  projection.m[11] = kOne;  // w = z
  FxMatrix camera;
  Math_SetIdentity(&camera);

  const struct {
    FxVector p;
    int32_t x, y;
  } cases[] = {
      {{0, 0, Fx(0.5)}, static_cast<int32_t>(0xFF9C0000u), static_cast<int32_t>(0xFF9C0000u)},  // too close
      {{0, 0, 0xFFFF}, static_cast<int32_t>(0xFF9C0000u), static_cast<int32_t>(0xFF9C0000u)},
      {{0, 0, -Fx(5.0)}, static_cast<int32_t>(0xFF9C0000u), static_cast<int32_t>(0xFF9C0000u)},  // behind
      {{0, 0, Fx(10.0)}, 320 << 16, 240 << 16},                   // straight ahead: the centre
      {{Fx(1.0), Fx(1.0), Fx(2.0)}, (320 + 160) << 16, (240 - 120) << 16},  // y points down
  };
  for (const auto& c : cases) {
    int32_t out[2] = {1, 1};
    Math_ProjectPointFrom(out, &c.p, &camera, &projection, 640, 480);
    EXPECT_EQ(out[0], c.x) << c.p.x << "," << c.p.y << "," << c.p.z;
    EXPECT_EQ(out[1], c.y) << c.p.x << "," << c.p.y << "," << c.p.z;
  }
  // A zero depth column gives no trap: the overflowing result reads 0.
  FxMatrix flat{};
  const FxVector q{Fx(1.0), 0, Fx(1.0)};
  int32_t out[2];
  Math_ProjectFloatTo(out, &q, &flat, 640, 480);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
}

// The device's own projection and display size, and the camera node's world matrix.
TEST_F(FxMath, ProjectionThroughTheDevice) {
  Device_SetProjection(kOne, kOne, Fx(250.0), kOne);
  const int32_t savedWidth = gpDisplaySettings->width, savedHeight = gpDisplaySettings->height;
  gpDisplaySettings->width = 800;
  gpDisplaySettings->height = 600;
  FxMatrix projection;
  for (int i = 0; i < 16; ++i) projection.m[i] = gsDeviceResources.projectionFx[i];
  SceneNode camera{};
  FxMatrix world;
  Math_SetIdentity(&world);
  world.m[12] = Fx(1.0);  // the camera stands one unit to the right
  for (int i = 0; i < 16; ++i) camera.worldMatrix[i] = world.m[i];
  const FxVector p{Fx(2.0), Fx(-1.0), Fx(4.0)};
  int32_t got[2], want[2];
  Math_ProjectPoint(got, &p, &camera);
  Math_ProjectPointFrom(want, &p, &world, &projection, 800, 600);
  EXPECT_EQ(got[0], want[0]);
  EXPECT_EQ(got[1], want[1]);
  EXPECT_GT(got[0], 400 << 16) << "right of the centre of an 800-pixel screen";
  Math_ProjectFloat(got, &p);
  Math_ProjectFloatTo(want, &p, &projection, 800, 600);
  EXPECT_EQ(got[0], want[0]);
  EXPECT_EQ(got[1], want[1]);
  gpDisplaySettings->width = savedWidth;
  gpDisplaySettings->height = savedHeight;
}

// ---- float conversions ----

TEST_F(FxMath, FloatMatrixConversions) {
  const FxMatrix m = Sample();
  float f[16];
  Math_MatrixToFloat(f, &m);
  FxMatrix back;
  Math_MatrixFromFloat(&back, f);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(f[i], static_cast<float>(m.m[i] / 65536.0L)) << i;
    EXPECT_NEAR(back.m[i], m.m[i], 1) << i;  // 24 bits of a 32-bit value survive
  }
  const float big[16] = {1e30f, -2.5f / 65536.0f, 3.5f / 65536.0f, 40000.0f};
  Math_MatrixFromFloat(&back, big);
  EXPECT_EQ(back.m[0], 0);   // beyond the 64-bit range
  EXPECT_EQ(back.m[1], -2);  // ties to even
  EXPECT_EQ(back.m[2], 4);
  EXPECT_EQ(back.m[3], static_cast<int32_t>(2621440000u));
}

TEST_F(FxMath, FloatProductsRoundEachStepInOrder) {
  // Row (1e8, 1, -1e8, 1) times column (1, 1, 1, 1): ((1e8 + 1) - 1e8) + 1 = 1 in
  // single precision (1e8 + 1 rounds back to 1e8); any other order gives 0 or 2.
  float a[16] = {1e8f, 1.0f, -1e8f, 1.0f, -0.0f};
  float b[16];
  for (float& v : b) v = 1.0f;
  float out[16];
  Math_MulFloatMatrix(out, a, b);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_FALSE(std::signbit(out[4]));  // 0 + (-0) is +0: the sum starts from zero
  Math_MulFloatMatrix(a, a, b);      // out may be an input
  EXPECT_EQ(std::memcmp(a, out, sizeof out), 0);

  float m[16] = {};
  m[0] = 1e8f;
  m[4] = 1.0f;
  m[8] = -1e8f;
  const float v[3] = {1.0f, 1.0f, 1.0f};
  float r[3];
  Math_RotateFloatVector(r, v, m);  // (x*m0 + y*m4) + z*m8 = (1e8 + 1) - 1e8
  EXPECT_EQ(r[0], 0.0f);
  float n[16] = {};
  n[0] = 1e8f;
  n[1] = -1e8f;
  n[2] = 1.0f;
  Math_UnrotateFloatVector(r, v, n);  // (y*m1 + x*m0) + z*m2 = (-1e8 + 1e8) + 1
  EXPECT_EQ(r[0], 1.0f);
}

TEST_F(FxMath, CopiesAndRows) {
  const FxMatrix src = Sample();
  FxMatrix dst;
  std::memset(&dst, 0x55, sizeof dst);
  Math_CopyMatrix(&src, &dst);
  for (int i = 0; i < 16; ++i) {
    if (i == 3 || i == 7 || i == 11 || i == 15) {
      EXPECT_EQ(dst.m[i], 0x55555555) << i;  // outside the copy
    } else {
      EXPECT_EQ(dst.m[i], src.m[i]) << i;
    }
  }
  struct Holder {
    FxMatrix* matrix;
    int other;
  } holder{const_cast<FxMatrix*>(&src), 0};
  FxMatrix viaHolder{};
  Math_CopyNodeMatrix(&viaHolder, &holder.matrix);
  EXPECT_EQ(viaHolder.m[13], src.m[13]);

  using Get = void (*)(FxVector*, const FxMatrix*);
  using Set = void (*)(const FxVector*, FxMatrix*);
  const struct {
    Get get;
    Set set;
    int first;
  } rows[] = {{Math_GetMatrixRow0, Math_SetMatrixRow0, 0},
              {Math_GetMatrixRow1, Math_SetMatrixRow1, 4},
              {Math_GetMatrixRow2, Math_SetMatrixRow2, 8},
              {Math_GetMatrixTranslation, Math_SetMatrixTranslation, 12}};
  for (const auto& r : rows) {
    FxMatrix m;
    Math_SetIdentity(&m);
    const FxVector v{11, 22, 33};
    r.set(&v, &m);
    EXPECT_EQ(m.m[r.first], 11);
    EXPECT_EQ(m.m[r.first + 2], 33);
    FxVector got;
    r.get(&got, &m);
    EXPECT_EQ(got.y, 22);
    EXPECT_EQ(m.m[15], kOne);
  }
}

}  // namespace
