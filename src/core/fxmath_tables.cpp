// The five lookup tables. Their contents are shared with code that indexes them
// directly, so each entry follows one exact recipe of library calls and roundings.
#include <cmath>

#include "core/fxmath.h"

int32_t gaSineTable[4096];
int32_t gaTanTable[4096];
uint16_t gaSqrtTable[4096];
uint16_t gaArcSinTable[4096];
int16_t gaArcTanTable[512];

namespace {

constexpr double kStep = 0.0015339807878856412;     // 2 pi / 4096
constexpr double kAngleScale = 0.009947183943243459;  // 4096 / (2 pi) / 65536
constexpr double kInv4095 = 0.0002442002442002442;
constexpr double kInv511 = 0.0019569471624266144;

// rnd(single(65536 * x)): the product by a power of two is exact.
int64_t Scaled(double x) { return Fx_RoundToInt(Fx_Single(65536.0 * x)); }

// An angle in steps from radians in 16.16: rnd(single(n * Q)).
int64_t AngleSteps(double radians) {
  const int64_t n = Scaled(radians);
  return Fx_RoundToInt(Fx_SingleMul(static_cast<double>(n), kAngleScale));
}

}  // namespace

void Math_BuildTables() {
  for (int i = 0; i < 4096; ++i) {
    const double a = Fx_SingleMul(i, kStep);
    gaSineTable[i] = static_cast<int32_t>(static_cast<uint32_t>(Scaled(std::sin(a))));
    gaTanTable[i] = static_cast<int32_t>(static_cast<uint32_t>(Scaled(std::tan(a))));

    // (8 + 16 i) / 65536 is exact as a single; the double root of a single rounds
    // to the same single as the exact root.
    const float root = Fx_Single(std::sqrt(static_cast<double>(Fx_Single((8.0 + 16.0 * i) * (1.0 / 65536.0)))));
    gaSqrtTable[i] = static_cast<uint16_t>(Fx_RoundToInt(Fx_Single(static_cast<double>(root) * 65536.0)));

    gaArcSinTable[i] = static_cast<uint16_t>(AngleSteps(std::asin(Fx_SingleMul(i, kInv4095))));
  }
  // Both quarter turns are poles of the tangent.
  gaTanTable[1024] = 0x7FFFFFFF;
  gaTanTable[3072] = 0x7FFFFFFF;

  for (int i = 0; i < 512; ++i) {
    gaArcTanTable[i] = static_cast<int16_t>(AngleSteps(std::atan(Fx_SingleMul(i, kInv511))));
  }
}
